// A clock that moves only when someone waits on it.
#pragma once

#include <chrono>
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
    // The wall clock moves with the ticks; its local time is UTC, so a test's times are the
    // same in every time zone.
    std::int64_t WallMs() override { return wallAtStart + TickDiff(now, kStart); }
    WallTime LocalTime(std::int64_t wallMs) override {
        using namespace std::chrono;
        const sys_time<milliseconds> at{milliseconds(wallMs)};
        const sys_days day = floor<days>(at);
        const year_month_day date{day};
        const hh_mm_ss<milliseconds> time{at - day};
        return {static_cast<int>(date.year()),
                static_cast<int>(static_cast<unsigned>(date.month())),
                static_cast<int>(static_cast<unsigned>(date.day())),
                static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count())};
    }
    // Sets the wall clock to this moment (UTC) now.
    void SetWall(const WallTime& t) {
        using namespace std::chrono;
        const sys_days day{year(t.year) / month(static_cast<unsigned>(t.month)) /
                           std::chrono::day(static_cast<unsigned>(t.day))};
        const auto at = day + hours(t.hour) + minutes(t.minute) + seconds(t.second) +
                        milliseconds(t.millisecond);
        wallAtStart =
            duration_cast<milliseconds>(at.time_since_epoch()).count() - TickDiff(now, kStart);
    }

    void Advance(int milliseconds) {
        if (milliseconds > 0) {
            now += static_cast<std::uint32_t>(milliseconds);
        }
        if (onAdvance) {
            onAdvance();
        }
    }

    static constexpr std::uint32_t kStart = 0xFFFFF000U;
    std::uint32_t now = kStart;                // near the wrap, so tick arithmetic is exercised
    std::int64_t wallAtStart = 1797552000000;  // 2026-12-18 00:00:00 UTC at kStart
    std::vector<int> pauses;
    std::vector<int> milliPauses;
    std::function<void()> onAdvance;  // what the world does as time passes
};

}  // namespace wexley::test
