#include "SimulatedBus.h"

#include <gtest/gtest.h>

#include <string>

namespace wexley::test {
namespace {

struct Line {
    Line() { device.Open("bus"); }
    void Write(const std::string& bytes) {
        std::size_t written = 0;
        device.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), written);
    }
    std::string Read() {
        std::uint8_t buffer[256];
        std::size_t count = 0;
        device.Read(buffer, sizeof buffer, count);
        return std::string(reinterpret_cast<char*>(buffer), count);
    }
    VirtualClock clock;
    FakeSerialDevice device{clock};
    SimulatedBus cards{device, clock, {"07"}};
};

TEST(SimulatedBus, CardsHearOnlyAtTheirRateAndABreakSendsThemBackTo9600) {
    Line line;
    line.Write("i07");  // the device opened at 38400
    line.clock.Advance(100);
    EXPECT_EQ(line.Read(), "");

    line.device.settings.baudRate = 9600;
    line.Write(std::string("\x02") + "0705" + "00cc");  // to 38400
    line.clock.Advance(50);
    EXPECT_EQ(line.Read(), "ACK\r\n00E6\r\n");
    EXPECT_EQ(line.cards.Rate(), 38400);

    line.device.SetBreak(true);
    EXPECT_EQ(line.cards.Rate(), 9600);
    line.Write("i07");
    line.clock.Advance(50);
    EXPECT_EQ(line.Read(), "Card 07 Ts-Plexo4 v4.02: show 00 stopped\r\n");
}

// An adapter pulled and put back leaves the cards as they were: the break of the link that
// closes its vanished port goes nowhere. (A new bus is a rack switched off and on.)
TEST(SimulatedBus, CardsKeepTheirRateAcrossAVanishedLine) {
    Line line;
    line.device.settings.baudRate = 9600;
    line.Write(std::string("\x02") + "0705" + "00cc");  // to 38400
    line.clock.Advance(50);
    ASSERT_EQ(line.Read(), "ACK\r\n00E6\r\n");

    line.device.gone = true;
    line.device.SetBreak(true);
    line.device.SetBreak(false);
    line.device.gone = false;  // back, and opened at the rate the window had
    line.device.settings.baudRate = 38400;
    line.Write("i07");
    line.clock.Advance(50);
    EXPECT_EQ(line.Read(), "Card 07 Ts-Plexo4 v4.02: show 00 stopped\r\n");
    EXPECT_EQ(line.cards.Rate(), 38400);
}

// The virtual clock starts just before the tick counter wraps; the cards' silences must
// still be counted right across it.
TEST(SimulatedBus, SilenceEndsACommandAcrossTheTickWrap) {
    Line line;
    line.device.settings.baudRate = 9600;
    line.clock.now = 0xFFFFFFF0U;
    line.Write("t07");  // a modifier may follow
    line.clock.Advance(100);
    line.cards.Tick();
    EXPECT_EQ(line.cards.Card(0x07).show, sim::ShowState::Playing);
}

}  // namespace
}  // namespace wexley::test
