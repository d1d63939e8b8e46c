// The termios device over real pseudo-terminals. The few real-time checks here are bounds
// with wide margins, not measurements.
#include "PosixSerialDevice.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AMiniTessel.h"
#include "LinuxPortSource.h"
#include "Pty.h"
#include "RecordingLinkUi.h"
#include "Termios2.h"

namespace wexley {
namespace {

using Clock = std::chrono::steady_clock;

// Sets only the rate and output XON/XOFF; the other members keep LineSettings' defaults, which the
// rate test expects back as 8 data bits, no parity, 1 stop bit and binary.
LineSettings Line(int rate) {
    LineSettings s;
    s.baudRate = rate;
    s.outputXonXoff = true;
    return s;
}

// Makes one Read call, so at most 256 bytes come back. An empty string with no recorded failure
// means the device said Ok and had no bytes. The string is built from the count, so NUL bytes
// survive.
std::string Read(PosixSerialDevice& device) {
    std::uint8_t buffer[256];
    std::size_t count = 0;
    EXPECT_EQ(device.Read(buffer, sizeof buffer, count), IoStatus::Ok);
    return std::string(reinterpret_cast<char*>(buffer), count);
}

// A pty whose slave is open as a 9600 8N1 line with output XON/XOFF.
class OpenLine : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests below may rely on an open,
    // configured line.
    void SetUp() override {
        ASSERT_EQ(device.Open(pty.slavePath), SerialError::None);
        ASSERT_TRUE(device.SetSettings(Line(9600)));
    }
    // Declared before the device so that it is destroyed after it: the device closes its slave
    // while the master is still there.
    test::Pty pty;
    PosixSerialDevice device;
};

TEST(PosixSerialDevice, EveryRateReachesTheLine) {
    test::Pty pty;
    ASSERT_FALSE(pty.slavePath.empty());
    PosixSerialDevice device;
    ASSERT_EQ(device.Open(pty.slavePath), SerialError::None);
    // 250000 and 750000 have no B constant in Linux's termios, so they reach the line only if the
    // rate is set as a plain number.
    for (const int rate :
         {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 250000, 500000, 750000, 1000000}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(device.SetSettings(Line(rate)));
        LineSettings mine;
        ASSERT_TRUE(device.GetSettings(mine));
        EXPECT_EQ(mine.baudRate, rate);
        EXPECT_EQ(mine.dataBits, 8);
        EXPECT_EQ(mine.parity, Parity::None);
        EXPECT_EQ(mine.stopBits, 1);
        EXPECT_TRUE(mine.outputXonXoff);
        EXPECT_TRUE(mine.binary);
        LineSettings seen;  // what the far end of the pty sees
        // On Linux a termios request on a pty's master acts on the slave's settings, so this
        // checks the rate without relying on the device's own GetSettings.
        ASSERT_TRUE(termios2::Read(pty.master, seen));
        EXPECT_EQ(seen.baudRate, rate);
    }
}

// Each failure keeps the system's reason, so the message can say why.
TEST(PosixSerialDevice, OpenFailuresAreToldApart) {
    // The process id in the name keeps test processes running side by side out of each other's
    // files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("wexley-not-a-tty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder");
    std::ofstream(dir / "file") << "x";
    struct Case {
        std::string path;
        SerialError error;
        std::string reason;
        std::string message;
    };
    const std::string folder = (dir / "folder").string();
    const std::string file = (dir / "file").string();
    // The three paths fail at different points: the first has no node, the regular file exists but
    // is no terminal, and the folder is refused with EISDIR. The first two count as NoSuchDevice;
    // the folder does not.
    for (const Case& c : {
             Case{"/dev/no-such-serial-device", SerialError::NoSuchDevice,
                  "No such file or directory",
                  "There is no serial device /dev/no-such-serial-device: No such file or "
                  "directory."},
             Case{file, SerialError::NoSuchDevice, "Not a terminal device",
                  "There is no serial device " + file + ": Not a terminal device."},
             Case{folder, SerialError::Failed, "Is a directory",
                  "The serial device " + folder + " could not be opened: Is a directory."},
         }) {
        PosixSerialDevice device;
        EXPECT_EQ(device.Open(c.path), c.error) << c.path;
        EXPECT_EQ(device.LastErrorText(), c.reason) << c.path;
        EXPECT_EQ(OpenErrorText(c.error, c.path, device.LastErrorText()), c.message);
        EXPECT_FALSE(device.IsOpen());
    }
    std::filesystem::remove_all(dir);
}

TEST(PosixSerialDevice, OneHolderAtATime) {
    test::Pty pty;
    PosixSerialDevice first;
    PosixSerialDevice second;
    ASSERT_EQ(first.Open(pty.slavePath), SerialError::None);
    // A flock belongs to the open file, not the process, so two devices in one process collide as
    // two programs would. Run as root, TIOCEXCL alone would not stop this second open.
    EXPECT_EQ(second.Open(pty.slavePath), SerialError::Busy);
    first.Close();
    EXPECT_EQ(second.Open(pty.slavePath), SerialError::None) << "the lock and TIOCEXCL are gone";
}

// A program that takes neither flock nor exclusive mode but writes a UUCP lock file, as
// minicom does: its port is busy while its process lives, for the link and the port list alike.
TEST(PosixSerialDevice, ALiveUucpLockFileMakesThePortBusy) {
    namespace fs = std::filesystem;
    test::Pty pty;
    const fs::path dir = fs::temp_directory_path() / ("wexley-lock-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The lock is named after the last part of the path: /dev/pts/3 gives LCK..3.
    const fs::path lockFile = dir / ("LCK.." + fs::path(pty.slavePath).filename().string());
    // Yields a process id that was real and is no longer in use. The child must be waited for:
    // until then it is a zombie, still listed in /proc, and would look alive.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);

    LinuxPortSource::Roots roots;
    roots.lockDirs = {dir.string()};
    LinuxPortSource list(roots);
    struct Case {
        const char* name;
        long pid;
        SerialError result;
    };
    // A pid of 0 means that no lock file is written. Only the last case, with the test's own pid,
    // names a running process.
    for (const Case& c : {Case{"no lock file", 0, SerialError::None},
                          Case{"its process has ended", ended, SerialError::None},
                          Case{"its process lives", ::getpid(), SerialError::Busy}}) {
        SCOPED_TRACE(c.name);
        fs::remove(lockFile);
        if (c.pid != 0) {
            // The pid is padded on the left to ten characters and followed by a newline: 1234
            // becomes six spaces and 1234.
            std::ofstream(lockFile)
                << std::string(10 - std::to_string(c.pid).size(), ' ') << c.pid << "\n";
        }
        // Asked before the device opens the port, so the device's own hold cannot be what makes
        // the list call it busy.
        EXPECT_EQ(list.IsBusy(pty.slavePath), c.result == SerialError::Busy);
        PosixSerialDevice device;
        device.SetUucpLockPlaces({{dir.string()}, "/proc"});
        EXPECT_EQ(device.Open(pty.slavePath), c.result);
        EXPECT_EQ(device.IsOpen(), c.result == SerialError::None);
    }
    fs::remove_all(dir);
}

TEST_F(OpenLine, ReadsWaitBrieflyForAFirstByte) {
    const auto start = Clock::now();
    EXPECT_EQ(Read(device), "");
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(9));
    EXPECT_LT(waited, std::chrono::milliseconds(500));

    // The length is given because the text holds a NUL; without it the string would end after
    // "ab". NUL and 0xFF also show that input arrives unaltered.
    ASSERT_TRUE(pty.Send(std::string("ab\0\xff", 4)));
    EXPECT_EQ(Read(device), std::string("ab\0\xff", 4));

    // From here an empty read has to return at once, where the reads above were allowed to wait
    // for a first byte.
    ASSERT_TRUE(device.SetTimeouts(Timeouts::Sending));
    // The quickest of a few reads, so a busy machine's scheduling cannot fake a wait.
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        const auto quick = Clock::now();
        EXPECT_EQ(Read(device), "");
        quickest = std::min(quickest, Clock::now() - quick);
    }
    EXPECT_LT(quickest, std::chrono::milliseconds(5)) << "returns without waiting";
}

