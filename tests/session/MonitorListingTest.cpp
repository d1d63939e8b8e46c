/*
 * Checks that a filtered listing keeps in step with a monitor whose record keeps changing. Lines
 * go into the monitor, and the listing takes them up, or lets dropped ones go, when a filter is
 * set or an update is asked for, not as they arrive. The steps build on each other: the counts
 * expected after the flood and after the clearing depend on what the earlier steps left listed, so
 * their order matters.
 */
#include "MonitorListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VirtualClock.h"

namespace wexley {
namespace {

constexpr LineDirection kRx = LineDirection::Received;
constexpr LineDirection kTx = LineDirection::Sent;

void Line(LineMonitor& monitor, LineDirection direction, const std::string& bytes) {
    monitor.Bytes(direction, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "");
}

std::vector<std::string> Listed(const MonitorListing& listing) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < listing.Size(); ++i) {
        lines.push_back(listing.Frame(i).bytes);
    }
    return lines;
}

TEST(MonitorListing, FiltersTakesNewFramesAndLetsDroppedOnesGo) {
    test::VirtualClock clock;
    LineMonitor monitor(clock);
    MonitorListing listing(monitor);
    Line(monitor, kTx, "i1A\n");
    // These 45 ms come back below as "+0.045". The two received lines share one time and still
    // make two frames.
    clock.now += 45;
    Line(monitor, kRx, "Card 1A ok\n");
    Line(monitor, kRx, "Card 00 ok\n");

    const struct {
        MonitorFilter filter;
        std::vector<std::string> lines;
    } cases[] = {
        {{}, {"i1A\n", "Card 1A ok\n", "Card 00 ok\n"}},
        {{true, false, ""}, {"Card 1A ok\n", "Card 00 ok\n"}},
        {{false, true, ""}, {"i1A\n"}},
        {{true, true, "1a"}, {"i1A\n", "Card 1A ok\n"}},
        {{false, false, ""}, {}},
    };
    // One listing takes all the filters in turn, so each must replace the last one whole. The card
    // "1a" finds "1A" in either case, in commands and answers alike.
    for (const auto& c : cases) {
        listing.SetFilter(c.filter);
        EXPECT_EQ(Listed(listing), c.lines) << c.filter.received << c.filter.sent << c.filter.card;
    }

    listing.SetFilter({true, true, "1A"});
    EXPECT_EQ(listing.Text(1, MonitorTime::SincePrevious, false), "+0.045 \u2190 Card 1A ok.")
        << "timed from the line listed before it";
    Line(monitor, kRx, "Card 1A again\n");
    Line(monitor, kRx, "Card 02 no\n");
    const MonitorListing::Change change = listing.Update();
    EXPECT_EQ(change.added, 1u);
    EXPECT_EQ(change.removed, 0u);
    EXPECT_EQ(listing.Size(), 3u);
    EXPECT_GE(listing.Widest(), std::string("Card 1A again\n").size() * 4);

    // Paused while the record fills and drops its oldest: only the dropped lines go.
    for (std::size_t i = 0; i < LineMonitor::kMaxFrames; ++i) {
        Line(monitor, kRx, "Card 1A flood\n");
    }
    EXPECT_FALSE(listing.Held(0)) << "dropped before the update: not to be read";
    // With false the update lets go of the three listed lines but takes none of the flood, which
    // the next plain update then adds in full.
    const MonitorListing::Change paused = listing.Update(false);
    EXPECT_EQ(paused.removed, 3u);
    EXPECT_EQ(paused.added, 0u);
    EXPECT_EQ(listing.Size(), 0u);
    EXPECT_EQ(listing.Update().added, LineMonitor::kMaxFrames);

    monitor.Clear();
    EXPECT_EQ(listing.Update().removed, LineMonitor::kMaxFrames);
    Line(monitor, kTx, "t1A\n");
    EXPECT_EQ(Listed(listing), std::vector<std::string>{}) << "not before the update";
    listing.Update();
    EXPECT_EQ(Listed(listing), std::vector<std::string>{"t1A\n"});
}

}  // namespace
}  // namespace wexley
