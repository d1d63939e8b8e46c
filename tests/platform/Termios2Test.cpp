// Line settings against a driver that makes only the rates its clock divides down to.
#include "Termios2.h"

#include <asm/termbits.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace wexley {
namespace {

// Holds one termios2 for every descriptor. Set stores the request, perhaps with other speeds, and
// still returns 0, so a changed rate shows only through a later Get.
class RoundingDriver final : public termios2::Driver {
public:
    int Get(int, ::termios2& tio) override {
        tio = m_tio;
        return 0;
    }
    int Set(int, const ::termios2& tio) override {
        m_tio = tio;
        const auto near = m_nearest.find(tio.c_ospeed);
        if (near != m_nearest.end()) {
            // Both speeds change together: 250000 is stored as 249600 twice, while a rate missing
            // from the map, such as 115200, stays as asked.
            m_tio.c_ospeed = m_tio.c_ispeed = near->second;
        }
        return 0;
    }

private:
    // The rates this UART cannot make, and what it makes instead.
    std::map<speed_t, speed_t> m_nearest{{250000, 249600}, {1000000, 921600}};
    ::termios2 m_tio{.c_iflag = 0,
                     .c_oflag = 0,
                     .c_cflag = CS8 | BOTHER,
                     .c_lflag = 0,
                     .c_line = 0,
                     .c_cc = {},
                     .c_ispeed = 9600,
                     .c_ospeed = 9600};
};

TEST(Termios2, ANearbyRateIsTakenAndOneTooFarOffLeavesTheOldRate) {
    RoundingDriver driver;
    LineSettings settings;
    settings.outputXonXoff = true;

    struct Step {
        int asked;
        bool accepted;
        int readBack;
    };
    // The steps share one driver, so their order matters: a refused 1000000 must read back the
    // rate of the step before it. 249600 is 0.16 % below the 250000 asked and is taken; 921600 is
    // 7.84 % below 1000000 and is refused.
    for (const Step step : {Step{250000, true, 249600}, Step{1000000, false, 249600},
                            Step{115200, true, 115200}, Step{1000000, false, 115200}}) {
        settings.baudRate = step.asked;
        EXPECT_EQ(termios2::Apply(3, settings, driver), step.accepted) << step.asked;
        LineSettings now;
        ASSERT_TRUE(termios2::Read(3, now, driver));
        EXPECT_EQ(now.baudRate, step.readBack) << "after asking for " << step.asked;
        EXPECT_TRUE(now.outputXonXoff) << "the rest of the settings stay too";
    }
}

}  // namespace
}  // namespace wexley
