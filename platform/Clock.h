// Time as the card link sees it: a millisecond tick counter and two kinds of pause.
// The real clock is steady; tests use a virtual clock that advances when paused.
#pragma once

#include <cstdint>

namespace wexley {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since some fixed start; wraps like a 32-bit counter.
    virtual std::uint32_t Ticks() = 0;
    // A plain pause (scheduler granularity is good enough).
    virtual void Sleep(int milliseconds) = 0;
    // A pause accurate to about one millisecond; 0 or less returns at once.
    virtual void MilliSleep(int milliseconds) = 0;
};

// Signed difference a - b of two tick values, right across the counter's wrap.
constexpr std::int32_t TickDiff(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);
}

// The system's steady clock (platform/linux: SystemClock.cpp, MilliSleep.h).
Clock& SystemClock();

}  // namespace wexley
