/*
 * Checks how timed bytes from a serial line are grouped into frames, how many are kept, and how
 * they are printed and filtered. Feed() plays chunks into a LineMonitor on a clock that moves only
 * when a test sets it, then returns the closed frames with times counted from the start. The
 * grouping cases run with whole chunks and with single bytes, because the size of a read must not
 * decide where a frame ends.
 */
#include "LineMonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VirtualClock.h"

namespace wexley {
namespace {

constexpr LineDirection kRx = LineDirection::Received;
constexpr LineDirection kTx = LineDirection::Sent;

// One read from the line. An empty exchange means that the bytes belong to no named exchange.
struct Chunk {
    int atMs;  // after the start
    LineDirection direction;
    std::string bytes;
    std::string exchange;
};

// The parts of a MonitorFrame that the grouping cases compare; atMs is the time of the frame's
// first byte. The defaulted == lets whole vectors be compared.
struct Expected {
    int atMs;
    LineDirection direction;
    std::string bytes;
    std::string exchange;
    bool operator==(const Expected&) const = default;
};

std::vector<Expected> Feed(const std::vector<Chunk>& chunks, bool byteByByte) {
    test::VirtualClock clock;
    const std::uint32_t start = clock.now;
    LineMonitor monitor(clock);
    for (const Chunk& c : chunks) {
        // Tick is not called between chunks, so Bytes itself has to notice that the gap has passed
        // and close the older frame. Bytes fed singly share their chunk's time, so splitting adds
        // no silence.
        clock.now = start + static_cast<std::uint32_t>(c.atMs);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        if (byteByByte) {
            for (std::size_t i = 0; i < c.bytes.size(); ++i) {
                monitor.Bytes(c.direction, data + i, 1, c.exchange);
            }
        } else {
            monitor.Bytes(c.direction, data, c.bytes.size(), c.exchange);
        }
    }
    // The last frame may still be open, waiting for more bytes; a second of silence and a Tick
    // close it, so that Frames() includes it.
    clock.now += 1000;
    monitor.Tick();
    std::vector<Expected> frames;
    for (const MonitorFrame& f : monitor.Frames()) {
        frames.push_back({static_cast<int>(f.ticks - start), f.direction, f.bytes, f.exchange});
    }
    return frames;
}

TEST(LineMonitor, FramesEndAtLineEndsSilencesTurnsAndExchanges) {
    const std::string id = "identification of card 1A";
    // A CR cannot close its frame at once, since the LF may come with the next read: in "x\r",
    // "\ny\r", "z" the LF joins the frame begun at 0 ms, while "z" starts a new one. The flood of
    // 10000 bytes gives 4096 + 4096 + 1808. "\x02" is a separate literal because the digits of
    // "1A00" would otherwise be read as part of the escape.
    const struct {
        const char* name;
        std::vector<Chunk> chunks;
        std::vector<Expected> frames;
    } cases[] = {
        {"a request and its answer",
         {{0, kTx, "i1A\r", ""}, {5, kRx, "Card 1A ready\r\n", ""}},
         {{0, kTx, "i1A\r", ""}, {5, kRx, "Card 1A ready\r\n", ""}}},
        {"bytes within the gap are one frame, after it another",
         {{0, kRx, "ab", ""}, {10, kRx, "cd", ""}, {40, kRx, "ef", ""}},
         {{0, kRx, "abcd", ""}, {40, kRx, "ef", ""}}},
        {"CR LF split across reads stays one line end; a CR alone ends its line",
         {{0, kRx, "x\r", ""}, {1, kRx, "\ny\r", ""}, {2, kRx, "z", ""}},
         {{0, kRx, "x\r\n", ""}, {1, kRx, "y\r", ""}, {2, kRx, "z", ""}}},
        {"both directions interleaved",
         {{0, kTx, "a", ""}, {1, kRx, "a", ""}, {2, kTx, "b", ""}, {3, kRx, "b", ""}},
         {{0, kTx, "a", ""}, {1, kRx, "a", ""}, {2, kTx, "b", ""}, {3, kRx, "b", ""}}},
        {"the program's exchange is named, and a new one is a new frame",
         {{0, kTx,
           "\x02"
           "1A00",
           id},
          {1, kTx, "ABCD", "rate change to 115200 bit/s"}},
         {{0, kTx,
           "\x02"
           "1A00",
           id},
          {1, kTx, "ABCD", "rate change to 115200 bit/s"}}},
        {"a flood with no end comes in frames of 4 KB",
         {{0, kRx, std::string(10000, 'x'), ""}},
         {{0, kRx, std::string(4096, 'x'), ""},
          {0, kRx, std::string(4096, 'x'), ""},
          {0, kRx, std::string(1808, 'x'), ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feed(c.chunks, false), c.frames);
        EXPECT_EQ(Feed(c.chunks, true), c.frames) << "split at every byte";
    }
}

TEST(LineMonitor, TheOpenFrameClosesAfterTheGapAndTheRecordIsBounded) {
    test::VirtualClock clock;
    LineMonitor monitor(clock);
    monitor.Bytes(kRx, reinterpret_cast<const std::uint8_t*>("ok"), 2, "");
    // No time has passed yet, so Tick closes nothing and reports false; it returns true only when
    // it ends the frame.
    EXPECT_FALSE(monitor.Tick());
    ASSERT_NE(monitor.Open(), nullptr);
    clock.now += LineMonitor::kDefaultGapMs;
    EXPECT_TRUE(monitor.Tick());
    EXPECT_EQ(monitor.Open(), nullptr);
    EXPECT_EQ(monitor.Closed(), 1u);

    const std::uint8_t line[] = {'x', '\n'};
    // Each line ends in LF and so closes its own frame. With the "ok" frame before them that makes
    // kMaxFrames + 11 closed frames, of which the 11 oldest must go.
    for (std::size_t i = 0; i < LineMonitor::kMaxFrames + 10; ++i) {
        monitor.Bytes(kRx, line, 2, "");
    }
    EXPECT_EQ(monitor.Frames().size(), LineMonitor::kMaxFrames);
    EXPECT_EQ(monitor.Dropped(), 11u) << "the oldest go, counted";
    const std::string big(4096, 'y');
    // 5000 blocks of 4096 bytes are 20,480,000 bytes, more than the record may hold, so the limit
    // on bytes is reached as well as the one on frames.
    for (int i = 0; i < 5000; ++i) {
        monitor.Bytes(i % 2 == 0 ? kRx : kTx, reinterpret_cast<const std::uint8_t*>(big.data()),
                      big.size(), "");
    }
    std::size_t bytes = 0;
    for (const MonitorFrame& f : monitor.Frames()) {
        bytes += f.bytes.size();
    }
    EXPECT_LE(bytes, LineMonitor::kMaxBytes) << "16 MB at most";
    monitor.Clear();
    EXPECT_TRUE(monitor.Frames().empty());
    EXPECT_EQ(monitor.Dropped(), 0u);
}

TEST(LineMonitor, AFrameAsTextAndAsCsv) {
    // The ticks 1000, 1045 and the later 1100 give the printed times: 45 ms since the first frame,
    // then 55 ms since the previous one. The byte 0x07 stays 07 in the hex column and turns into a
    // dot in the text; CSV doubles the quotes inside a field.
    const MonitorFrame first{1000, 0, kTx, "i1A\r", ""};
    const MonitorFrame answer{1045, 0, kRx, "say \"hi\"\x07", "status probe of card 1A"};
    EXPECT_EQ(FormatFrame(first, MonitorTime::SinceFirst, nullptr, &first),
              "+0.000 \u2192 69 31 41 0D  |i1A.|");
    EXPECT_EQ(FormatFrame(answer, MonitorTime::SincePrevious, &first, &first),
              "+0.045 \u2190 73 61 79 20 22 68 69 22 07  |say \"hi\".|  status probe of card 1A");
    EXPECT_EQ(FrameCsv(answer, MonitorTime::SinceFirst, &first, &first),
              "+0.045,received,73 61 79 20 22 68 69 22 07,\"say \"\"hi\"\".\",\"status probe of "
              "card 1A\"");
    MonitorFrame gone{1100, 0, kRx, "The serial device /dev/ttyUSB0 has gone away.", ""};
    gone.event = true;
    // Milliseconds since midnight for 13:05:09.007. Only the Wall format uses them; the CSV line
    // below goes by ticks.
    gone.dayMs = ((13 * 60 + 5) * 60 + 9) * 1000 + 7;
    EXPECT_EQ(FormatFrame(gone, MonitorTime::Wall, &answer, &first),
              "13:05:09.007 * The serial device /dev/ttyUSB0 has gone away.");
    EXPECT_EQ(FrameCsv(gone, MonitorTime::SincePrevious, &answer, &first),
              "+0.055,event,,\"The serial device /dev/ttyUSB0 has gone away.\",\"\"");
}

TEST(LineMonitor, TheCardFilter) {
    const struct {
        MonitorFrame frame;
        bool concerns1A;
    } cases[] = {
        {{0, 0, kTx, "i1A\r", ""}, true},
        {{0, 0, kTx, "i1B\r", ""}, false},
        {{0, 0, kRx, "Card 1A Ts-Plexo4 v4.02\r\n", ""}, true},
        {{0, 0, kRx, "\x06", "rate change of card 1A to 19200 bit/s"}, true},
        {{0, 0, kRx, "Card 00 Ts-Plexo4\r\n", ""}, false},
    };
    for (const auto& c : cases) {
        // The filter is in lower case while the frames say "1A", so case must not matter. The lone
        // 0x06 byte names no card and passes through the name of its exchange.
        EXPECT_EQ(FrameConcernsCard(c.frame, "1a"), c.concerns1A) << c.frame.bytes;
        EXPECT_TRUE(FrameConcernsCard(c.frame, "")) << "no filter";
    }
}

}  // namespace
}  // namespace wexley
