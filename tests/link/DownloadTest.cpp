/*
 * Sends a card file over the serial line and judges the card's answer, with tests for the parts
 * and for the whole. DownloadFile first checks mode, port and file, writes "xn", pauses 2000 ms,
 * sends the content and then reads the reply, which ScanReply turns into a result and
 * DownloadOutcomeText into words. The content goes in chunks of up to 256 bytes, or byte by byte
 * with special time-outs when a terminal is to be repainted. Several tests check that failures on
 * the way leave normal time-outs and a closed progress display behind.
 */
#include "Download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AMiniTessel.h"
#include "FailingAllocation.h"
#include "FakeSerialDevice.h"
#include "RecordingLinkUi.h"
#include "VirtualClock.h"

namespace wexley {
namespace {

using test::FakeSerialDevice;

// Passes the length along, so a NUL inside a test string reaches the scanner as data instead of
// ending the text.
DownloadResult Scan(const std::string& bytes) {
    return ScanReply(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                     static_cast<int>(bytes.size()));
}

TEST(ScanReply, RecognisesTheCardsLines) {
    struct Case {
        std::string read;
        DownloadResult result;
    };
    // After the line break come 62 dots and "OK", 64 characters, which is too long to be
    // recognised. The same line with 61 dots has 63 characters and counts.
    const std::string longLine = "\r\n" + std::string(62, '.') + "OK";
    // A line counts only after a CR LF, so "done" at the very start is ignored, while a last line
    // without its own line end is accepted. Case matters, unknown lines are passed over, and "BAD"
    // wins over an "OK" in the same line.
    const Case cases[] = {
        {"\r\ndone\r\n", DownloadResult::Done},
        {"done\r\n", DownloadResult::NoReply},
        {"\r\nNOT OK", DownloadResult::Done},
        {"\r\nBAD OK", DownloadResult::CardError},
        {"\r\nDone\r\n", DownloadResult::NoReply},
        {"\r\nhello\r\ndone\r\n", DownloadResult::Done},
        {"xyz\r\n", DownloadResult::NoReply},
        {"\r\ndone", DownloadResult::Done},
        {"\r\nerror\r\n", DownloadResult::CardError},
        {"\r\nmemory locked\r\n", DownloadResult::MemoryLocked},
        {"\r\ndo", DownloadResult::NoReply},
        {longLine, DownloadResult::NoReply},
        {"\r\n" + std::string(61, '.') + "OK", DownloadResult::Done},
        {"\r\ndone\rx", DownloadResult::NoReply},
        {std::string("\r\ndone\0", 7), DownloadResult::NoReply},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.read), c.result) << testing::PrintToString(c.read);
    }
}

TEST(DownloadOutcome, OnlyAConfirmedDownloadIsComplete) {
    EXPECT_STREQ(DownloadOutcomeText(DownloadResult::Done), "Download complete.");
    // The loop takes FileUnreadable as the last value of the enum. A result added after it would
    // go unchecked until this bound is moved.
    for (int r = 0; r <= static_cast<int>(DownloadResult::FileUnreadable); ++r) {
        const auto result = static_cast<DownloadResult>(r);
        if (result != DownloadResult::Done) {
            EXPECT_STRNE(DownloadOutcomeText(result), "Download complete.") << r;
        }
    }
}

TEST(CharDelay, IndexMapsTenMillisecondsShort) {
    // The delay is (index - 1) * 10 ms, without limits at either end: index 9 gives 80 and index
    // -1 gives -20.
    EXPECT_EQ(CharDelayForIndex(0), -10);
    EXPECT_EQ(CharDelayForIndex(1), 0);
    EXPECT_EQ(CharDelayForIndex(2), 10);
    EXPECT_EQ(CharDelayForIndex(9), 80);
    EXPECT_EQ(CharDelayForIndex(-1), -20);
}

