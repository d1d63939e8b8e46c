// How wexleyctl ends on Ctrl+C or SIGTERM: within a moment, with the port closed properly.
#pragma once

#include <cstdint>

#include "Clock.h"

namespace wexley {

class AMiniTessel;

// From now on SIGINT and SIGTERM only note that they came; ExitIfInterrupted acts on it.
void CatchInterrupts();

// The link to let go of when interrupted; null for none.
void SetLinkToClose(AMiniTessel* link);

// Ends the tool at once when a signal asked for it: the port is closed properly (so the next
// command can open it) and the exit status is the one shells expect (130 for Ctrl+C).
void ExitIfInterrupted();

// The link's waits go through this clock, so every wait on the line notices a signal within
// a few tens of milliseconds; the link itself knows nothing of signals.
class InterruptibleClock : public Clock {
public:
    explicit InterruptibleClock(Clock& inner) : m_inner(inner) {}
    std::uint32_t Ticks() override {
        ExitIfInterrupted();
        return m_inner.Ticks();
    }
    void Sleep(int milliseconds) override {
        Slices(milliseconds, [this](int ms) { m_inner.Sleep(ms); });
    }
    void MilliSleep(int milliseconds) override {
        Slices(milliseconds, [this](int ms) { m_inner.MilliSleep(ms); });
    }
    std::int64_t WallMs() override { return m_inner.WallMs(); }
    WallTime LocalTime(std::int64_t wallMs) override { return m_inner.LocalTime(wallMs); }

private:
    static constexpr int kSliceMs = 50;
    template <typename Pause>
    void Slices(int milliseconds, Pause pause) {
        ExitIfInterrupted();
        while (milliseconds > 0) {
            const int slice = milliseconds < kSliceMs ? milliseconds : kSliceMs;
            pause(slice);
            milliseconds -= slice;
            ExitIfInterrupted();
        }
    }
    Clock& m_inner;
};

}  // namespace wexley