TEST_F(OpenLine, XoffHoldsOutputAndIsNotDelivered) {
    ASSERT_TRUE(pty.Send("\x13"));
    pty.Receive(20);
    // A pty refuses writes while stopped; the write waits for DC1 within its bound.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.Send("\x11");
    });
    const std::string hello = "hello";
    std::size_t written = 0;
    // The releasing thread may already be sleeping when this clock is read, so the measured wait
    // can fall a little short of its 300 ms; the check below asks for 250.
    const auto start = Clock::now();
    const IoStatus status =
        device.Write(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size(), written);
    const auto waited = Clock::now() - start;
    // Joined before any check: a std::thread destroyed while still joinable ends the whole
    // program.
    release.join();
    EXPECT_EQ(status, IoStatus::Ok);
    EXPECT_EQ(written, hello.size());
    EXPECT_GE(waited, std::chrono::milliseconds(250)) << "held until DC1";
    EXPECT_EQ(pty.Receive(100), "hello");
    EXPECT_EQ(Read(device), "") << "DC1 and DC3 are taken by the line, not read";
}

TEST_F(OpenLine, AStoppedWriteGivesUpAfterItsBound) {
    ASSERT_TRUE(pty.Send("\x13"));
    pty.Receive(20);
    // 1 << 20 is 1048576 bytes, far more than a pty buffers, so the write cannot finish while the
    // line is stopped.
    const std::string lots(1 << 20, 'x');
    std::size_t written = 0;
    const auto start = Clock::now();
    EXPECT_EQ(
        device.Write(reinterpret_cast<const std::uint8_t*>(lots.data()), lots.size(), written),
        IoStatus::Ok);
    const auto waited = Clock::now() - start;
    // Running out of time is no error: the status stays Ok and only the count tells that bytes are
    // left, so a caller has to compare it with what it asked for.
    EXPECT_LT(written, lots.size());
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
}

