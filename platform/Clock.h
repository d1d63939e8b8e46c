// Time as the card link sees it: a millisecond tick counter, two kinds of pause, and the wall
// clock that records are stamped with. The real clock is steady; tests use a virtual clock
// that advances when paused.
#pragma once

#include <cstdint>

namespace wexley {

// A moment of the wall clock as local date and time, to the millisecond.
struct WallTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool SameDay(const WallTime& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since some fixed start; wraps like a 32-bit counter.
    virtual std::uint32_t Ticks() = 0;
    // A plain pause (scheduler granularity is good enough).
    virtual void Sleep(int milliseconds) = 0;
    // A pause accurate to about one millisecond; 0 or less returns at once.
    virtual void MilliSleep(int milliseconds) = 0;
    // The wall clock: milliseconds since 1970 (UTC), and such a moment as local time.
    virtual std::int64_t WallMs() = 0;
    virtual WallTime LocalTime(std::int64_t wallMs) = 0;
};

// Signed difference a - b of two tick values, right across the counter's wrap.
constexpr std::int32_t TickDiff(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);
}

// The system's steady clock (platform/linux: SystemClock.cpp, MilliSleep.h).
Clock& SystemClock();

}  // namespace wexley
