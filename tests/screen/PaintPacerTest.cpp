#include "PaintPacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace wexley {
namespace {

// Plays changes at the given times (µs) as the screen's view does: a change shown at once
// or a timer armed for the wait; a timer that runs out shows what is due. Returns when the
// screen was shown.
// The same, each change with what the reader knew of it; a change at `endedUs` (if not -1)
// is the reader's timer finding the line empty.
std::vector<std::int64_t> Shows(const std::vector<std::int64_t>& changes, StreamTurn turn,
                                std::int64_t endedUs = -1) {
    PaintPacer pacer;
    std::vector<std::int64_t> shown;
    std::int64_t timer = -1;
    const auto runTimerUntil = [&](std::int64_t until) {
        while (timer >= 0 && timer <= until) {
            const std::int64_t at = timer;
            timer = -1;
            if (pacer.Due(at)) {
                shown.push_back(at);
            } else if (pacer.Pending()) {
                timer = at + pacer.Wait(at);
            }
        }
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::int64_t at = changes[i];
        runTimerUntil(at - 1);
        // The first read of a stream is woken by the line, not by the gathering timer.
        const std::int64_t wait = pacer.Changed(at, i == 0 ? StreamTurn::Unknown : turn);
        if (wait == 0) {
            shown.push_back(at);
            timer = -1;
        } else {
            timer = at + wait;
        }
    }
    if (endedUs >= 0) {
        runTimerUntil(endedUs - 1);
        if (pacer.Ended(endedUs)) {
            shown.push_back(endedUs);
            timer = -1;
        }
    }
    runTimerUntil(INT64_MAX);
    return shown;
}

std::vector<std::int64_t> Shows(const std::vector<std::int64_t>& changes) {
    return Shows(changes, StreamTurn::Unknown);
}

std::vector<std::int64_t> Every(std::int64_t stepUs, std::int64_t untilUs,
                                std::int64_t fromUs = 0) {
    std::vector<std::int64_t> times;
    for (std::int64_t t = fromUs; t <= untilUs; t += stepUs) {
        times.push_back(t);
    }
    return times;
}

TEST(PaintPacer, QuietChangesAtOnceStreamsInFramesShownWhenTheyStop) {
    const struct {
        const char* name;
        std::vector<std::int64_t> changes;
        std::vector<std::int64_t> shown;
    } cases[] = {
        {"a key's echo, and another", {0, 150000}, {0, 150000}},
        {"typed fast, 30 ms apart: each at once", {0, 30000, 60000}, {0, 30000, 60000}},
        // Reads 0.1 ms apart for 120 ms: the first at once, a frame each 50 ms, and the last
        // 2 ms after the stream stops.
        {"a flood", Every(100, 120000), {0, 50000, 100000, 122000}},
        // Chunks 10 ms apart: frames, and the stream's end is judged at twice its pace.
        {"chunks 10 ms apart", Every(10000, 105000, 5000), {5000, 55000, 105000}},
        {"chunks 10 ms apart, ending off a frame",
         Every(10000, 85000, 5000),
         {5000, 55000, 105000}},
        // A second read 3 ms after the first: shown when no third follows within twice that.
        {"an answer in two reads", {0, 3000}, {0, 9000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shows(c.changes), c.shown) << c.name;
    }
}

TEST(PaintPacer, AStreamHasStoppedAtTwiceItsPaceWithinBounds) {
    PaintPacer pacer;
    pacer.Changed(0);
    pacer.Changed(100);
    EXPECT_EQ(pacer.Wait(100), PaintPacer::kMinStopUs) << "at least 2 ms";
    EXPECT_FALSE(pacer.Stopped(100 + PaintPacer::kMinStopUs - 1));
    EXPECT_TRUE(pacer.Stopped(100 + PaintPacer::kMinStopUs));
    PaintPacer slow;
    slow.Changed(0);
    slow.Changed(15000);
    EXPECT_EQ(slow.Wait(15000), PaintPacer::kQuietSpellUs) << "never past a quiet spell";

    // A paced line whose reads jitter between 1 and 2.5 ms apart: frames only, no paint for
    // each longer gap, and the end shown within 4 ms.
    std::vector<std::int64_t> jitter;
    for (std::int64_t t = 0; t <= 120000; t += jitter.size() % 2 == 0 ? 1000 : 2500) {
        jitter.push_back(t);
    }
    const std::vector<std::int64_t> shown = Shows(jitter);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1], 50000);
    EXPECT_EQ(shown[2], 100000);
    EXPECT_LE(shown[3] - jitter.back(), 4000);

    // A read that waited behind an 8 ms paint is no sign of a slower stream.
    PaintPacer painted;
    painted.Changed(0);
    painted.Changed(100);
    painted.PaintEnded(8100);
    painted.Changed(8200);
    EXPECT_EQ(painted.Wait(8200), PaintPacer::kMinStopUs);
}

// A stream the reader gathers on its own 15 ms timer, read late (every 22 ms, as on a busy
// machine): framed 20 times a second, not painted at each read as if each came after a quiet
// spell, and shown at once when the timer finds the line empty.
TEST(PaintPacer, AGatheredStreamIsFramedHoweverLateItsReadsAndEndsWhenTheReaderSays) {
    const std::vector<std::int64_t> late = Every(22000, 220000);
    EXPECT_EQ(Shows(late), late) << "without the reader's word, each late read looks quiet";
    EXPECT_EQ(Shows(late, StreamTurn::Continues, 242000),
              (std::vector<std::int64_t>{0, 50000, 100000, 150000, 200000, 242000}));
    // A reader that never says: the last read is shown with the next frame.
    EXPECT_EQ(Shows(late, StreamTurn::Continues).back(), 250000);
    // Nothing pending when it ends: nothing to show.
    EXPECT_EQ(Shows({0}, StreamTurn::Continues, 5000), (std::vector<std::int64_t>{0}));
}

}  // namespace
}  // namespace wexley