// Owns one file on disk from construction to destruction. The process id keeps test programs
// running side by side apart, and the serial number keeps apart several files of one program.
class TempFile {
public:
    explicit TempFile(const std::string& content) {
        static int serial = 0;
        path =
            (std::filesystem::temp_directory_path() / ("wexley-card-" + std::to_string(::getpid()) +
                                                       "-" + std::to_string(serial++) + ".A00"))
                .string();
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written out before a download opens the file.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::string path;
};

// Gives the link a device that is already open. The writes are cleared last, so a test's record
// begins with the download's own "xn".
struct Rig {
    Rig() {
        device.Open("x");
        link.UseOpenDevice();  // without the identification exchanges
        device.writes.clear();
    }
    // Returns one string per write, which keeps the chunk borders visible; the device's Written()
    // runs them together.
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const auto& w : device.writes) {
            sent.push_back(w.bytes);
        }
        return sent;
    }
    test::VirtualClock clock;
    FakeSerialDevice device{clock};
    test::RecordingLinkUi ui;
    AMiniTessel link{device, clock, ui, nullptr};
};

TEST(DownloadFile, RefusesWithoutPortModeOrFile) {
    Rig rig;
    TempFile file("abc");
    // The file is good here, so LinkBusy comes from the mode alone. Forcing Downloading afterwards
    // lets the call get as far as the file checks, which the next cases need.
    rig.link.SetMode(LinkMode::Searching, true);
    EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::LinkBusy);
    rig.link.SetMode(LinkMode::Downloading, true);
    EXPECT_EQ(rig.link.DownloadFile(""), DownloadResult::FileNotOpened);
    EXPECT_EQ(rig.link.DownloadFile("/no/such/card.A00"), DownloadResult::FileNotOpened);
    EXPECT_EQ(rig.link.DownloadFile(std::filesystem::temp_directory_path().string()),
              DownloadResult::FileNotOpened)
        << "a folder is not a card file";
    const std::string fifo = file.path + ".fifo";
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A download that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(rig.link.DownloadFile(fifo), DownloadResult::FileNotOpened) << "and no hang";
    ::unlink(fifo.c_str());
    // Not a regular file either, and one that can be read without end.
    EXPECT_EQ(rig.link.DownloadFile("/dev/zero"), DownloadResult::FileNotOpened);
    if (::geteuid() != 0) {  // root reads anything
        ::chmod(file.path.c_str(), 0);
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::FileNotOpened);
        ::chmod(file.path.c_str(), 0600);
    }
    // The port is closed last because the earlier cases need it open to reach the file checks.
    rig.link.Close();
    EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::PortClosed);
    EXPECT_TRUE(rig.device.writes.empty());
}

TEST(DownloadFile, SendsChunksAfterTheSettlePauseThenReadsTheReply) {
    struct Case {
        int size;
        std::vector<std::size_t> chunks;
    };
    // The sizes sit around the chunk limit: 256 fills one chunk, 257 spills one byte into a
    // second, and 600 makes 256 + 256 + 88. An empty file sends nothing after "xn".
    for (const Case& c :
         {Case{0, {}}, Case{256, {256}}, Case{257, {256, 1}}, Case{600, {256, 256, 88}}}) {
        SCOPED_TRACE(c.size);
        Rig rig;
        std::string content;
        for (int i = 0; i < c.size; ++i) {
            // Since 7 and 256 have no common factor, 256 bytes in a row take each byte value once.
            // NUL, line ends and control bytes are therefore sent as well and must arrive
            // unchanged.
            content += static_cast<char>(i * 7);
        }
        TempFile file(content);
        // The answer is waiting before the download starts and must still be found at its end, so
        // input may not be thrown away on the way.
        rig.device.Queue("\r\ndone\r\n", 0);
        const std::uint32_t start = rig.clock.now;
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::Done);
        const auto sent = rig.Sent();
        ASSERT_EQ(sent.size(), c.chunks.size() + 1);
        EXPECT_EQ(sent[0], "xn");
        std::string all;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(sent[i + 1].size(), c.chunks[i]);
            all += sent[i + 1];
        }
        EXPECT_EQ(all, content);
        // An empty file has no second write to time, so 2000 is then compared with itself and the
        // check passes.
        EXPECT_GE(rig.device.writes.size() > 1 ? rig.device.writes[1].at - start : 2000u, 2000u)
            << "no file byte before the settle pause";
        EXPECT_EQ(rig.ui.cursor, (std::vector<bool>{true, false}));
        EXPECT_EQ(rig.ui.progress.opened,
                  std::vector<std::string>{"Downloading to the Card... [cancel]"});
        EXPECT_EQ(rig.ui.progress.closed, 1);
        EXPECT_EQ(rig.ui.progress.positions.size(), c.chunks.size());
        if (!c.chunks.empty()) {
            EXPECT_EQ(rig.ui.progress.positions.back(), 100.0);
            // With one chunk the first position is also the last, 100, hence the bound of 101.
            // With more chunks the first must lie below 100.
            EXPECT_LT(rig.ui.progress.positions.front(), c.chunks.size() > 1 ? 100.0 : 101.0);
        }
        EXPECT_EQ(rig.device.timeouts, Timeouts::Normal);
    }
}

