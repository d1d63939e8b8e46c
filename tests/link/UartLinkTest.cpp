// The card link over a device that behaves like a real UART: a transmit queue that drains at
// the line rate and that a card can hold with XOFF. What a pty hides shows up here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AMiniTessel.h"
#include "RecordingLinkUi.h"
#include "UartDevice.h"
#include "VirtualClock.h"

namespace wexley {
namespace {

using test::UartDevice;

class CardFile {
public:
    explicit CardFile(const std::string& content) {
        static int serial = 0;
        path = (std::filesystem::temp_directory_path() /
                ("wexley-uart-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
                   .string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~CardFile() { std::filesystem::remove(path); }
    std::string path;
};

std::string Pattern(std::size_t size) {
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        s += static_cast<char>('a' + i % 26);
    }
    return s;
}

// An open 9600 8N1 line with output XON/XOFF, as the link leaves it after Open.
struct UartRig {
    UartRig() {
        device.Open("uart");
        LineSettings line;
        line.outputXonXoff = true;
        device.SetSettings(line);
        link.UseOpenDevice();  // without the identification exchanges
    }
    std::uint32_t Elapsed() const { return clock.now - start; }
    test::VirtualClock clock;
    std::uint32_t start = clock.now;
    UartDevice device{clock};
    test::RecordingLinkUi ui;
    AMiniTessel link{device, clock, ui, nullptr};
};

TEST(UartDevice, DrainsAtTheLineRateAndHoldsOnXoff) {
    UartRig rig;
    const std::string bytes(96, 'x');  // 100 ms at 9600
    std::size_t written = 0;
    rig.device.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), written);
    std::size_t queued = 0;
    rig.clock.Advance(50);
    rig.device.OutputQueueCount(queued);
    EXPECT_EQ(queued, 48u);
    rig.device.FarEndSends("\x13");
    rig.clock.Advance(1000);
    rig.device.OutputQueueCount(queued);
    EXPECT_EQ(queued, 48u) << "held";
    rig.device.FarEndSends("\x11");
    rig.clock.Advance(100);
    rig.device.OutputQueueCount(queued);
    EXPECT_EQ(queued, 0u);
    EXPECT_EQ(rig.device.wireAt.back() - rig.start, 1050u + 50u);
    std::uint8_t in[8];
    std::size_t got = 0;
    rig.device.Read(in, sizeof in, got);
    EXPECT_EQ(got, 0u) << "XON and XOFF are taken by the line";
}

TEST(UartDevice, WritesWaitOnlyForAFullQueue) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        UartRig rig;
        if (held) {
            rig.device.FarEndSends("\x13");
        }
        const std::string bytes(UartDevice::kQueueSize + 96, 'x');
        std::size_t written = 0;
        rig.device.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                         written);
        EXPECT_EQ(written, held ? UartDevice::kQueueSize : bytes.size());
        EXPECT_EQ(rig.Elapsed(), held ? 2000u : 100u) << "the write bound, or room for 96 bytes";
    }
}

