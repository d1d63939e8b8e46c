#include <cerrno>
#include <ctime>

#include "Clock.h"
#include "MilliSleep.h"

namespace wexley {

namespace {

class SteadyClock final : public Clock {
public:
    std::uint32_t Ticks() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                                          static_cast<std::uint64_t>(now.tv_nsec) / 1000000U);
    }
    void Sleep(int milliseconds) override {
        if (milliseconds <= 0) {
            return;
        }
        timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    void MilliSleep(int milliseconds) override { wexley::MilliSleep(milliseconds); }
};

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace wexley