TEST(DownloadFile, EachReplyGivesItsResult) {
    struct Case {
        std::string reply;
        DownloadResult result;
    };
    const Case cases[] = {
        {"\r\ndone\r\n", DownloadResult::Done},
        {"\r\nerror\r\n", DownloadResult::CardError},
        {"\r\nmemory locked\r\n", DownloadResult::MemoryLocked},
        {"\r\nchecksum BAD\r\n", DownloadResult::CardError},
        {"\r\nall OK\r\n", DownloadResult::Done},
        {"", DownloadResult::NoReply},
    };
    for (const Case& c : cases) {
        Rig rig;
        TempFile file("card file");
        // At 2500 ms the settle pause is over and the download has been waiting for its reply for
        // about 500 ms.
        rig.device.Queue(c.reply, 2500);
        const std::uint32_t start = rig.clock.now;
        EXPECT_EQ(rig.link.DownloadFile(file.path), c.result) << c.reply;
        if (c.result == DownloadResult::NoReply) {
            // Twenty pauses of 100 ms make up the four waits of 500 ms, so a lost device can be
            // noticed five times in each.
            EXPECT_EQ(rig.clock.milliPauses, std::vector<int>(20, 100))
                << "four reply reads, 500 ms apart, the device looked at in between";
            EXPECT_LE(rig.clock.now - start, 2000u + 4 * (500u + 10u));
        }
    }
}

TEST(DownloadFile, ATerminalGetsEveryByteAndTheReply) {
    Rig rig;
    rig.link.SetRepaintTerminal(true);
    // Index 2 means 10 ms after each byte, the figure counted below.
    rig.link.SetCharDelay(CharDelayForIndex(2));
    TempFile file("abc");
    // The length 17 is needed because of the NUL after the "d". In the text handed back that NUL
    // is gone, so the first line reads "done" too.
    rig.device.Queue(std::string("\r\nd\0one\r\n\r\ndone\r\n", 17), 0);
    std::string reply;
    EXPECT_EQ(rig.link.DownloadFile(file.path, &reply), DownloadResult::Done);
    EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"xn", "a", "b", "c"}));
    // The sending time-outs are set once for the whole file and taken back once, not switched for
    // each byte.
    EXPECT_EQ(rig.device.timeoutChanges,
              (std::vector<Timeouts>{Timeouts::Sending, Timeouts::Normal}));
    int pausesOf10 = 0;
    for (const int p : rig.clock.pauses) {
        // The clock also records pauses of other lengths, so only those of 10 ms are counted: one
        // each for a, b and c.
        pausesOf10 += p == 10 ? 1 : 0;
    }
    EXPECT_EQ(pausesOf10, 3);
    EXPECT_EQ(reply, "\r\ndone\r\n\r\ndone\r\n") << "NULs are not shown";
    EXPECT_GE(rig.ui.repaints, 4);
}

TEST(DownloadFile, CancelStopsBeforeTheNextByte) {
    Rig rig;
    rig.link.SetRepaintTerminal(true);
    // The cancel is reported at the fifth pump, after five of the 1000 bytes. A sixth "z" would
    // mean that a byte was sent after it.
    rig.ui.progress.cancelAfterPumps = 5;
    TempFile file(std::string(1000, 'z'));
    rig.device.Queue("\r\ndone\r\n", 0);
    std::string reply;
    EXPECT_EQ(rig.link.DownloadFile(file.path, &reply), DownloadResult::Cancelled);
    EXPECT_EQ(rig.device.Written(), "xnzzzzz");
    EXPECT_EQ(rig.device.timeouts, Timeouts::Normal);
    EXPECT_EQ(rig.ui.progress.closed, 1);
    EXPECT_TRUE(reply.empty()) << "no reply wait";
}

