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

// The system's steady clock; MilliSleep is the free function of link/MilliSleep.h.
Clock& SystemClock();

}  // namespace wexley
