// A clock that moves only when someone waits on it.
#pragma once

#include <functional>
#include <vector>

#include "Clock.h"

namespace wexley::test {

class VirtualClock : public Clock {
public:
    std::uint32_t Ticks() override { return now; }
    void Sleep(int milliseconds) override {
        pauses.push_back(milliseconds);
        Advance(milliseconds);
    }
    void MilliSleep(int milliseconds) override {
        milliPauses.push_back(milliseconds);
        Advance(milliseconds);
    }
    void Advance(int milliseconds) {
        if (milliseconds > 0) {
            now += static_cast<std::uint32_t>(milliseconds);
        }
        if (onAdvance) {
            onAdvance();
        }
    }

    std::uint32_t now = 0xFFFFF000U;  // near the wrap, so tick arithmetic is exercised
    std::vector<int> pauses;
    std::vector<int> milliPauses;
    std::function<void()> onAdvance;  // what the world does as time passes
};

}  // namespace wexley::test