TEST(DownloadFile, FailuresEndAsWriteFailed) {
    {
        Rig rig;  // the port takes nothing for 2000 ms
        TempFile file(std::string(300, 'q'));
        // The limit includes the two bytes of "xn", so the first chunk of 256 breaks off after 100
        // bytes and 102 are written in total.
        rig.device.acceptLimit = 2 + 100;
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::WriteFailed);
        EXPECT_EQ(rig.device.Written().size(), 102u);
    }
    {
        Rig rig;  // "xn" itself
        TempFile file("x");
        // Only the "x" gets through. The progress display has not been opened at that point, so
        // there is none to close.
        rig.device.acceptLimit = 1;
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::WriteFailed);
        EXPECT_TRUE(rig.ui.progress.opened.empty());
    }
    {
        Rig rig;  // the sending timeouts
        // The sending time-outs belong to byte-by-byte sending, so this failure needs the terminal
        // setting to show.
        rig.link.SetRepaintTerminal(true);
        rig.device.failSendingTimeouts = true;
        TempFile file("abc");
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::WriteFailed);
        EXPECT_EQ(rig.device.Written(), "xn");
        EXPECT_EQ(rig.ui.progress.closed, 1);
    }
    {
        Rig rig;  // an output queue that can never be read
        rig.device.failOutputQueue = true;
        TempFile file("abc");
        const std::uint32_t start = rig.clock.now;
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::WriteFailed);
        EXPECT_EQ(rig.device.Written(), "xn");
        // The settle pause and a wait for the output queue may each take 2000 ms. After that the
        // download gives up before its first file byte.
        EXPECT_LE(rig.clock.now - start, 2000u + 2000u + 5u);
    }
}

// The file is sent as it was when the download began: one that shrinks or grows meanwhile
// ends the download with words that say so, and no byte that was not read is sent.
TEST(DownloadFile, AFileThatChangesWhileSentSaysSo) {
    struct Case {
        const char* name;
        std::uintmax_t newSize;
    };
    // The file starts with 20000 bytes, so 300 cuts it short and 30000 lengthens it.
    for (const Case& c : {Case{"shrinks", 300}, Case{"grows", 30000}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::string content;
        for (int i = 0; i < 20000; ++i) {
            content += static_cast<char>('a' + i % 26);
        }
        TempFile file(content);
        bool cut = false;
        rig.device.peer = [&](const std::string& bytes) {
            // The first full chunk triggers the change; "xn" with its two bytes does not. The flag
            // keeps later chunks from resizing the file again.
            if (!cut && bytes.size() == 256) {
                std::filesystem::resize_file(file.path, c.newSize);
                cut = true;
            }
        };
        rig.device.Queue("\r\ndone\r\n", 0);
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::FileChanged);
        // What the stream had buffered before the change still goes; nothing after it.
        const std::string sent = rig.device.Written().substr(2);
        EXPECT_LE(sent.size(), content.size());
        // What was sent must be an unaltered beginning of the old content, however long it is.
        // Filler bytes in place of missing ones would show here.
        EXPECT_EQ(sent, content.substr(0, sent.size()));
        EXPECT_EQ(rig.device.timeouts, Timeouts::Normal);
        EXPECT_EQ(rig.ui.progress.closed, 1);
    }
    EXPECT_STREQ(DownloadOutcomeText(DownloadResult::FileChanged),
                 "Download stopped: the file changed while it was sent.");
}