// A far end that holds XOFF while bytes wait: closing the link (as a window, Reset Com Port or
// a reopen does) returns promptly, and the port can be opened again at once.
TEST_F(OpenLine, ClosingWhileTheFarEndHoldsXoffReturnsPromptly) {
    ASSERT_TRUE(pty.Send("\x13"));
    pty.Receive(20);
    // Written to the descriptor directly below, since the device's own Write would wait for DC1
    // until its bound.
    const std::string lots(8192, 'x');
    (void)!::write(device.Fd(), lots.data(), lots.size());  // what the stopped line takes
    std::size_t queued = 0;
    EXPECT_TRUE(device.OutputQueueCount(queued));
    test::RecordingLinkUi ui;
    AMiniTessel link(device, SystemClock(), ui, nullptr);
    link.UseOpenDevice();  // opened by the fixture, without the identification exchanges
    const auto start = Clock::now();
    link.Close();
    // Less than the 1900 ms a stopped Write is expected to last at least, so a Close that sat
    // through such a write would fail here.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(device.Open(pty.slavePath), SerialError::None);
    EXPECT_TRUE(device.DiscardOutput());
}

TEST_F(OpenLine, AVanishedFarEndIsReportedAsGone) {
    EXPECT_FALSE(device.Gone());
    pty.CloseMaster();
    EXPECT_TRUE(device.Gone()) << "the hang-up shows before any read";
    std::uint8_t buffer[16];
    std::size_t count = 0;
    EXPECT_EQ(device.Read(buffer, sizeof buffer, count), IoStatus::Gone);
    std::size_t written = 0;
    // A hung-up terminal must not look like a stopped one, whose write ends with Ok and a short
    // count.
    EXPECT_EQ(device.Write(buffer, 1, written), IoStatus::Gone);
}

}  // namespace
}  // namespace wexley

