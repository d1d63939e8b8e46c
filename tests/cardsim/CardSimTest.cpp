// The simulator on its pty, in real time: what the cards are like when the bus comes back.
#include "CardSim.h"

#include <gtest/gtest.h>

#include <string>

#include "AMiniTessel.h"
#include "Clock.h"
#include "PosixSerialDevice.h"
#include "RecordingLinkUi.h"

namespace wexley::sim {
namespace {

// The program set the cards to 19200, then the bus vanished and came back. A rack switched
// off and on starts again at 9600, where the program's opening finds it; cards behind an
// adapter pulled and put back still run at 19200, and hear nothing at 9600.
TEST(CardSim, TheCardsComeBackPowerCycledOrAsTheyWere) {
    struct Case {
        const char* what;
        CardSim::Cards cards;
        int rate;  // the cards' rate when the bus is back
    };
    for (const Case& c : {Case{"power cycled", CardSim::Cards::PowerCycled, 9600},
                          Case{"kept", CardSim::Cards::Kept, 19200}}) {
        SCOPED_TRACE(c.what);
        SimOptions options;
        options.cards.emplace_back();  // card 00
        CardSim sim(options);
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        PosixSerialDevice device;
        test::RecordingLinkUi ui;
        AMiniTessel link(device, SystemClock(), ui, nullptr);
        ASSERT_TRUE(link.OpenPath(sim.SlavePath()));
        ASSERT_TRUE(link.ChangeRate(19200, 0));
        ASSERT_TRUE(sim.WaitFor([&] { return sim.BusRate() == 19200; }, 2000));

        sim.Vanish();
        link.Close();
        ASSERT_TRUE(sim.Return(c.cards, &error)) << error;
        EXPECT_EQ(sim.BusRate(), c.rate);
        ASSERT_TRUE(sim.State(0).has_value());
        EXPECT_EQ(sim.State(0)->baud, c.rate);

        ASSERT_TRUE(link.OpenPath(sim.SlavePath()));  // at 9600, as a window binds
        EXPECT_EQ(link.Identified(), c.rate == 9600);
        LineSettings line;
        ASSERT_TRUE(device.GetSettings(line));
        line.baudRate = c.rate;
        ASSERT_TRUE(device.SetSettings(line));
        EXPECT_TRUE(link.CheckForplexos(0)) << "the cards answer at their rate";
        link.Close();
    }
}

}  // namespace
}  // namespace wexley::sim