// Unplugged while sending, in the pause after "xn" or while waiting for the reply: the
// download says at once that it was interrupted because the device went away, and closing
// the link shows no box.
TEST(DownloadFile, AVanishedDeviceInterruptsTheDownload) {
    struct Case {
        const char* name;
        bool byteByByte;
        std::size_t goneAfter;  // bytes written, "xn" included
        int goneAtMs;           // or this long after the start (0: by bytes)
        std::size_t written;
    };
    // The device is lost after 100 single bytes, after the first chunk, 700 ms into the 2000 ms
    // pause, and after all 600 bytes, when just the reply is outstanding. The last column shows
    // that nothing is written afterwards.
    const Case cases[] = {
        {"byte by byte", true, 2 + 100, 0, 2 + 100},
        {"chunk by chunk", false, 2 + 256, 0, 2 + 256},
        {"in the pause after \"xn\"", false, 0, 700, 2},
        {"during the reply wait", false, 2 + 600, 0, 2 + 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.link.SetRepaintTerminal(c.byteByByte);
        TempFile file(std::string(600, 'v'));
        std::size_t total = 0;
        std::uint32_t goneAt = 0;
        const std::uint32_t start = rig.clock.now;
        // Remembers the first moment of the loss only, since the delay until the download returns
        // is measured from there.
        const auto vanish = [&](bool now) {
            if (now && !rig.device.gone) {
                rig.device.gone = true;
                goneAt = rig.clock.now;
            }
        };
        rig.device.peer = [&](const std::string& bytes) {
            total += bytes.size();
            // In the timed case goneAfter is 0, which the byte count would meet at once with "xn".
            // The check of goneAtMs keeps that trigger off.
            vanish(c.goneAtMs == 0 && total >= c.goneAfter);
        };
        // The pause after "xn" writes nothing, so the peer is not called in it. The loss has to be
        // triggered by the clock instead.
        rig.clock.onAdvance = [&] {
            vanish(c.goneAtMs != 0 &&
                   rig.clock.now - start >= static_cast<std::uint32_t>(c.goneAtMs));
        };
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::DeviceGone);
        EXPECT_LE(rig.clock.now - goneAt, 100u) << "noticed within 0.1 s";
        EXPECT_EQ(rig.device.Written().size(), c.written) << "nothing after it";
        EXPECT_EQ(rig.ui.progress.closed, c.written > 2 ? 1 : 0) << "opened as the file went";
        rig.link.Close();
        EXPECT_TRUE(rig.ui.boxes.empty());
    }
    EXPECT_STREQ(DownloadOutcomeText(DownloadResult::DeviceGone),
                 "Download interrupted: the serial device has gone away.");
}

// Out of memory for either buffer, even with the time-outs of a terminal's byte-by-byte
// download: it ends as such before "xn", and the line keeps its normal time-outs.
TEST(DownloadFile, OutOfMemoryLeavesTheNormalTimeouts) {
    // Fails the first and then the second allocation, one for each buffer.
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        Rig rig;
        rig.link.SetRepaintTerminal(true);
        TempFile file("abc");
        rig.device.Queue("\r\ndone\r\n", 0);
        // Set up last, when the rig, the file and the queued reply have done their own allocating,
        // so that the count meets the download's buffers.
        test::FailingAllocation outOfMemory(nth);
        EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::OutOfMemory);
        // Proves that the failure really struck; without it the test could not tell which
        // allocation the result came from.
        EXPECT_TRUE(outOfMemory.Failed());
        EXPECT_EQ(rig.device.timeouts, Timeouts::Normal);
        EXPECT_EQ(rig.device.Written(), "") << "no card takes a file whose reply goes unread";
    }
}

TEST(DownloadFile, LongPathsWork) {
    Rig rig;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    // Six folder names of 60 characters, each with a separator, add 366 characters to the path.
    // Each single name stays within the usual limit for one name.
    for (int i = 0; i < 6; ++i) {
        dir /= std::string(60, static_cast<char>('a' + i));
    }
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "card.A00").string();
    ASSERT_GT(path.size(), 260u);
    std::ofstream(path, std::ios::binary) << "long";
    rig.device.Queue("\r\ndone\r\n", 0);
    EXPECT_EQ(rig.link.DownloadFile(path), DownloadResult::Done);
    EXPECT_EQ(rig.device.Written(), "xnlong");
    // The other folders are nested in the one named with 60 times "a", so removing that one clears
    // them all.
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / std::string(60, 'a'));
}

}  // namespace
}  // namespace wexley