namespace wexley {
namespace {

// Runs `open` in a child process as user "nobody" and returns what it got. TIOCEXCL and
// file permissions do not stop root, so these checks need a second, ordinary user.
SerialError OpenAsNobody(const std::string& path) {
    // The switch of user cannot be undone, so it happens in a child, and the pipe carries the
    // open's result back as an int.
    int result[2];
    if (::pipe(result) != 0) {
        return SerialError::Failed;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        int code = 99;
        // The group goes first, since after setuid the process may no longer change it.
        // Supplementary groups are kept, which makes no difference for modes 0600 and 0666; a
        // check of group access has to drop them, as RefusalAsNobody does.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            PosixSerialDevice device;
            code = static_cast<int>(device.Open(path));
        }
        (void)!::write(result[1], &code, sizeof code);
        ::_exit(0);
    }
    ::close(result[1]);
    // Remains 99 if the child ends without writing.
    int code = 99;
    (void)!::read(result[0], &code, sizeof code);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return static_cast<SerialError>(code);
}

// The words user "nobody" gets for `path`, through the link as a window opens it.
std::string RefusalAsNobody(const std::string& path) {
    int result[2];
    if (::pipe(result) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        // Sent back as it is when the switch fails, so the caller's comparison shows the cause.
        std::string text = "could not become nobody";
        // All three steps need root, so setuid comes last. Dropping the supplementary groups
        // matters here: one inherited from root could open the node or change what the message
        // says about membership.
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
            PosixSerialDevice device;
            test::RecordingLinkUi ui;
            AMiniTessel link(device, SystemClock(), ui, nullptr);
            link.OpenPath(path);
            text = OpenErrorText(link.OpenError(), path, link.OpenErrorReason());
        }
        (void)!::write(result[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(result[1]);
    std::string text;
    char buffer[512];
    // Reads until end of file, which comes only once every write end is closed; that is why the
    // parent closes its own first. A message longer than the buffer arrives in pieces.
    for (ssize_t n = 0; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// A pty's node belongs to root and group tty, which nobody is not in: joining helps only
// while the group may read and write it.
TEST(PosixSerialDeviceAsUser, ARefusedOpenSaysWhatTheNodeAllows) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to a second user";
    }
    test::Pty pty;
    struct stat node {};
    ASSERT_EQ(::stat(pty.slavePath.c_str(), &node), 0);
    const group* tty = ::getgrgid(node.st_gid);
    ASSERT_NE(tty, nullptr);
    // Copied at once, because getgrgid returns storage that a later call may overwrite.
    const std::string group = tty->gr_name;
    const std::string refused = "You may not open the serial device " + pty.slavePath +
                                ": Permission denied. It belongs to root and group " + group +
                                ", mode ";
    struct Case {
        mode_t mode;
        std::string rest;
    };
    for (const Case& c :
         {Case{0000, "0000 (---------), and you are not in group " + group +
                         ". Its mode gives no one read and write access: it has to change "
                         "(chmod, or for good a udev rule)."},
          Case{0660, "0660 (rw-rw----), and you are not in group " + group +
                         ". Ask to be added to group " + group + ", then log in again."}}) {
        // Sets the whole mode each time, so the cases do not depend on their order. Root, as the
        // node's owner, can still change it after 0000.
        ASSERT_EQ(::chmod(pty.slavePath.c_str(), c.mode), 0);
        EXPECT_EQ(RefusalAsNobody(pty.slavePath), refused + c.rest);
    }
}

TEST(PosixSerialDeviceAsUser, PermissionAndExclusiveModeForOrdinaryUsers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to a second user";
    }
    test::Pty pty;
    // Only the owner may open the node now, so the refusal comes from the file's permissions while
    // no one holds the port.
    ASSERT_EQ(::chmod(pty.slavePath.c_str(), 0600), 0);
    EXPECT_EQ(OpenAsNobody(pty.slavePath), SerialError::PermissionDenied);

    // With everyone allowed in, a refusal below can only come from the holder.
    ASSERT_EQ(::chmod(pty.slavePath.c_str(), 0666), 0);
    PosixSerialDevice holder;
    ASSERT_EQ(holder.Open(pty.slavePath), SerialError::None);
    EXPECT_EQ(OpenAsNobody(pty.slavePath), SerialError::Busy);
    // The pty's master stays open, so the terminal outlives this close, and an exclusive flag left
    // on it would still turn away an ordinary user. Root would pass regardless, hence the last
    // open as nobody.
    holder.Close();
    EXPECT_EQ(OpenAsNobody(pty.slavePath), SerialError::None)
        << "TIOCNXCL before close: the pty is not left exclusive";
}

}  // namespace
}  // namespace wexley
