/*
 * Checks that received text is captured byte for byte on its way to the screen, and that a capture
 * that fails does not disturb the display. The first tests drive the screen emulation with a sink
 * held in memory, which can be told to fail at a chosen write. The later ones use the real capture
 * file alone, on a temporary file and on paths that cannot be opened or written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "terminal/CaptureFile.h"
#include "terminal/ScreenEmulation.h"

namespace wexley {
namespace {

class RecordingSink : public CaptureSink {
public:
    bool Write(const std::uint8_t* data, std::size_t count) override {
        // Writes are counted from 0, so 1 fails the second and the default -1 fails none. A failed
        // attempt is counted but its bytes are not kept.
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

class RecordingHooks : public ScreenHooks {
public:
    void CaptureFailed(const std::string& reason) override { failures.push_back(reason); }
    std::vector<std::string> failures;
};

TEST(Capture, EveryChunkReachesTheSinkUnchangedBeforeItIsShown) {
    EditControl edit;
    ScreenEmulation emulation(edit);
    RecordingSink sink;
    emulation.ShowReceived("before");
    emulation.StartCapture(&sink);
    // The length keeps the zero byte in the middle and takes in the literal's closing one, so the
    // chunk is nine bytes. Without it the string would end before the c.
    const std::string first("ab\x1bY\x22\x25\0c", 9);
    emulation.ShowReceived(first);
    // CR and LF come separately to show that each call gives one write and that a line end is not
    // held back or joined.
    emulation.ShowReceived("\r");
    emulation.ShowReceived("\n");
    EXPECT_EQ(sink.chunks, (std::vector<std::string>{first, "\r", "\n"}));

    emulation.StopCapture();
    emulation.ShowReceived("after");
    EXPECT_EQ(sink.chunks.size(), 3u);
    EXPECT_EQ(sink.closes, 1);
}

// A failed write still shows the chunk, reports once, stops capturing and closes the file.
TEST(Capture, AFailedWriteStopsCaptureButNotTheScreen) {
    EditControl edit;
    RecordingHooks hooks;
    ScreenEmulation emulation(edit, &hooks);
    RecordingSink sink;
    // "one " is stored, "two " is tried and fails, and "three" never reaches the sink. That gives
    // two writes, one chunk and one close.
    sink.failOnWrite = 1;
    emulation.StartCapture(&sink);
    emulation.ShowReceived("one ");
    emulation.ShowReceived("two ");
    emulation.ShowReceived("three");
    EXPECT_EQ(edit.Text(), "one two three");
    EXPECT_EQ(hooks.failures, std::vector<std::string>{"No space left on device"});
    EXPECT_EQ(emulation.m_bCapturing, 0);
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
        // The inner scope closes this stream, so the old text is on disk before Open has to empty
        // the file.
        std::ofstream old(path, std::ios::binary);
        old << "old content that must go";
    }
    CaptureFile file;
    ASSERT_TRUE(file.Open(path.string()));
    // Zero, escape, CR LF and 0xFF are the bytes that text handling would cut or change; the
    // length of 8 carries the leading zero along.
    const std::string bytes("\x00\x1bY\x20\x20\r\n\xff", 8);
    ASSERT_TRUE(file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(ReadAll(path), bytes) << "unbuffered: on disk before Close";
    file.Close();
    EXPECT_EQ(ReadAll(path), bytes);
    std::filesystem::remove(path);
}

TEST(CaptureFile, ReportsOpenAndWriteFailures) {
    CaptureFile missing;
    EXPECT_FALSE(missing.Open("/nonexistent-dir/capture.txt"));
    EXPECT_FALSE(missing.ErrorText().empty());

    CaptureFile full;
    // On Linux this device opens normally and fails each write with ENOSPC, so a full disk can be
    // tested without filling one.
    ASSERT_TRUE(full.Open("/dev/full"));
    const std::uint8_t byte = 'x';
    EXPECT_FALSE(full.Write(&byte, 1));
    EXPECT_EQ(full.ErrorText(), std::string(std::strerror(ENOSPC)));
}

}  // namespace
}  // namespace wexley
