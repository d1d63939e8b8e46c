// A terminal session bound to the simulated bus through a real ser2net, which is then killed:
// the session says so once and then sleeps, until Reset Com Port finds the server back. What it
// asks of its window (status text, timers, waits on the device) is recorded and driven by a small
// event loop, as the window would.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "Clock.h"
#include "ServedBus.h"
#include "SystemSerialDevice.h"
#include "TerminalSession.h"

namespace wexley {
namespace {

constexpr int kPort = 40;

// A network port may retry its server this often, and no more.
constexpr int kSlowestRetryMs = 2000;

// The window as the session sees it: it records what it is told and runs the one wait or
// timer the session has asked for.
class LoopUi : public TerminalUi {
public:
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void Trace(const std::string&) override {}
    void SetTitle(const std::string&) override {}
    void SetMessageText(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string&) override { return false; }
    std::string AskCaptureFile(const std::string&) override { return {}; }
    std::string AskSendFile(const std::string&) override { return {}; }
    void SetConfigureLabel(const std::string&) override {}
    void SetStatusEnabled(bool) override {}
    void StartPoll(int periodMs) override { timerMs = periodMs; }
    void StopPoll() override {
        timerMs = 0;
        waitHandle = -1;
    }
    void WaitReadable(int handle) override { waitHandle = handle; }
    void StartFlushTimer(int) override {}
    // Recorded, not run: the test looks at how slowly the address would be tried again.
    void StartReconnectTimer(int ms) override { reconnectMs = ms; }
    void StopReconnectTimer() override { reconnectMs = 0; }

    // Runs the session's wake-ups for `ms` of real time; returns how many there were.
    int Run(TerminalSession& session, int ms) {
        using Steady = std::chrono::steady_clock;
        const Steady::time_point end = Steady::now() + std::chrono::milliseconds(ms);
        int wakeUps = 0;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
            if (left <= 0) {
                return wakeUps;
            }
            const int slice = timerMs > 0 && timerMs < left ? timerMs : static_cast<int>(left);
            pollfd ready{waitHandle, POLLIN, 0};
            const int fired =
                waitHandle >= 0 ? ::poll(&ready, 1, slice) : ::poll(nullptr, 0, slice);
            if (fired > 0) {
                waitHandle = -1;  // a wait ends when it fires
                session.Readable();
                ++wakeUps;
            } else if (timerMs > 0 && slice == timerMs) {
                session.Poll();
                ++wakeUps;
            }
        }
    }

    std::vector<std::string> boxes, messages;
    int timerMs = 0;
    int waitHandle = -1;
    int reconnectMs = 0;
};

class OneNetworkPort : public Settings, public PortLookup {
public:
    explicit OneNetworkPort(std::string url) : m_url(std::move(url)) {}
    int GetInt(const std::string&, const std::string& key, int fallback) override {
        return key == "COM" ? kPort : fallback;
    }
    std::string GetString(const std::string&, const std::string&,
                          const std::string& fallback) override {
        return fallback;
    }
    void SetInt(const std::string&, const std::string&, int) override {}
    void SetString(const std::string&, const std::string&, const std::string&) override {}
    int PortFromFriendlyName(const std::string&, int port) override { return port; }
    std::string DevicePath(int port) override { return port == kPort ? m_url : std::string(); }

private:
    std::string m_url;
};

TEST(KilledServer, TheSessionSaysSoOnceAndThenSleeps) {
    if (!test::Ser2netServer::Installed()) {
        GTEST_SKIP() << "ser2net is not installed (apt-get install ser2net)";
    }
    test::ServedBus bus(test::CardZero());
    std::string error;
    ASSERT_TRUE(bus.Start(error)) << error;
    test::Ser2netServer& server = bus.server;

    LoopUi ui;
    OneNetworkPort port(server.Url());
    const std::unique_ptr<SerialDevice> device = CreateSerialDevice();
    TerminalSession session(ui, port, *device, SystemClock(), &port);
    session.FirstShow();
    ASSERT_EQ(session.PortNumber(), kPort) << (ui.messages.empty() ? "" : ui.messages.back());
    session.TypedCharacter('a');  // "a00": card 00 echoes what follows
    for (const char c : std::string("00hello")) {
        session.TypedCharacter(static_cast<std::uint8_t>(c));
    }
    ui.Run(session, 500);
    ASSERT_NE(session.EditScreen().Text().find("hello"), std::string_view::npos)
        << "the card's echo came back through ser2net";
    ASSERT_TRUE(ui.messages.empty() || ui.messages.back().empty());

    server.Stop(SIGKILL);
    ui.Run(session, 1000);
    ASSERT_EQ(ui.messages.size(), 1u) << "one word about the lost connection";
    EXPECT_NE(ui.messages[0], "");
    EXPECT_TRUE(ui.boxes.empty());

    // Asleep: no wait on a handle that stays readable, no poll timer; at most a slow retry.
    EXPECT_EQ(ui.waitHandle, -1);
    EXPECT_TRUE(ui.timerMs == 0 || ui.timerMs >= kSlowestRetryMs) << ui.timerMs;
    EXPECT_GE(ui.reconnectMs, kSlowestRetryMs) << "the address is tried again, slowly";
    const int wakeUps = ui.Run(session, 1000);
    EXPECT_LE(wakeUps, 1000 / kSlowestRetryMs + 1);
    EXPECT_EQ(ui.messages.size(), 1u);

    // The server is back: Reset Com Port binds the port again, and the news is cleared.
    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(session.CanResetComPort());
    session.OnResetComPort();
    EXPECT_EQ(session.PortNumber(), kPort);
    EXPECT_EQ(ui.reconnectMs, 0) << "bound by hand: nothing more to try";
    EXPECT_EQ(ui.messages.back(), "");
}

}  // namespace
}  // namespace wexley
