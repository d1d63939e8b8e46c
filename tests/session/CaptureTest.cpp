#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureFile.h"
#include "FileSizeLimit.h"
#include "LineCapture.h"
#include "VirtualClock.h"

namespace wexley {
namespace {

class RecordingSink : public CaptureSink {
public:
    bool Write(const std::uint8_t* data, std::size_t count) override {
        if (writes == failOnWrite) {
            ++writes;
            return false;
        }
        ++writes;
        chunks.emplace_back(reinterpret_cast<const char*>(data), count);
        return true;
    }
    void Close() override { ++closes; }
    std::string ErrorText() const override { return "No space left on device"; }

    int failOnWrite = -1;
    int writes = 0;
    int closes = 0;
    std::vector<std::string> chunks;
};

// A capture on a record, fed as the link feeds it.
struct Rig {
    void Received(std::string_view bytes) { Feed(LineDirection::Received, bytes); }
    void Feed(LineDirection direction, std::string_view bytes) {
        record.Bytes(direction, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                     {});
    }
    test::VirtualClock clock;
    LineRecord record{clock};
    std::vector<std::string> failures;
    LineCapture capture{record, [this](const std::string& reason) { failures.push_back(reason); }};
};

// Received bytes reach the sink unchanged, chunk by chunk; sent bytes and events do not.
TEST(Capture, EveryReceivedChunkReachesTheSinkUnchanged) {
    Rig rig;
    RecordingSink sink;
    rig.Received("before");
    rig.capture.Start(sink);
    const std::string first("ab\x1bY\x22\x25\0c", 9);
    rig.Received(first);
    rig.Feed(LineDirection::Sent, "i00\r");
    rig.record.Event(LineEvent::Break, "Break sent (33 ms).");
    rig.Received("\r");
    rig.Received("\n");
    EXPECT_EQ(sink.chunks, (std::vector<std::string>{first, "\r", "\n"}));

    rig.capture.Stop();
    rig.Received("after");
    EXPECT_EQ(sink.chunks.size(), 3u);
    EXPECT_EQ(sink.closes, 1);
    EXPECT_FALSE(rig.record.Active()) << "a stopped capture costs the link nothing";
}

// A failed write reports once, stops capturing and closes the file.
TEST(Capture, AFailedWriteStopsCaptureOnce) {
    Rig rig;
    RecordingSink sink;
    sink.failOnWrite = 1;
    rig.capture.Start(sink);
    rig.Received("one ");
    rig.Received("two ");
    rig.Received("three");
    EXPECT_EQ(rig.failures, std::vector<std::string>{"No space left on device"});
    EXPECT_FALSE(rig.capture.Capturing());
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(sink.writes, 2);
    EXPECT_EQ(sink.chunks, std::vector<std::string>{"one "});
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CaptureFile, EmptiesAnExistingFileAndKeepsBytesExactly) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("wexley-capture-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream old(path, std::ios::binary);
        old << "old content that must go";
    }
    CaptureFile file;
    ASSERT_TRUE(file.Open(path.string()));
    const std::string bytes("\x00\x1bY\x20\x20\r\n\xff", 8);
    ASSERT_TRUE(file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(ReadAll(path), bytes) << "on disk once flushed, before Close";
    ASSERT_TRUE(file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    file.Close();
    EXPECT_EQ(ReadAll(path), bytes + bytes) << "Close writes out what is held";
    std::filesystem::remove(path);
}

TEST(CaptureFile, ReportsOpenAndWriteFailures) {
    CaptureFile missing;
    EXPECT_FALSE(missing.Open("/nonexistent-dir/capture.txt"));
    EXPECT_EQ(missing.ErrorText(), std::string(std::strerror(ENOENT)));

    const auto path = std::filesystem::temp_directory_path() /
                      ("wexley-full-" + std::to_string(::getpid()) + ".txt");
    CaptureFile full;
    ASSERT_TRUE(full.Open(path.string()));
    {
        test::FileSizeLimit disk(4);
        const std::uint8_t bytes[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
        full.Write(bytes, sizeof bytes);
        EXPECT_FALSE(full.Flush());
    }
    EXPECT_EQ(full.ErrorText(), std::string(std::strerror(EFBIG)));
    std::filesystem::remove(path);
}

// Runs `check` in a child that an alarm ends after a few seconds, so a capture that blocks
// fails the test instead of hanging it. True when the child returned true.
bool InAGuardedChild(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(5);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Only a regular file may take the capture: a pipe would hold the window (in open() until a
// reader comes, and in write() once a reader stops reading), a device or a folder is no file.
TEST(CaptureFile, RefusesAnythingButARegularFileWithoutBlocking) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("wexley-kinds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string pipeRefusal = "Is a named pipe (FIFO), not a regular file";
    const std::string deviceRefusal = "Is a device, not a regular file";
    struct Case {
        std::string path;
        bool reader;  // a reader that holds the pipe open and never reads
        std::string reason;
    };
    for (const Case& c : {Case{fifo, false, pipeRefusal}, Case{fifo, true, pipeRefusal},
                          Case{"/dev/null", false, deviceRefusal},
                          Case{dir.string(), false, std::strerror(EISDIR)}}) {
        const int reader = c.reader ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        EXPECT_TRUE(InAGuardedChild([&] {
            CaptureFile file;
            const bool opened = file.Open(c.path);
            std::vector<std::uint8_t> chunk(1 << 20, 'x');
            if (opened) {
                file.Write(chunk.data(), chunk.size());  // a pipe nobody empties stops here
            }
            return !opened && file.ErrorText() == c.reason;
        })) << c.path
            << (c.reader ? " with a reader" : "");
        if (reader >= 0) {
            ::close(reader);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wexley
