// A terminal window without its Qt view, on the real serial device, while the simulator (the
// cardsim program) vanishes and comes back on the same link, in real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Clock.h"
#include "LoopTerminalUi.h"
#include "MemorySettings.h"
#include "PosixSerialDevice.h"
#include "RecordingLinkUi.h"
#include "TerminalSession.h"

namespace wexley {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The cardsim program, its standard error in a file; ended with SIGTERM.
class Simulator {
public:
    Simulator(const std::vector<std::string>& args, const fs::path& errors) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            std::vector<char*> argv;
            std::string program = CARDSIM;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& arg : copies) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Simulator() { End(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    void End() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

// The inode of the link itself; 0 while there is none. A new pty may get the old one's
// number, so the target alone does not tell a link made again.
ino_t LinkInode(const fs::path& link) {
    struct stat st {};
    return ::lstat(link.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Rig {
    Rig() : dir(fs::temp_directory_path() / ("wexley-return-" + std::to_string(::getpid()))) {
        fs::create_directories(dir);
        ports.entries[120] = {"bus (COM120)", (dir / "bus").string()};
        settings.SetInt("Ports", "COM", 120);
        settings.SetString("Ports", "Name", "bus (COM120)");
        ui.capturePath = (dir / "capture.txt").string();
    }
    ~Rig() { fs::remove_all(dir); }
    std::string Sent() const { return Contents(dir / "sent"); }
    std::string Received() const { return Contents(dir / "received"); }
    // Runs the window as its view would, with a port list that changes whenever the link
    // does, until `done` holds or `ms` have passed.
    bool RunUntil(const std::function<bool()>& done, long ms) {
        const long end = test::LoopTerminalUi::Now() + ms;
        while (!done() && test::LoopTerminalUi::Now() < end) {
            session.Poll();
            session.FlushCapture();
            const ino_t inode = LinkInode(dir / "bus");
            if (inode != linkInode) {
                linkInode = inode;
                session.PortsChanged();
            }
            if (ui.reconnectDue >= 0 && test::LoopTerminalUi::Now() >= ui.reconnectDue) {
                ui.reconnectDue = -1;
                session.ReconnectTick();
            }
            ::usleep(2000);
        }
        return done();
    }
    void Settle(long ms) {
        RunUntil([] { return false; }, ms);
    }

    fs::path dir;
    test::FixedPorts ports;
    test::MemorySettings settings;
    PosixSerialDevice device;
    test::LoopTerminalUi ui;
    TerminalSession session{ui, settings, device, SystemClock(), &ports};
    ino_t linkInode = 0;
};

TEST(ReconnectOverPty, ACapturingWindowBindsTheReturningBusAgainAndLosesNoByte) {
    Rig rig;
    Simulator sim({"--link", (rig.dir / "bus").string(), "--log", (rig.dir / "received").string(),
                   "--sent-log", (rig.dir / "sent").string(), "--card", "00", "--vanish-after", "4",
                   "--return-after", "1"},
                  rig.dir / "sim.err");
    const auto linked = [&] { return LinkInode(rig.dir / "bus") != 0; };
    ASSERT_TRUE(rig.RunUntil(linked, 5000)) << "cardsim did not come up";
    rig.linkInode = LinkInode(rig.dir / "bus");
    rig.session.FirstShow();
    ASSERT_EQ(rig.ui.title, "Terminal - COM120");
    const std::string opening = rig.Received().substr(0, 8);
    rig.session.OnNewBaudRate(19200);
    rig.session.OnCaptureToFile();
    const std::size_t captureFrom = rig.Sent().size();
    rig.session.OnStatus();
    rig.Settle(500);

    const auto lost = [&] { return rig.ui.title == TerminalSession::kSelectPort; };
    ASSERT_TRUE(rig.RunUntil(lost, 5000)) << "the vanish went unnoticed";
    const std::size_t heardBefore = rig.Received().size();
    const auto bound = [&] { return rig.ui.title == "Terminal - COM120"; };
    ASSERT_TRUE(rig.RunUntil(bound, 5000)) << "no reconnect";
    rig.session.OnStatus();
    rig.Settle(500);
    rig.session.OnCaptureToFile();
    sim.End();

    // Everything the cards sent, the answers to the reconnect's own exchanges too.
    const std::string expected = rig.Sent().substr(captureFrom);
    EXPECT_EQ(Contents(rig.dir / "capture.txt"), expected);
    EXPECT_NE(expected.find("ACK"), std::string::npos) << "the rate exchange is in it";
    EXPECT_NE(expected.find("Card 00"), expected.rfind("Card 00")) << "a status on either side";
    // One identification frame (the power-cycled cards hear the one at 9600), then the rate.
    const std::string identification = opening.substr(0, 7);
    EXPECT_NE(rig.Received().find(identification, heardBefore), std::string::npos)
        << "the cards were asked who they are again";
    const std::string simLog = Contents(rig.dir / "sim.err");
    EXPECT_NE(simLog.find("cardsim: returned on"), std::string::npos);
    EXPECT_NE(simLog.find("card 00 show 00 stopped, 19200 bit/s"), std::string::npos)
        << "the power-cycled cards followed the window's rate\n"
        << simLog;
    const std::string reconnected = TerminalSession::kReconnected + (rig.dir / "bus").string() +
                                    " (COM120); the cards answer at 19200 bit/s.";
    EXPECT_NE(std::find_if(rig.ui.messages.begin(), rig.ui.messages.end(),
                           [&](const std::string& m) { return m.rfind(reconnected, 0) == 0; }),
              rig.ui.messages.end());
}

}  // namespace
}  // namespace wexley