// A card that holds XOFF while a file goes out: the download waits as long as the line moves,
// keeps its progress window and Cancel alive, and gives up once nothing has moved for the
// write bound (2000 ms). It never waits without limit on the line.
TEST(DownloadOverAUart, AHeldLineNeitherHangsNorFreezesTheWindow) {
    constexpr std::size_t kSize = 600;
    struct Case {
        const char* name;
        std::size_t holdAfter;  // bytes on the wire ("xn" included) before the card sends XOFF
        bool holdFirst;         // XOFF before "xn"
        int releaseAt;          // ms after the start when the card sends XON; 0 never
        int cancelAfterPumps;
        DownloadResult result;
        std::size_t onWire;
    };
    const Case cases[] = {
        {"held after \"xn\"", 0, true, 0, -1, DownloadResult::WriteFailed, 0},
        {"held in the first chunk", 2 + 100, false, 0, -1, DownloadResult::WriteFailed, 2 + 100},
        {"held, then released", 2 + 100, false, 2107 + 1500, -1, DownloadResult::Done, 2 + kSize},
        {"held, then Cancel", 2 + 100, false, 0, 100, DownloadResult::Cancelled, 2 + 100},
        {"held in the last chunk", 2 + kSize - 10, false, 0, -1, DownloadResult::WriteFailed,
         2 + kSize - 10},
    };
    const std::string content = Pattern(kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UartRig rig;
        CardFile file(content);
        rig.device.holdAfterBytes = c.holdAfter;
        if (c.holdFirst) {
            rig.device.FarEndSends("\x13");
        }
        if (c.releaseAt != 0) {
            rig.device.FarEndSends("\x11", c.releaseAt);
        }
        rig.device.FarEndSends("\r\ndone\r\n");
        rig.ui.progress.cancelAfterPumps = c.cancelAfterPumps;
        DownloadResult result = DownloadResult::NoReply;
        EXPECT_NO_THROW(result = rig.link.DownloadFile(file.path)) << "waited without limit";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rig.device.Wire(), ("xn" + content).substr(0, c.onWire));
        EXPECT_EQ(rig.device.drains, 0) << "no unbounded drain";
        if (c.result == DownloadResult::WriteFailed) {
            const std::uint32_t stalled =
                rig.device.wireAt.empty() ? rig.start : rig.device.wireAt.back();
            EXPECT_GE(rig.clock.now - stalled, 2000u);
            EXPECT_LE(rig.clock.now - stalled, 2000u + 5u) << "2000 ms without progress";
            if (!rig.ui.progress.opened.empty()) {
                EXPECT_GT(rig.ui.progress.pumps, 150) << "the window is serviced meanwhile";
            }
        }
        EXPECT_EQ(rig.ui.progress.closed, static_cast<int>(rig.ui.progress.opened.size()));
        EXPECT_EQ(rig.device.timeouts, Timeouts::Normal);
    }
}

// Closing (or reopening) lets the last bytes written go out whole before the break; what a
// card holds back with XOFF is dropped after the write bound, so the close does not wait on
// the line (a UART driver would wait up to 30 s).
TEST(CloseOverAUart, TheBreakWaitsForQueuedBytesAndAHeldQueueIsDropped) {
    struct Case {
        const char* name;
        bool cancelledDownload;  // else a plain write of 300 bytes
        std::size_t holdAfter;
        bool reopen;
        std::size_t onWire;
    };
    const Case cases[] = {
        {"written bytes", false, 0, false, 300},
        {"a cancelled download's last chunk", true, 0, false, 2 + 256},
        {"written bytes, reopened", false, 0, true, 300},
        {"held by the card", false, 100, false, 100},
        {"held by the card, reopened", false, 100, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UartRig rig;
        CardFile file(Pattern(1000));
        rig.device.holdAfterBytes = c.holdAfter;
        std::string sent;
        if (c.cancelledDownload) {
            rig.ui.progress.cancelAfterPumps = 1;
            ASSERT_EQ(rig.link.DownloadFile(file.path), DownloadResult::Cancelled);
            sent = "xn" + Pattern(256);
        } else {
            sent = Pattern(300);
            ASSERT_TRUE(rig.link.Write(sent));
        }
        ASSERT_GT(rig.device.Queued(), 0u);
        const std::uint32_t closing = rig.clock.now;
        if (c.reopen) {
            rig.link.OpenPath("uart");
        } else {
            rig.link.Close();
        }
        ASSERT_FALSE(rig.device.breaks.empty());
        const std::uint32_t breakAt = rig.device.breaks.front().first;
        std::size_t beforeBreak = 0;
        while (beforeBreak < rig.device.wireAt.size() &&
               TickDiff(rig.device.wireAt[beforeBreak], breakAt) <= 0) {
            ++beforeBreak;
        }
        EXPECT_EQ(rig.device.Wire().substr(0, beforeBreak), sent.substr(0, c.onWire))
            << "all of it, and before the break";
        EXPECT_EQ(rig.device.cut, 0u) << "no byte went into the break";
        ASSERT_FALSE(rig.device.closeWaitsMs.empty());
        EXPECT_EQ(rig.device.closeWaitsMs.front(), 0) << "close() never waits on the line";
        if (c.holdAfter != 0) {
            EXPECT_LE(breakAt - rig.device.wireAt[c.onWire - 1], 2000u + 5u);
        }
        if (c.holdAfter != 0 && !c.reopen) {
            EXPECT_LE(rig.clock.now - closing, 105u + 2000u + 34u + 5u)
                << "the write bound of no progress, then the break";
        }
    }
}

}  // namespace
}  // namespace wexley
