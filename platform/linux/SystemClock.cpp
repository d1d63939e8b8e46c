/*
 * Supplies the program's clock on Linux: a monotonic millisecond counter for measuring intervals,
 * sleeps, and wall time with its conversion to local calendar fields. Ticks and WallMs have
 * different origins, so their values can't be mixed.
 */
#include <cerrno>
#include <chrono>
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
        // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned
        // subtraction of two readings still gives the right interval across one wrap.
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                                          static_cast<std::uint64_t>(now.tv_nsec) / 1000000U);
    }
    void Sleep(int milliseconds) override {
        if (milliseconds <= 0) {
            return;
        }
        timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
        // A signal leaves the unslept time in pause, so the next round sleeps only the rest.
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    void MilliSleep(int milliseconds) override { wexley::MilliSleep(milliseconds); }
    std::int64_t WallMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    WallTime LocalTime(std::int64_t wallMs) override {
        // Floor division: a moment before 1970 keeps a millisecond from 0 to 999.
        std::int64_t seconds = wallMs / 1000;
        std::int64_t ms = wallMs % 1000;
        // For -1, division gives 0 and remainder -1, which become second -1 and millisecond 999.
        if (ms < 0) {
            ms += 1000;
            --seconds;
        }
        const std::time_t when = static_cast<std::time_t>(seconds);
        std::tm local{};
        ::localtime_r(&when, &local);
        WallTime t;
        t.year = local.tm_year + 1900;
        t.month = local.tm_mon + 1;
        t.day = local.tm_mday;
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        t.second = local.tm_sec;
        t.millisecond = static_cast<int>(ms);
        return t;
    }
};

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace wexley
