// How late MilliSleep wakes for 1 ms and 10 ms waits, beside a plain nanosleep in the same
// run: median, p99 and maximum overshoot over many waits, and whether any wait was early.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "MilliSleep.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median;
    double p99;
    double max;
    int early;
};

template <typename Wait>
Figures Measure(int milliseconds, int count, Wait wait) {
    std::vector<double> overshoot;
    overshoot.reserve(static_cast<std::size_t>(count));
    int early = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        wait(milliseconds);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() -
                          milliseconds * 1000.0;
        early += us < 0 ? 1 : 0;
        overshoot.push_back(us);
    }
    std::sort(overshoot.begin(), overshoot.end());
    return {overshoot[overshoot.size() / 2], overshoot[overshoot.size() * 99 / 100],
            overshoot.back(), early};
}

void PlainSleep(int milliseconds) {
    timespec pause{0, milliseconds * 1000000L};
    ::nanosleep(&pause, nullptr);
}

void Print(const char* what, int milliseconds, const Figures& f) {
    std::printf("%-12s %3d ms  median %7.1f us  p99 %7.1f us  max %8.1f us  early %d\n", what,
                milliseconds, f.median, f.p99, f.max, f.early);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    std::printf(
        "overshoot over %d waits each (goal for MilliSleep: median <= 200 us, "
        "p99 <= 1000 us, never early)\n",
        count);
    // nanosleep first: MilliSleep lowers the thread's timer slack, which would help it too.
    for (const int ms : {1, 10}) {
        Print("nanosleep", ms, Measure(ms, count, PlainSleep));
    }
    for (const int ms : {1, 10}) {
        Print("MilliSleep", ms, Measure(ms, count, wexley::MilliSleep));
    }
    return 0;
}
