#include "TerminalSession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CardMessages.h"
#include "FakeSerialDevice.h"
#include "FileSizeLimit.h"
#include "MemorySettings.h"
#include "MouseSelection.h"
#include "RecordingLinkUi.h"
#include "SimulatedBus.h"
#include "UartDevice.h"
#include "VirtualClock.h"
#include "WindowRig.h"

namespace wexley {
namespace {

using test::FakeSerialDevice;
using test::MemorySettings;
using test::UartDevice;

TEST(TerminalSession, TheRememberedPortGoesToTheFirstWindowOnly) {
    Machine machine;
    Window first(machine.settings, machine.ports);
    first.session.FirstShow();
    EXPECT_EQ(first.ui.title, "Terminal - COM3");
    EXPECT_EQ(first.ui.polls, std::vector<int>{TerminalSession::kRetryMs})
        << "no handle to wait on";
    EXPECT_EQ(first.session.CardAddress(), "00");

    Window second(machine.settings, machine.ports);
    second.session.FirstShow();
    EXPECT_EQ(second.ui.title, "Terminal - Select COM Port!");
    EXPECT_EQ(second.session.PortNumber(), -1);
    EXPECT_TRUE(second.device.openedPaths.empty());

    first.session.Destroy();
    Window third(machine.settings, machine.ports);
    third.session.FirstShow();
    EXPECT_EQ(third.ui.title, "Terminal - COM3") << "released when the first window went";
}

TEST(TerminalSession, BindPortWritesTheSettingsOrExplainsTheFailure) {
    Machine machine;
    machine.settings.values.clear();
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    EXPECT_EQ(window.ui.title, "Terminal - Select COM Port!") << "nothing remembered";

    EXPECT_TRUE(window.session.BindPort(4, "ttyUSB1 (COM4)"));
    EXPECT_EQ(machine.settings.GetInt("Ports", "COM", -1), 4);
    EXPECT_EQ(machine.settings.GetString("Ports", "Name", ""), "ttyUSB1 (COM4)");
    EXPECT_TRUE(window.session.CanResetComPort());

    window.device.openResult = SerialError::PermissionDenied;
    EXPECT_FALSE(window.session.BindPort(3, "ttyUSB0 (COM3)"));
    EXPECT_EQ(window.ui.title, "Terminal - Select COM Port!");
    EXPECT_TRUE(window.ui.boxes.empty());
    ASSERT_FALSE(window.ui.messages.empty());
    EXPECT_NE(window.ui.messages.back().find("/dev/ttyUSB0"), std::string::npos);
    EXPECT_NE(window.ui.messages.back().find("dialout"), std::string::npos);
    // The operator chose it: the window wants it, and Reset Com Port tries it again.
    EXPECT_EQ(window.session.Port().status, PortStatus::Refused);
    EXPECT_TRUE(window.session.CanResetComPort());
    EXPECT_EQ(machine.settings.GetInt("Ports", "COM", -1), 4) << "unchanged by a failure";
    EXPECT_FALSE(window.session.BindPort(0, ""));
}

TEST(TerminalSession, OptionsAreNeverBothOn) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    const ScreenEmulation& e = window.session.Emulation();
    EXPECT_TRUE(e.Wrap80());
    window.session.OnTruncate80();
    EXPECT_TRUE(e.Truncate80());
    EXPECT_FALSE(e.Wrap80());
    window.session.OnTruncate80();
    EXPECT_FALSE(e.Truncate80());
    EXPECT_FALSE(e.Wrap80());
    window.session.OnWrap80();
    EXPECT_TRUE(e.Wrap80());
    window.session.OnMouseSelection();
    EXPECT_EQ(window.session.MouseSelection(), false);
}

TEST(TerminalSession, TypedKeysGoOutAndTheRecognizerFollows) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.device.writes.clear();
    const std::string configure = ConfigureMessage("1F");
    for (const char c : configure) {
        window.session.TypedCharacter(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(window.Sent(), configure);
    EXPECT_EQ(window.session.Mode(), TermMode::Configuring);
    EXPECT_EQ(window.ui.messages.back(), "Configuring Card.");
    window.session.Poll();
    EXPECT_EQ(window.ui.labels.back(), "Config &Done");
    EXPECT_EQ(window.ui.statusEnabled.back(), false);
    window.session.TypedCharacter('x');
    window.session.TypedCharacter('N');
    EXPECT_EQ(window.session.Mode(), TermMode::Idle);
    EXPECT_EQ(window.ui.messages.back(), "Configuration complete.");
    window.session.Poll();
    EXPECT_EQ(window.ui.labels.back(), "&Configure");
    EXPECT_EQ(window.ui.statusEnabled.back(), true);
    const std::size_t labelsBefore = window.ui.labels.size();
    window.session.Poll();
    EXPECT_EQ(window.ui.labels.size(), labelsBefore) << "the label is set only on change";

    window.device.writes.clear();
    window.Ctrl('C');
    window.Ctrl('1');
    EXPECT_EQ(window.Sent(), "\x03");
    EXPECT_EQ(window.session.EditScreen().Length(), 0) << "nothing typed is shown";
}

TEST(TerminalSession, AnInterruptedConfigureMessageIsNotRecognised) {
    ConfigRecognizer recognizer;
    std::string typed = ConfigureMessage("1F");
    typed.insert(3, "q");
    ConfigRecognizer::Event last = ConfigRecognizer::Event::None;
    for (const char c : typed) {
        last = recognizer.Typed(static_cast<std::uint8_t>(c));
        EXPECT_NE(last, ConfigRecognizer::Event::EnterConfig);
    }
    EXPECT_EQ(recognizer.Clicked('m'), ConfigRecognizer::Event::None);
    EXPECT_EQ(recognizer.Clicked('x'), ConfigRecognizer::Event::None);
    EXPECT_EQ(recognizer.Clicked('Y'), ConfigRecognizer::Event::LeaveConfig);
}

TEST(MouseSelection, NumbersAndMenuItems) {
    struct Case {
        const char* line;
        int column;
        MenuClick::Kind kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"Speed: 300", 8, MenuClick::Kind::Number, "300\r"},
        {"Speed: 300", 6, MenuClick::Kind::Number, "300\r"},  // two to the right
        {"  a) Address: 05           b) Baud: 9600", 30, MenuClick::Kind::Key, "b"},
        {"  a) Address  b) Baud", 17, MenuClick::Kind::Key, "b"},
        {"  a) Address  b) Baud", 6, MenuClick::Kind::Key, "a"},
        {"  a) Address  b) Baud", 40, MenuClick::Kind::Ignore, ""},
        {"no keys here", 3, MenuClick::Kind::Beep, ""},
        {"caf\xe9 1) x", 2, MenuClick::Kind::Ignore, ""},
    };
    for (const Case& c : cases) {
        const MenuClick click = ClickMenu(c.line, c.column);
        EXPECT_EQ(click.kind, c.kind) << c.line << " @" << c.column;
        EXPECT_EQ(click.bytes, c.bytes) << c.line << " @" << c.column;
    }
}

TEST(TerminalSession, ClicksWhileConfiguring) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.session.ShowReceived("x");  // some text on the screen first
    window.session.ShowReceived(
        "\x1b"
        "E  a) Address  b) Baud\r\nSpeed: 300\r\n");
    window.device.writes.clear();
    EXPECT_TRUE(window.session.ClickedScreen(1, 8));
    EXPECT_TRUE(window.session.ClickedScreen(0, 17));
    EXPECT_TRUE(window.session.ClickedScreen(0, 70)) << "beyond the end: swallowed";
    EXPECT_EQ(window.Sent(), "300\rb");
    EXPECT_EQ(window.ui.beeps, 0);
}

TEST(TerminalSession, StatusAndConfigureButtons) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.device.writes.clear();
    window.session.ShowReceived("old text");
    for (const char* address : {"1f", "1F"}) {
        window.session.SetCardAddress(address);
        window.session.OnStatus();
    }
    EXPECT_EQ(window.Sent(), "i1fi1F");
    EXPECT_EQ(window.session.EditScreen().Length(), 0);
    for (const char* bad : {"1G", "1", "123"}) {
        window.session.SetCardAddress(bad);
        window.session.ShowReceived("kept");
        window.session.OnStatus();
    }
    EXPECT_EQ(window.ui.boxes, std::vector<std::string>(3, "Invalid card address"));
    EXPECT_EQ(window.Sent(), "i1fi1F");
    EXPECT_NE(window.session.EditScreen().Length(), 0) << "not cleared";

    window.device.writes.clear();
    window.session.SetCardAddress("05");
    window.session.OnConfigure();
    EXPECT_EQ(window.Sent(), ConfigureMessage("05"));
    EXPECT_EQ(window.ui.messages.back(), "Configuring Card.");
    window.session.SetCardAddress("");
    window.session.OnConfigure();
    EXPECT_EQ(window.Sent(), ConfigureMessage("05") + "xn");
    EXPECT_EQ(window.ui.messages.back(), "Configuration complete.");
    EXPECT_EQ(window.ui.hides, 5 + 2);
}

TEST(TerminalSession, NewBaudRateAndReset) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    test::SimulatedBus card(window.device, window.clock, {"00:minor=17"});
    window.session.FirstShow();
    window.session.OnNewBaudRate(4800);
    EXPECT_EQ(window.session.BaudRate(), 4800);
    EXPECT_EQ(card.Card(0).rateRequests, 1);
    EXPECT_EQ(window.device.settings.baudRate, 4800);
    const int tick = TerminalSession::kRetryMs;  // this fake has no handle to wait on
    EXPECT_EQ(window.ui.polls, (std::vector<int>{tick, 0, tick})) << "the same at any rate";

    window.session.OnResetComPort();
    EXPECT_EQ(window.ui.title, "Terminal - COM3");
    EXPECT_EQ(window.device.settings.baudRate, 4800) << "rebound, then the rate asked again";
}

TEST(TerminalSession, SerialPortInterfaceRebindsWithTheChosenValues) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    ASSERT_TRUE(PortsInUse::Held(3));
    window.ui.dialogPort = 4;
    window.ui.dialogName = "ttyUSB1 (COM4)";
    window.ui.dialogRate = 19200;
    window.session.OnSerialPortInterface();
    EXPECT_EQ(window.ui.dialogSaw, (std::pair<int, int>{3, 9600}));
    EXPECT_EQ(window.ui.title, "Terminal - COM4");
    EXPECT_EQ(window.session.BaudRate(), 19200);
    EXPECT_TRUE(PortsInUse::Held(4));
    EXPECT_FALSE(PortsInUse::Held(3)) << "the port given up is free for other windows";
    EXPECT_EQ(window.ui.polls.back(), TerminalSession::kRetryMs);

    window.ui.dialogPort = 0;  // Cancel: the same values come back
    window.session.OnSerialPortInterface();
    EXPECT_EQ(window.ui.title, "Terminal - COM4");
    EXPECT_TRUE(PortsInUse::Held(4));
}

TEST(TerminalSession, AnUnpluggedDeviceIsReportedOnceAndResetBindsItAgain) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.device.gone = true;
    window.session.Poll();
    window.session.Poll();
    window.session.Poll();
    ASSERT_EQ(window.ui.messages.size(), 1u);
    EXPECT_NE(window.ui.messages[0].find("gone away"), std::string::npos);
    EXPECT_TRUE(window.ui.boxes.empty()) << "a vanished device has no settings to manage";
    EXPECT_EQ(window.ui.title, "Terminal - Select COM Port!");
    EXPECT_FALSE(PortsInUse::Held(3));

    // The port is remembered: Reset Com Port binds it again once the device is back, and the
    // news of its going is cleared; not while another window has taken the port.
    ASSERT_TRUE(window.session.CanResetComPort());
    {
        Window other(machine.settings, machine.ports);
        other.session.FirstShow();
        EXPECT_EQ(other.ui.title, "Terminal - COM3");
        EXPECT_FALSE(window.session.CanResetComPort());
    }
    ASSERT_TRUE(window.session.CanResetComPort());
    window.device.gone = false;
    window.session.OnResetComPort();
    EXPECT_EQ(window.ui.title, "Terminal - COM3");
    EXPECT_TRUE(PortsInUse::Held(3));
    EXPECT_EQ(window.ui.messages, (std::vector<std::string>{window.ui.messages[0], ""}));

    // Gone during an operation: the operation's own words, once.
    const CardFile card("gone.A00", "show");
    window.ui.sendPath = card.path;
    window.device.gone = true;
    window.session.OnSendFile();
    window.session.Poll();
    EXPECT_EQ(window.ui.messages.back(), "Download interrupted: the serial device has gone away.");
    EXPECT_EQ(window.ui.messages.size(), 4u) << "after the one that named the file";
    EXPECT_EQ(window.ui.boxes, std::vector<std::string>{window.ui.messages.back()})
        << "it stays readable after the status bar moves on";
    EXPECT_TRUE(window.session.CanResetComPort());
    window.device.gone = false;
    ASSERT_TRUE(window.session.BindPort(4, "ttyUSB1 (COM4)"));
    EXPECT_EQ(window.ui.messages.back(), "");
}

// The search runs on a cleared screen while the window holds its input, lists each card
// that answers, and ends with its last sentence; a vanished device ends it in its own words.
TEST(TerminalSession, FindCardsListsTheCardsThatAnswer) {
    struct Case {
        const char* name;
        bool vanish;
        std::string end;
        std::string message;
    };
    const Case cases[] = {
        {"every address asked", false, "\r\nAll Cards located.\r\n", ""},
        {"the device vanishes", true,
         "\r\nSearch interrupted: the serial device has gone away.\r\n",
         "Search interrupted: the serial device has gone away."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        Window window(machine.settings, machine.ports);
        window.session.FirstShow();
        window.session.ShowReceived("old text");
        window.device.peer = [&](const std::string& bytes) {
            if (bytes == "i00" || bytes == "i2A") {
                window.device.Queue("Card ready\r\n", 30);
            }
            window.device.gone = c.vanish && bytes == "i30";
        };
        window.ui.statusEnabled.clear();
        window.session.OnFindCards();
        EXPECT_EQ(std::string(window.session.EditScreen().Text()),
                  "Available Cards:\r\n\r\n00 Present\r\n2A Present\r\n" + c.end);
        EXPECT_EQ(window.ui.operations, (std::vector<bool>{true, false}));
        EXPECT_EQ(window.session.Mode(), TermMode::Idle);
        EXPECT_EQ(window.ui.statusEnabled, (std::vector<bool>{false, true})) << "off meanwhile";
        EXPECT_EQ(window.ui.messages.empty() ? "" : window.ui.messages.back(), c.message);
        EXPECT_EQ(window.session.CanResetComPort(), true);
        EXPECT_EQ(PortsInUse::Held(3), !c.vanish);
        window.session.Destroy();
    }
}

// Send File asks for the file, sends it at the chosen character delay while the window holds
// its input, and shows the card's reply once the download is over.
TEST(TerminalSession, SendFileSendsAtTheDelayChosenAndShowsTheReplyAfterwards) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    machine.settings.SetString("Download", "Path", "/cards/last.A00");
    window.device.writes.clear();
    window.session.OnSendFile();  // cancelled
    EXPECT_EQ(window.ui.proposals, std::vector<std::string>{"/cards/last.A00"});
    EXPECT_TRUE(window.device.writes.empty());
    EXPECT_TRUE(window.ui.operations.empty());

    const CardFile card("show.A00", "abc");
    window.ui.sendPath = card.path;
    window.session.SetDelayIndex(2);  // 10 ms
    window.device.Queue(std::string("\r\nd\0one\r\n\r\ndone\r\n", 17), 0);
    std::string screenAtEnd = "unseen";
    window.ui.onEndOperation = [&] {
        screenAtEnd = std::string(window.session.EditScreen().Text());
        EXPECT_EQ(window.session.Mode(), TermMode::Downloading);
    };
    window.clock.pauses.clear();
    window.session.OnSendFile();
    std::vector<std::string> writes;
    for (const auto& w : window.device.writes) {
        writes.push_back(w.bytes);
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"xn", "a", "b", "c"}));
    EXPECT_EQ(std::count(window.clock.pauses.begin(), window.clock.pauses.end(), 10), 3);
    EXPECT_EQ(window.ui.operations, (std::vector<bool>{true, false}));
    EXPECT_EQ(screenAtEnd, "") << "the reply waits for the download's end";
    EXPECT_EQ(std::string(window.session.EditScreen().Text()), "\r\ndone\r\n\r\ndone\r\n")
        << "NULs are not shown";
    EXPECT_EQ(window.session.Mode(), TermMode::Idle);
    EXPECT_EQ(machine.settings.values["Download/Path"], card.path);
    ASSERT_GE(window.ui.messages.size(), 2u);
    EXPECT_EQ(window.ui.messages[window.ui.messages.size() - 2], "Downloading " + card.path);
    EXPECT_EQ(window.ui.messages.back(), "Download complete.");
}

// No timer while the line is silent, at any rate: the device's readiness wakes the window and
// a turn never waits on the line. After a turn that drained a busy line the window gathers
// for a moment, then sleeps again if nothing came. A hang-up or an unbound window stops all.
TEST(TerminalSession, ASilentLineSleepsUntilTheDeviceWakesIt) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.device.readyHandle = 7;
    const auto listening = [&] { return std::pair{window.ui.polls, window.ui.waits}; };
    window.session.FirstShow();
    EXPECT_EQ(listening(), (std::pair{std::vector<int>{}, std::vector<int>{7}}))
        << "bound at 9600: waits on the device, no timer";
    window.session.OnNewBaudRate(19200);
    EXPECT_EQ(listening(), (std::pair{std::vector<int>{0}, std::vector<int>{7, 7}}))
        << "the same at another rate";

    window.ui.polls.clear();
    window.ui.waits.clear();
    const std::uint32_t before = window.clock.now;
    EXPECT_FALSE(window.session.Poll());
    EXPECT_EQ(window.clock.now, before) << "an empty line is not waited on";
    EXPECT_EQ(listening(), (std::pair{std::vector<int>{}, std::vector<int>{7}}));

    window.device.Queue("hi");
    window.session.Readable();
    EXPECT_EQ(window.session.EditScreen().Text(), "hi");
    EXPECT_EQ(listening(),
              (std::pair{std::vector<int>{TerminalSession::kGatherMs}, std::vector<int>{7}}))
        << "drained a busy line: gathers, without waking for each byte";
    window.device.Queue(" there");
    EXPECT_TRUE(window.session.Poll());
    EXPECT_EQ(window.ui.polls.size(), 1u) << "still gathering";
    EXPECT_FALSE(window.session.Poll());
    EXPECT_EQ(window.session.EditScreen().Text(), "hi there");
    EXPECT_EQ(listening(),
              (std::pair{std::vector<int>{TerminalSession::kGatherMs, 0}, std::vector<int>{7, 7}}))
        << "quiet again: asleep on the device";
    EXPECT_GT(window.device.readNowCalls, 0);

    // A hang-up wakes it too: the window reports it and stops listening while unbound.
    window.device.gone = true;
    window.session.Readable();
    EXPECT_EQ(window.ui.title, "Terminal - Select COM Port!");
    EXPECT_EQ(window.ui.polls.back(), 0);
    window.session.Poll();
    EXPECT_EQ(window.ui.waits.size(), 2u) << "nothing to wait on";

    window.device.gone = false;
    ASSERT_TRUE(window.session.BindPort(3, "ttyUSB0 (COM3)"));
    EXPECT_EQ(window.ui.waits.size(), 3u) << "bound again: waits on the new device";
}

// A turn takes what the line holds, one emulation call per read, and stops at 64 KB or 4 ms;
// the rest follows in later turns, in order and complete.
TEST(TerminalSession, ATurnReadsWhatTheLineHoldsWithinItsBudgets) {
    struct CountingSink : CaptureSink {
        bool Write(const std::uint8_t* data, std::size_t count) override {
            ++writes;
            bytes.append(reinterpret_cast<const char*>(data), count);
            return true;
        }
        void Close() override {}
        std::string ErrorText() const override { return {}; }
        int writes = 0;
        std::string bytes;
    };
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.device.readyHandle = 7;
    window.session.FirstShow();
    CountingSink sink;
    window.session.StartCapture(&sink);

    std::string flood;
    for (int i = 0; flood.size() < 100000; ++i) {
        flood += "line " + std::to_string(i) + "\r\n";
    }
    window.device.Queue(flood);
    EXPECT_TRUE(window.session.Poll());
    EXPECT_EQ(sink.bytes.size(), TerminalSession::kTurnBytes) << "the byte budget";
    EXPECT_EQ(sink.writes, 1);
    EXPECT_TRUE(window.ui.polls.empty()) << "a flood is read on at once, not gathered";
    EXPECT_EQ(window.ui.waits.back(), 7);
    EXPECT_TRUE(window.session.Poll());
    EXPECT_EQ(sink.bytes, flood);
    EXPECT_FALSE(window.session.Poll());

    // Bytes that trickle in while the emulation works: the turn ends when its time is spent.
    window.device.readNowCostMs = 1;
    std::string trickle;
    for (int i = 0; i < 20; ++i) {
        trickle += static_cast<char>('a' + i);
        window.device.Queue(trickle.substr(trickle.size() - 1), i);
    }
    sink.bytes.clear();
    const std::uint32_t start = window.clock.now;
    EXPECT_TRUE(window.session.Poll());
    EXPECT_LE(TickDiff(window.clock.now, start), TerminalSession::kTurnMs);
    EXPECT_FALSE(sink.bytes.empty());
    EXPECT_LT(sink.bytes.size(), trickle.size()) << "the time budget";
    while (window.session.Poll()) {
    }
    window.clock.Advance(20);
    window.session.Poll();
    EXPECT_EQ(sink.bytes, trickle);
    window.session.StopCapture();
}

// A card that holds XOFF must not freeze the window: keys and commands wait, in order, and go
// out at the first tick after the card resumes; past the bound a key is refused aloud.
TEST(TerminalSession, KeysAndCommandsWaitInOrderWhileTheCardHoldsTheLine) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.device.readyHandle = 7;
    window.session.FirstShow();
    window.session.Poll();
    ASSERT_TRUE(window.ui.polls.empty()) << "a silent line rests";
    window.device.writes.clear();
    auto pausedShown = [&] {
        return std::count(window.ui.messages.begin(), window.ui.messages.end(),
                          TerminalSession::kOutputPaused);
    };

    window.device.held = true;
    const std::uint32_t start = window.clock.now;
    for (const char c : std::string("0123456789")) {
        window.session.TypedCharacter(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(window.clock.now, start) << "the window never waited on the line";
    window.session.SetCardAddress("1F");
    window.session.OnStatus();
    window.Ctrl('C');
    EXPECT_TRUE(window.session.SendMessage("u"));
    EXPECT_EQ(window.Sent(), "");
    EXPECT_EQ(pausedShown(), 1);
    EXPECT_EQ(window.ui.polls, std::vector<int>{TerminalSession::kRetryMs})
        << "a retry timer while keys wait";
    window.session.Poll();
    EXPECT_EQ(window.ui.polls.size(), 1u) << "still ticking";
    EXPECT_EQ(window.Sent(), "");

    window.device.held = false;
    window.session.Poll();
    EXPECT_EQ(window.Sent(), "0123456789i1Fu");
    EXPECT_EQ(window.ui.messages.back(), "") << "the pause is over";
    EXPECT_EQ(window.session.Waiting(), 0u);
    EXPECT_EQ(window.ui.polls, (std::vector<int>{TerminalSession::kRetryMs, 0}))
        << "nothing waits: the timer stops";
    EXPECT_EQ(window.ui.waits.back(), 7);

    // Up to the bound everything waits; past it a key is refused with a beep, never dropped
    // unheard, and the recogniser does not follow a key the card never gets.
    window.device.writes.clear();
    window.device.held = true;
    EXPECT_TRUE(window.session.SendMessage(std::string(SendQueue::kLimit - 1, 'a')));
    window.session.TypedCharacter('m');
    EXPECT_EQ(window.ui.beeps, 0);
    window.session.TypedCharacter('x');
    window.session.SetCardAddress("05");
    window.session.OnConfigure();
    EXPECT_EQ(window.ui.beeps, 2);
    EXPECT_EQ(window.ui.messages.back(), TerminalSession::kOutputPaused);
    EXPECT_EQ(window.session.Mode(), TermMode::Idle) << "Configure was refused";
    EXPECT_EQ(window.session.Waiting(), SendQueue::kLimit);
    window.device.held = false;
    window.session.Poll();
    EXPECT_EQ(window.Sent(), std::string(SendQueue::kLimit - 1, 'a') + "m");

    // A port change drops what waits for the old line, and says so.
    window.device.held = true;
    window.session.TypedCharacter('q');
    ASSERT_TRUE(window.session.BindPort(3, "ttyUSB0 (COM3)"));
    EXPECT_EQ(window.session.Waiting(), 0u);
    EXPECT_NE(std::find(window.ui.messages.begin(), window.ui.messages.end(),
                        "The port closed while the card held the line; waiting keys not sent: 1."),
              window.ui.messages.end());
}

// A paste goes as typed keys go; more than a line is described and asked first, then paced
// on the clock; what the cards cannot take is named; a held line ends it after the bound.
TEST(Paste, TypedKeysPacedAndAskedFirst) {
    struct Case {
        const char* name;
        std::u16string text;
        int lineDelay;
        const char* lineEnd;
        bool yes;
        std::vector<std::pair<std::uint32_t, std::string>> writes;  // ms after the start
        const char* question;                                       // "" when nothing is asked
    };
    const Case cases[] = {
        {"one line goes at once, unasked", u"i1A", 0, "CR", true, {{0, "i1A"}}, ""},
        {"three lines, 300 ms apart, CR LF",
         u"a1\nb2\r\nc3",
         300,
         "CRLF",
         true,
         {{0, "a1\r\n"}, {300, "b2\r\n"}, {600, "c3"}},
         "Paste 3 lines (10 bytes) to the card? At this pacing it takes about 611 ms."},
        {"declined", u"a\nb", 0, "CR", false, {}, "Paste 2 lines (3 bytes) to the card?"},
        {"what Windows-1252 lacks is left out and named",
         u"\u00E9\u4E2D",
         0,
         "CR",
         true,
         {{0, "\xE9"}},
         "Paste 1 line (1 byte) to the card?\n\nThe cards use Windows-1252, which has no "
         "character U+4E2D; left out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.settings.SetInt("Paste", "LineDelay", c.lineDelay);
        machine.settings.SetString("Paste", "LineEnd", c.lineEnd);
        Window window(machine.settings, machine.ports);
        window.session.FirstShow();
        window.device.writes.clear();
        window.ui.answerYes = c.yes;
        const std::uint32_t start = window.clock.now;
        window.session.Paste(c.text);
        std::vector<std::pair<std::uint32_t, std::string>> writes;
        for (const auto& w : window.device.writes) {
            if (!writes.empty() && writes.back().first == w.at - start) {
                writes.back().second += w.bytes;  // typed keys go one write each
            } else {
                writes.emplace_back(w.at - start, w.bytes);
            }
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(window.ui.questions,
                  *c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        window.session.Destroy();
    }

    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.device.writes.clear();
    window.session.Paste(u"\U0001F600");
    EXPECT_EQ(window.ui.boxes.back(),
              "The cards use Windows-1252, which has no character U+1F600: nothing can be pasted.");
    {
        const OperationHold operation;
        window.session.Paste(u"i1A");
    }
    EXPECT_EQ(window.Sent(), "") << "never during an operation";

    window.device.held = true;
    const std::uint32_t start = window.clock.now;
    window.session.Paste(std::u16string(5000, u'x'));
    EXPECT_EQ(window.ui.messages.back(),
              "Paste stopped: the card held the line (XOFF) for 2 s; 0 of 5000 bytes were sent.")
        << "counted as the device took them";
    EXPECT_LE(window.clock.now - start, 2000u + 40u);
    window.device.held = false;
    window.session.Poll();
    EXPECT_EQ(window.Sent(), "") << "a stopped paste leaves nothing to go out mid-line later";

    // Some went before the card held the line: those are counted, the rest dropped.
    window.device.acceptLimit = 100;
    window.session.Paste(std::u16string(5000, u'y'));
    EXPECT_EQ(window.ui.messages.back(),
              "Paste stopped: the card held the line (XOFF) for 2 s; 100 of 5000 bytes were "
              "sent.");
    window.device.acceptLimit = -1;
    window.session.Poll();
    EXPECT_EQ(window.Sent(), std::string(100, 'y'));
    window.session.Destroy();
}

// On a UART the driver takes about 4 KB however long the card holds the line. A paste ends
// once its bytes have crossed; one the card holds for 2 s stops, counts what crossed, and
// what the window and the driver still hold is thrown away rather than sent mid-line later.
TEST(Paste, APasteEndsWhenItsBytesCrossedOrStopsWithWhatCrossed) {
    const struct {
        const char* name;
        std::size_t bytes;
        int holdMs;  // how long the card holds the line from the start
        std::string message;
    } cases[] = {
        {"more than window and driver hold", 10000, 60000,
         "Paste stopped: the card held the line (XOFF) for 2 s; 0 of 10000 bytes were sent."},
        {"all fits, the card never resumes", 6000, 60000,
         "Paste stopped: the card held the line (XOFF) for 2 s; 0 of 6000 bytes were sent."},
        {"the card resumes within a second", 6000, 1000, "Pasted 1 line (6000 bytes)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        test::VirtualClock clock;
        test::UartDevice uart{clock};
        RecordingTerminalUi ui;
        TerminalSession session(ui, machine.settings, uart, clock, &machine.ports);
        session.FirstShow();
        ASSERT_TRUE(session.Port().Bound());
        clock.Advance(1000);  // the identification has left
        const std::size_t before = uart.Wire().size();
        uart.FarEndSends("\x13");  // the card holds the line
        uart.FarEndSends("\x11", c.holdMs);
        clock.Advance(1);
        session.Paste(std::u16string(c.bytes, u'x'));
        EXPECT_EQ(ui.messages.back(), c.message);
        const bool stopped = c.message.rfind("Paste stopped", 0) == 0;
        EXPECT_EQ(uart.Wire().size() - before, stopped ? 0 : c.bytes) << "when it ended";
        clock.Advance(c.holdMs + 20000);
        session.Poll();
        EXPECT_EQ(uart.Wire().size() - before, stopped ? 0 : c.bytes)
            << "nothing left to go out mid-line";
        session.Destroy();
    }
}

TEST(TerminalSession, SendBreakIsACloseLengthBreakAtTheSameRate) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.device.breaks.clear();
    const int rate = window.device.settings.baudRate;
    const std::uint32_t start = window.clock.now;
    ASSERT_TRUE(window.session.CanSendBreak());
    window.session.OnSendBreak();
    EXPECT_EQ(window.device.breaks, (std::vector<std::pair<std::uint32_t, bool>>{
                                        {start, true}, {start + AMiniTessel::kBreakMs, false}}));
    EXPECT_EQ(window.device.settings.baudRate, rate) << "no return to 9600, as a close's has";
    EXPECT_EQ(window.ui.messages.back(), "Break sent (33 ms).");
    {
        const OperationHold operation;
        EXPECT_FALSE(window.session.CanSendBreak());
    }
    window.session.Destroy();
    Window unbound(machine.settings, machine.ports);
    EXPECT_FALSE(unbound.session.CanSendBreak());
}

TEST(TerminalSession, CaptureStartsStopsAndSurvivesAFailedWrite) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.ui.capturePath = "";
    window.session.OnCaptureToFile();
    EXPECT_EQ(window.session.Capturing(), false) << "cancelled";

    const std::string path =
        (std::filesystem::temp_directory_path() / ("wexley-capture-" + std::to_string(::getpid())))
            .string();
    window.ui.capturePath = path;
    window.session.OnCaptureToFile();
    EXPECT_EQ(window.ui.messages.back(), "Capturing to " + path);
    EXPECT_EQ(machine.settings.GetString("Capture", "Path", ""), path);
    window.device.Queue("a\x1bY\x22\x25");
    window.session.Poll();
    window.ui.answerYes = false;
    window.session.OnCaptureToFile();
    EXPECT_EQ(window.session.Capturing(), true) << "No keeps capturing";
    window.ui.answerYes = true;
    window.session.OnCaptureToFile();
    EXPECT_EQ(window.ui.messages.back(), "Capture complete.");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\x1bY\x22\x25");
    std::filesystem::remove(path);

    window.ui.capturePath = path;
    window.session.OnCaptureToFile();
    {
        test::FileSizeLimit full(0);
        window.device.Queue("lost to the file, not to the screen");
        window.session.Poll();
        window.session.FlushCapture();  // the flush timer runs out
        window.device.Queue(" and more");
        window.session.Poll();
        window.session.FlushCapture();
    }
    std::filesystem::remove(path);
    EXPECT_EQ(window.ui.captureFailures, std::vector<std::string>{std::strerror(EFBIG)});
    EXPECT_EQ(window.session.Capturing(), false);
    EXPECT_NE(std::string(window.session.EditScreen().Text()).find("not to the screen and more"),
              std::string::npos);
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A window bound to the remembered port, capturing into a new file in the temporary folder.
std::string CaptureInto(Window& window, const std::string& name) {
    window.session.FirstShow();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("wexley-" + name + "-" + std::to_string(::getpid())))
                                 .string();
    window.ui.capturePath = path;
    window.session.OnCaptureToFile();
    return path;
}

// Captured bytes are gathered, but none waits longer than the flush timer (one at a time, and
// none while nothing is held), and stopping the capture writes out what is held.
TEST(TerminalSession, CapturedBytesReachTheFileAfterTheFlushIntervalAndAtStop) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    const std::string path = CaptureInto(window, "flush");
    window.session.Poll();
    EXPECT_TRUE(window.ui.flushTimers.empty()) << "nothing held, no timer";

    window.device.Queue("abc");
    window.session.Poll();
    window.device.Queue("def");
    window.session.Poll();
    EXPECT_EQ(window.ui.flushTimers, std::vector<int>{TerminalSession::kCaptureFlushMs});
    EXPECT_LE(TerminalSession::kCaptureFlushMs, 100);
    window.clock.Advance(TerminalSession::kCaptureFlushMs);
    window.session.FlushCapture();
    EXPECT_EQ(Contents(path), "abcdef");
    window.session.Poll();
    EXPECT_EQ(window.ui.flushTimers.size(), 1u);

    window.device.Queue("gh");
    window.session.Poll();
    EXPECT_EQ(window.ui.flushTimers.size(), 2u);
    window.session.OnCaptureToFile();
    EXPECT_EQ(Contents(path), "abcdefgh") << "stopped before the timer ran out";
    window.session.FlushCapture();
    EXPECT_EQ(Contents(path), "abcdefgh");
    std::filesystem::remove(path);
}

// The replace question names the file that will be emptied; a link names its target; a file
// that cannot take the capture is refused with the system's reason.
TEST(TerminalSession, CaptureAsksBeforeReplacingTheFileALinkLeadsTo) {
    namespace fs = std::filesystem;
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    const fs::path dir = fs::temp_directory_path() / ("wexley-link-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path target = fs::canonical(dir) / "log.txt";
    const fs::path link = dir / "capture.txt";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, link);
    const std::string question = link.string() + " is a link to " + target.string() + ".\n" +
                                 target.string() + " already exists.\nDo you want to replace it?";

    window.ui.capturePath = link.string();
    window.ui.answerYes = false;
    window.session.OnCaptureToFile();
    EXPECT_EQ(window.ui.questions, std::vector<std::string>{question});
    EXPECT_EQ(window.session.Capturing(), false);
    EXPECT_EQ(Contents(target), "keep me");

    window.ui.answerYes = true;
    window.session.OnCaptureToFile();
    EXPECT_EQ(window.session.Capturing(), true);
    EXPECT_EQ(window.ui.messages.back(), "Capturing to " + target.string());
    EXPECT_EQ(Contents(target), "");
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    window.session.OnCaptureToFile();  // stop

    window.ui.questions.clear();
    window.ui.capturePath = target.string();
    window.ui.answerYes = false;
    window.session.OnCaptureToFile();
    EXPECT_EQ(window.ui.questions,
              std::vector<std::string>{target.string() + " already exists.\nDo you want to "
                                                         "replace it?"});

    window.ui.questions.clear();
    for (const fs::path& refused : {dir, dir / "missing" / "capture.txt"}) {
        window.ui.capturePath = refused.string();
        window.session.OnCaptureToFile();
        EXPECT_EQ(window.session.Capturing(), false);
    }
    EXPECT_TRUE(window.ui.questions.empty()) << "nothing to replace";
    EXPECT_EQ(window.ui.boxes,
              (std::vector<std::string>{
                  "Unable to open capture file!\n" + dir.string() + ": Is a directory",
                  "Unable to open capture file!\n" + (dir / "missing" / "capture.txt").string() +
                      ": No such file or directory"}));
    EXPECT_EQ(machine.settings.GetString("Capture", "Path", ""), link.string())
        << "a refused file is not remembered";
    fs::remove_all(dir);
}

// The device vanishes under a bound window.
void Vanish(Window& window) {
    window.device.gone = true;
    window.session.Poll();
}

// ...and comes back: the port list tells the window.
void Return(Window& window) {
    window.device.gone = false;
    window.session.PortsChanged();
}

// The log holds what the cards said, what went to them and the window's news, through a
// vanish and a return, in order.
TEST(SessionLogOfAWindow, HoldsBothDirectionsAndTheEventsAcrossAVanish) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wexley-slog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    window.ui.logFolder = folder.string();
    window.session.OnSessionLog();
    ASSERT_TRUE(window.session.SessionLogActive()) << window.ui.boxes.back();
    EXPECT_EQ(machine.settings.GetString("SessionLog", "Folder", ""), folder.string());
    window.device.Queue("Card 00 ready\r\n");
    window.session.Poll();
    for (const char c : std::string("i1A\r")) {
        window.session.TypedCharacter(static_cast<std::uint8_t>(c));
    }
    Vanish(window);
    Return(window);
    window.session.OnSessionLog();
    EXPECT_FALSE(window.session.SessionLogActive());
    std::string lines;
    std::istringstream log(Contents(folder / "COM3.log"));
    for (std::string line; std::getline(log, line);) {
        lines += line.substr(24) + "\n";  // without the time stamp
    }
    EXPECT_EQ(lines,
              "* Session log opened; bound to /dev/ttyUSB0 (COM3) at 9600 bit/s.\n"
              "* Logging to " +
                  (folder / "COM3.log").string() +
                  ".\n"
                  "< Card 00 ready\n"
                  "> i1A\n"
                  "* The serial device /dev/ttyUSB0 (COM3) has gone away.\n"
                  "* Bound to /dev/ttyUSB0 (COM3).\n"
                  "* The line runs at 9600 bit/s.\n"
                  "> [identification of card 00] \\x01000060\\x01000060\n"
                  "* /dev/ttyUSB0 (COM3) is back, but no card answered at 9600 bit/s.\n"
                  "* Session log closed.\n");

    // A disk that takes nothing more: the log stops and says so at once; the screen goes on.
    window.session.OnSessionLog();
    ASSERT_TRUE(window.session.SessionLogActive());
    {
        test::FileSizeLimit disk(4);
        window.device.Queue("more\r\n");
        window.session.Poll();
        window.session.FlushCapture();
    }
    EXPECT_FALSE(window.session.SessionLogActive());
    EXPECT_EQ(window.ui.boxes.back(),
              "The session log stopped: " + (folder / "COM3.log").string() + ": File too large");
    EXPECT_NE(window.session.EditScreen().Text().find("more"), std::string_view::npos);
    window.session.Destroy();
    std::filesystem::remove_all(folder);
}

// Open, the monitor records both directions and names the program's exchanges; closed, the
// link has no tap.
TEST(LineMonitorOfAWindow, BothDirectionsWithTheProgramsExchangesNamed) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    test::SimulatedBus bus(window.device, window.clock, std::vector<std::string>{"00"});
    window.session.FirstShow();
    LineMonitor& monitor = window.session.StartMonitor();
    window.session.SetCardAddress("00");
    window.session.OnStatus();
    window.clock.Advance(200);  // the answer is on the line
    window.session.Poll();
    window.session.OnNewBaudRate(19200);
    window.clock.now += 1000;
    window.session.SendMessage("t00");  // the command dialog's PLAY
    window.clock.now += 1000;
    monitor.Tick();
    std::vector<std::string> seen;
    for (const MonitorFrame& f : monitor.Frames()) {
        seen.push_back(std::string(f.direction == LineDirection::Sent ? "> " : "< ") +
                       (f.exchange.empty() ? "" : "[" + f.exchange + "] ") + f.bytes.substr(0, 3));
    }
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], "> [status request to card 00] i00") << "the operator's Status";
    EXPECT_EQ(seen[1], "< Car") << "the card's answer";
    EXPECT_NE(std::find(seen.begin(), seen.end(),
                        "> [identification of card 00] \x01"
                        "00"),
              seen.end());
    EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                           [](const std::string& s) {
                               return s.rfind("> [rate change of card 00 to 19200 bit/s]", 0) == 0;
                           }),
              seen.end());
    EXPECT_EQ(seen.back(), "> [PLAY to card 00] t00");
    window.session.StopMonitor();
    EXPECT_EQ(window.session.Monitor(), nullptr);
    window.session.OnStatus();  // nothing records it, and nothing breaks
    window.session.Destroy();
}

constexpr const char* kAdapterA = "/dev/serial/by-id/usb-FTDI_FT232R_A-if00-port0";
constexpr const char* kAdapterB = "/dev/serial/by-id/usb-FTDI_FT232R_B-if00-port0";

// A window remembers the adapter, not the number: at start and after a vanish it binds the
// adapter under whatever number it has now, unless another window holds that port.
TEST(Reconnect, EachWindowFindsItsOwnAdapterUnderItsNewNumber) {
    struct Start {
        const char* name;
        const char* identity;  // stored; empty for none
        std::map<int, std::string> present;
        int port;
        std::string opened;
    };
    const Start starts[] = {
        {"under another number", kAdapterA, {{4, kAdapterA}}, 4, "/dev/ttyUSB1"},
        // COM3 is another device now: the window waits for its own.
        {"not there: it waits for it", kAdapterA, {}, -1, ""},
        {"nothing stored", "", {{4, kAdapterA}}, 3, "/dev/ttyUSB0"},
    };
    for (const Start& c : starts) {
        SCOPED_TRACE(c.name);
        Machine machine;
        if (*c.identity != '\0') {
            machine.settings.SetString("Ports", "Identity", c.identity);
        }
        machine.ports.identities = c.present;
        Window window(machine.settings, machine.ports);
        window.session.FirstShow();
        EXPECT_EQ(window.session.PortNumber(), c.port);
        EXPECT_EQ(window.device.openedPaths, c.opened.empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{c.opened});
        EXPECT_EQ(machine.settings.GetString("Ports", "Identity", "?"),
                  c.port > 0 ? machine.ports.IdentityOf(c.port) : std::string(c.identity));
        EXPECT_EQ(window.session.Port().status,
                  c.port > 0 ? PortStatus::Bound : PortStatus::Waiting);
        window.session.Destroy();
    }

    Machine machine;
    machine.ports.identities = {{3, kAdapterA}, {4, kAdapterB}};
    Window a(machine.settings, machine.ports);
    a.session.FirstShow();
    Window b(machine.settings, machine.ports);
    b.session.FirstShow();
    ASSERT_TRUE(b.session.BindPort(4, "ttyUSB1 (COM4)"));
    EXPECT_EQ(b.session.Identity(), kAdapterB);
    Vanish(a);
    Vanish(b);
    // Plugged in again the other way round; a third window takes B's new port first.
    machine.ports.identities = {{3, kAdapterB}, {4, kAdapterA}};
    Window c(machine.settings, machine.ports);
    c.session.FirstShow();
    ASSERT_EQ(c.session.PortNumber(), 3) << "B's adapter, which the last bind remembered";
    Return(a);
    Return(b);
    EXPECT_EQ(a.ui.title, "Terminal - COM4");
    EXPECT_EQ(a.device.openedPaths.back(), "/dev/ttyUSB1");
    EXPECT_EQ(a.ui.messages.back(),
              "/dev/ttyUSB1 (COM4) is back, but no card answered at 9600 bit/s.")
        << "no cards on this line";
    EXPECT_EQ(b.session.PortNumber(), -1) << "held by another window";
    EXPECT_EQ(b.session.ReconnectState(), Reconnect::State::Waiting);
    c.session.Destroy();
    b.session.PortsChanged();
    EXPECT_EQ(b.ui.title, "Terminal - COM3");
    EXPECT_EQ(b.session.Identity(), kAdapterB);
}

// The operator gives the device map's COM3 and COM4 other paths: the window waiting for
// COM3's old path binds the new one; the window still bound to COM4's keeps it, and once it
// loses it, waits for the new path. The next start looks for the new path too.
TEST(Reconnect, AWindowFollowsItsMovedDeviceMapEntry) {
    Machine machine;
    machine.ports.entries = {{3, {"bus (COM3)", "/tmp/a/bus"}},
                             {4, {"other (COM4)", "/tmp/a/other"}}};
    machine.settings.SetString("Ports", "Name", "bus (COM3)");
    Window waiting(machine.settings, machine.ports);
    waiting.session.FirstShow();
    Window bound(machine.settings, machine.ports);
    bound.session.FirstShow();
    ASSERT_TRUE(bound.session.BindPort(4, "other (COM4)"));
    Vanish(waiting);

    machine.ports.entries = {{3, {"bus (COM3)", "/tmp/b/bus"}},
                             {4, {"other (COM4)", "/tmp/b/other"}}};
    for (Window* window : {&waiting, &bound}) {
        window->session.PortMoved("/tmp/a/bus", "/tmp/b/bus");
        window->session.PortMoved("/tmp/a/other", "/tmp/b/other");
    }
    EXPECT_EQ(machine.settings.GetString("Ports", "Identity", ""), "/tmp/b/other");
    Return(waiting);
    bound.session.PortsChanged();
    EXPECT_EQ(waiting.session.PortNumber(), 3);
    EXPECT_EQ(waiting.device.openedPaths.back(), "/tmp/b/bus");
    EXPECT_EQ(bound.device.openedPaths, std::vector<std::string>{"/tmp/a/other"});

    Vanish(bound);
    Return(bound);
    EXPECT_EQ(bound.session.PortNumber(), 4);
    EXPECT_EQ(bound.device.openedPaths.back(), "/tmp/b/other");
}

// An adapter pulled and put back leaves the cards at the rate they had: the window finds them
// there and stays at it. Cards switched off and on meanwhile are found at 9600 and follow the
// window's rate again. The status bar says which it was.
TEST(Reconnect, TheCardsAreFoundAtTheRateTheyListenAt) {
    enum class Rack { PowerCycled, KeptItsRate, Silent };
    struct Case {
        int rate;
        Rack rack;
        int rateRequests;
        int endRate;
        const char* message;
    };
    const Case cases[] = {
        {9600, Rack::PowerCycled, 0, 9600,
         "Reconnected to /dev/ttyUSB0 (COM3); the cards answer at 9600 bit/s."},
        {19200, Rack::PowerCycled, 1, 19200,
         "Reconnected to /dev/ttyUSB0 (COM3); the cards answer at 19200 bit/s."},
        {115200, Rack::KeptItsRate, 0, 115200,
         "Reconnected to /dev/ttyUSB0 (COM3); the cards answer at 115200 bit/s."},
        {115200, Rack::Silent, 0, 9600,
         "/dev/ttyUSB0 (COM3) is back, but no card answered at 9600 bit/s or 115200 bit/s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Machine machine;
        Window window(machine.settings, machine.ports);
        std::optional<test::SimulatedBus> bus;
        bus.emplace(window.device, window.clock, std::vector<std::string>{"00"});
        window.session.FirstShow();
        window.session.OnNewBaudRate(c.rate);
        ASSERT_EQ(bus->Rate(), c.rate);
        Vanish(window);
        const int requestsBefore = bus->Card(0).rateRequests;
        if (c.rack == Rack::PowerCycled) {
            // Its cards listen at 9600 again.
            bus.reset();
            bus.emplace(window.device, window.clock, std::vector<std::string>{"00"});
        } else if (c.rack == Rack::Silent) {
            bus.reset();
        }
        const int requestsFrom = c.rack == Rack::KeptItsRate ? requestsBefore : 0;
        window.device.writes.clear();
        Return(window);
        EXPECT_EQ(window.ui.title, "Terminal - COM3");
        ASSERT_FALSE(window.device.writes.empty());
        // Asked first at the window's rate, which cards kept by a pulled adapter still run at.
        EXPECT_EQ(window.device.writes.front().rate, c.rate);
        if (bus) {
            EXPECT_GE(bus->Card(0).identifications, 1);
            EXPECT_EQ(bus->Card(0).rateRequests - requestsFrom, c.rateRequests);
            EXPECT_EQ(bus->Rate(), c.endRate);
        }
        EXPECT_EQ(window.device.settings.baudRate, c.endRate);
        EXPECT_EQ(window.ui.messages.back(), c.message);
        EXPECT_EQ(window.ui.lines.back(), "COM3  " + std::to_string(c.endRate) + " bit/s");
        window.session.Destroy();
    }
}

// Capture keeps its file across the gap; a search or download the vanish ended is over for
// good: the reconnect sends nothing of it.
TEST(Reconnect, CaptureGoesOnAndAnEndedOperationStaysEnded) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    const std::string path = CaptureInto(window, "gap");
    window.device.Queue("before|");
    window.session.Poll();
    Vanish(window);
    EXPECT_TRUE(window.session.Capturing());
    Return(window);
    // The status bar says the capture goes on.
    EXPECT_NE(window.ui.messages.back().find("Capturing to " + path), std::string::npos)
        << window.ui.messages.back();
    window.device.Queue("after");
    window.session.Poll();
    window.session.OnCaptureToFile();
    EXPECT_EQ(Contents(path), "before|after");
    std::filesystem::remove(path);

    const CardFile card("gap.A00", "show");
    window.ui.sendPath = card.path;
    const std::function<void()> operations[] = {
        [&] {
            window.device.peer = [&](const std::string& bytes) {
                window.device.gone = bytes == "i30";
            };
            window.session.OnFindCards();
            window.device.peer = nullptr;
        },
        [&] {
            window.device.gone = true;
            window.session.OnSendFile();
        },
    };
    const char* const ends[] = {"Search interrupted: the serial device has gone away.",
                                "Download interrupted: the serial device has gone away."};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(ends[i]);
        operations[i]();
        EXPECT_EQ(window.ui.messages.back(), ends[i]);
        window.device.writes.clear();
        Return(window);
        EXPECT_EQ(window.ui.title, "Terminal - COM3");
        EXPECT_EQ(window.session.Mode(), TermMode::Idle);
        EXPECT_EQ(window.Sent().find("i31"), std::string::npos);
        EXPECT_EQ(window.Sent().find("xn"), std::string::npos);
        EXPECT_EQ(window.Sent().find("show"), std::string::npos);
    }
}

// A node that refuses at first is tried on the short timer, then explained; an address no
// event reports is tried on the slow one; binding by hand ends either.
TEST(Reconnect, RetriesRunOnTheWindowsTimer) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    Vanish(window);
    window.device.gone = false;
    window.device.openResult = SerialError::PermissionDenied;
    window.session.PortsChanged();
    EXPECT_EQ(window.ui.reconnectTimers,
              (std::vector<int>{Reconnect::kWaitingMs, Reconnect::kRetryMs}));
    EXPECT_EQ(window.ui.messages.size(), 1u) << "quiet while it retries";
    window.clock.Advance(Reconnect::kRetryMs);
    window.device.openResult = SerialError::None;
    window.session.ReconnectTick();
    EXPECT_EQ(window.ui.title, "Terminal - COM3");

    Vanish(window);
    window.device.gone = false;
    window.device.openResult = SerialError::PermissionDenied;
    window.ui.reconnectTimers.clear();
    window.session.PortsChanged();
    for (int i = 0; i < 40 && window.session.ReconnectState() == Reconnect::State::Retrying; ++i) {
        window.clock.Advance(Reconnect::kRetryMs);
        window.session.ReconnectTick();
    }
    EXPECT_EQ(window.ui.reconnectTimers.size(), 21u) << "20 retries, then the slow timer";
    EXPECT_NE(window.ui.messages.back().find("/dev/ttyUSB0"), std::string::npos);
    EXPECT_NE(window.ui.messages.back().find("dialout"), std::string::npos);

    window.device.openResult = SerialError::None;
    machine.ports.identities = {{3, "rfc2217://10.0.0.7:4001"}};
    ASSERT_TRUE(window.session.BindPort(3, ""));
    window.ui.reconnectTimers.clear();
    Vanish(window);
    EXPECT_EQ(window.ui.reconnectTimers, std::vector<int>{Reconnect::kUnwatchedMs});
    window.device.gone = false;
    ASSERT_TRUE(window.session.BindPort(4, "ttyUSB1 (COM4)"));
    EXPECT_EQ(window.ui.reconnectTimers, (std::vector<int>{Reconnect::kUnwatchedMs, 0}));
    window.session.ReconnectTick();
    EXPECT_EQ(window.session.PortNumber(), 4) << "the wait ended with the bind";

    // Back, but the line cannot be set up: the status bar says what the device did, and no
    // attempt raises a box, however many there are.
    Vanish(window);
    window.device.gone = false;
    window.device.failSetSettings = true;
    window.device.errorText = "the server set 0 bit/s instead of 9600";
    const std::size_t boxes = window.ui.boxes.size();
    window.session.PortsChanged();
    for (int i = 0; i < 3; ++i) {
        window.clock.Advance(Reconnect::kWaitingMs);
        window.session.ReconnectTick();
    }
    EXPECT_EQ(window.ui.boxes.size(), boxes);
    EXPECT_EQ(window.ui.messages.back(),
              "The serial device /dev/ttyUSB1 (COM4) could not be opened: the server set 0 bit/s "
              "instead of 9600. The window binds it when it can.");
    // Bound, but the window's rate is refused: said on the status bar as well.
    window.device.failSetSettings = false;
    window.device.refusedRate = 19200;
    window.device.errorText = "the server set 1 bit/s instead of 19200";
    window.session.OnNewBaudRate(19200);  // not bound: kept for the next bind
    std::optional<test::SimulatedBus> bus;
    bus.emplace(window.device, window.clock, std::vector<std::string>{"00"});
    window.clock.Advance(Reconnect::kWaitingMs);
    window.session.ReconnectTick();
    EXPECT_EQ(window.session.Port().status, PortStatus::Bound);
    EXPECT_EQ(window.ui.boxes.size(), boxes);
    EXPECT_EQ(window.ui.messages.back(),
              "/dev/ttyUSB1 (COM4): Serial SetCommState failed. The server set 1 bit/s instead "
              "of 19200.");

    // Chosen by the operator, the same refusal is a box that says why.
    window.session.OnResetComPort();
    EXPECT_EQ(window.ui.boxes.back(),
              "Serial SetCommState failed.\nThe server set 1 bit/s instead of 19200.");
}

// Off, a vanished device stays away until the operator binds a port, as it always did.
TEST(Reconnect, TheOptionIsStoredAndOffMeansNoReconnect) {
    Machine machine;
    machine.settings.SetInt("Options", "Reconnect", 0);
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    EXPECT_FALSE(window.session.ReconnectAutomatically());
    Vanish(window);
    Return(window);
    EXPECT_EQ(window.ui.title, "Terminal - Select COM Port!");
    EXPECT_EQ(window.ui.messages.size(), 1u);

    window.session.OnReconnect();
    EXPECT_EQ(machine.settings.GetInt("Options", "Reconnect", -1), 1);
    window.session.PortsChanged();
    EXPECT_EQ(window.ui.title, "Terminal - COM3") << "turned on while it was away";
    window.session.OnReconnect();
    EXPECT_EQ(machine.settings.GetInt("Options", "Reconnect", -1), 0);
}

// A window wants the port it was given, whatever happened first: it binds it whenever it is
// there and free, and its port state says where it stands meanwhile.
TEST(PortState, AWantedPortIsBoundWheneverItAppears) {
    struct Case {
        const char* name;
        std::function<void(Machine&, Window&)> before;  // after the first show, adapter away
    };
    const Case cases[] = {
        {"started while the adapter was away", [](Machine&, Window&) {}},
        {"the port dialog was cancelled while it was away",
         [](Machine&, Window& w) { w.session.OnSerialPortInterface(); }},
        {"reconnect turned on after it came back",
         [](Machine& m, Window& w) {
             m.settings.SetInt("Options", "Reconnect", 0);
             m.ports.identities = {{4, kAdapterA}};
             w.session.PortsChanged();
             EXPECT_EQ(w.session.Port().status, PortStatus::Waiting) << "off: it waits";
             w.session.OnReconnect();  // on again: it is there already
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.settings.SetString("Ports", "Identity", kAdapterA);
        Window window(machine.settings, machine.ports);
        window.session.FirstShow();
        EXPECT_EQ(window.session.Port().status, PortStatus::Waiting);
        EXPECT_EQ(window.session.Identity(), kAdapterA);
        EXPECT_EQ(window.ui.messages.back(),
                  "There is no serial device /dev/ttyUSB0 (COM3) now. The window binds it when "
                  "it can.");
        EXPECT_EQ(window.ui.lines.back(), "COM3  away");
        c.before(machine, window);
        machine.ports.identities = {{4, kAdapterA}};  // it comes, under another number
        window.session.PortsChanged();
        EXPECT_EQ(window.session.Port().status, PortStatus::Bound);
        EXPECT_EQ(window.ui.title, "Terminal - COM4");
        EXPECT_EQ(window.ui.lines.back(), "COM4  9600 bit/s");
        window.session.Destroy();
    }
}

// What the operator chooses in the dialog: " None" lets the port go; a port that is not
// present is waited for; the rate offered is the one the line really runs at.
TEST(PortState, TheDialogsChoicesAndWhatTheWindowSays) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    std::optional<test::SimulatedBus> bus;
    bus.emplace(window.device, window.clock, std::vector<std::string>{"00:rate=refuse"});
    window.session.FirstShow();
    window.session.OnNewBaudRate(115200);
    EXPECT_EQ(window.ui.messages.back(),
              "The cards did not take 115200 bit/s; the line stays at 9600 bit/s.");
    EXPECT_EQ(window.session.BaudRate(), 9600);
    window.session.OnSerialPortInterface();
    EXPECT_EQ(window.ui.dialogSaw, std::make_pair(3, 9600)) << "the rate the line runs at";

    window.ui.dialogEnd = PortDialogEnd::NoPort;
    window.session.OnSerialPortInterface();
    EXPECT_EQ(window.session.Port().status, PortStatus::None);
    EXPECT_FALSE(PortsInUse::Held(3));
    EXPECT_EQ(window.ui.messages.back(), "The window has no port now.");
    EXPECT_EQ(window.ui.lines.back(), "No port");
    window.device.writes.clear();
    window.session.OnStatus();
    window.session.TypedCharacter('a');
    EXPECT_EQ(window.Sent(), "");
    EXPECT_EQ(window.ui.messages.back(), TerminalSession::kNoPort);
    window.session.PortsChanged();
    EXPECT_EQ(window.session.Port().status, PortStatus::None) << "nothing wanted";

    window.ui.dialogEnd = PortDialogEnd::Absent;
    window.ui.dialogPort = 7;
    window.ui.dialogName = "ttyUSB4 (COM7)";
    window.session.OnSerialPortInterface();
    EXPECT_EQ(window.session.Port().status, PortStatus::Waiting);
    EXPECT_EQ(window.ui.messages.back(),
              "There is no serial device COM7 now. The window binds it when it can.");
    machine.ports.entries[7] = {"ttyUSB4 (COM7)", "/dev/ttyUSB4"};
    window.session.PortsChanged();
    EXPECT_EQ(window.ui.title, "Terminal - COM7");
    EXPECT_EQ(window.ui.messages.back(),
              "Reconnected to /dev/ttyUSB4 (COM7); the cards answer at 9600 bit/s.");
    window.session.Destroy();
}

// While the port dialog has the link, nothing else opens it: not a device event, not the timer.
TEST(PortState, NothingBindsWhileTheDialogHasTheLink) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    Vanish(window);
    window.device.gone = false;
    std::size_t opened = 0;
    window.ui.inDialog = [&] {
        opened = window.device.openedPaths.size();
        window.session.PortsChanged();
        window.session.ReconnectTick();
        EXPECT_EQ(window.device.openedPaths.size(), opened);
    };
    window.session.OnSerialPortInterface();
    EXPECT_NE(opened, 0u);
    EXPECT_EQ(window.session.Port().status, PortStatus::Bound) << "cancelled: it looks again";
    window.session.Destroy();
}

// A failure stays on the status bar only while it is true: binding by hand clears it.
TEST(PortState, AnOldFailureGoesWhenThePortIsBound) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.device.openResult = SerialError::Busy;
    window.session.FirstShow();
    EXPECT_EQ(window.session.Port().status, PortStatus::Refused);
    EXPECT_NE(window.ui.messages.back().find("in use by another program"), std::string::npos);
    EXPECT_EQ(window.ui.reconnectTimers.back(), Reconnect::kWaitingMs) << "tried again slowly";
    window.device.openResult = SerialError::None;
    ASSERT_TRUE(window.session.BindPort(4, "ttyUSB1 (COM4)"));
    EXPECT_EQ(window.ui.messages.back(), "");
    window.session.OnNewBaudRate(9600);
    EXPECT_EQ(window.ui.messages.back(), "");
    window.session.Destroy();
}

// Reconnect Automatically is one setting: what one window turns off, every window sees.
TEST(PortState, ReconnectIsOneSettingForEveryWindow) {
    Machine machine;
    Window first(machine.settings, machine.ports);
    Window second(machine.settings, machine.ports);
    first.session.FirstShow();
    second.session.FirstShow();
    second.session.OnReconnect();
    EXPECT_FALSE(first.session.ReconnectAutomatically());
    Vanish(first);
    Return(first);
    EXPECT_EQ(first.session.Port().status, PortStatus::Waiting);
    second.session.OnReconnect();
    first.session.PortsChanged();
    EXPECT_EQ(first.session.Port().status, PortStatus::Bound);
}

// While an operation holds the program, no window reads its line or binds its port; each
// looks again once it is over.
TEST(OperationGate, WindowsKeepStillWhileAnOperationRuns) {
    using G = OperationGate;
    struct Rule {
        G::Target target;
        G::Input input;
        G::Verdict verdict;
    };
    const Rule rules[] = {
        {G::Target::Progress, G::Input::Pointer, G::Verdict::Pass},
        {G::Target::Progress, G::Input::Key, G::Verdict::Pass},
        {G::Target::Box, G::Input::Key, G::Verdict::Pass},
        {G::Target::Box, G::Input::Pointer, G::Verdict::Pass},
        {G::Target::Box, G::Input::Close, G::Verdict::Pass},
        {G::Target::Terminal, G::Input::Key, G::Verdict::Hold},
        {G::Target::Terminal, G::Input::Pointer, G::Verdict::Drop},
        {G::Target::Window, G::Input::Key, G::Verdict::Pass},
        {G::Target::Window, G::Input::Close, G::Verdict::Drop},
        {G::Target::Other, G::Input::Pointer, G::Verdict::Drop},
        {G::Target::Other, G::Input::Close, G::Verdict::Drop},
    };
    EXPECT_EQ(G::Admit(G::Target::Other, G::Input::Close), G::Verdict::Pass) << "no operation";
    Machine machine;
    Window window(machine.settings, machine.ports);
    window.session.FirstShow();
    Vanish(window);
    {
        const OperationHold hold;
        for (const Rule& rule : rules) {
            EXPECT_EQ(G::Admit(rule.target, rule.input), rule.verdict)
                << static_cast<int>(rule.target) << "/" << static_cast<int>(rule.input);
        }
        window.device.gone = false;
        window.session.PortsChanged();
        EXPECT_EQ(window.session.Port().status, PortStatus::Waiting);
        EXPECT_EQ(window.ui.reconnectTimers.back(), Reconnect::kRetryMs) << "looks again soon";
        window.session.ReconnectTick();
        EXPECT_EQ(window.session.Port().status, PortStatus::Waiting);
    }
    EXPECT_FALSE(G::Active());
    window.session.ReconnectTick();
    EXPECT_EQ(window.session.Port().status, PortStatus::Bound);
    {
        const OperationHold hold;
        window.device.Queue("held");
        EXPECT_FALSE(window.session.Poll()) << "the operation reads the line itself";
    }
    EXPECT_TRUE(window.session.Poll());
    window.session.Destroy();
}

// The capture is the whole record of the line: what the cards send while the window binds
// its returning adapter (read by the link's own exchanges) is in it too.
TEST(Reconnect, TheCaptureKeepsWhatArrivesDuringTheExchanges) {
    Machine machine;
    Window window(machine.settings, machine.ports);
    const std::string path = CaptureInto(window, "exchange");
    window.device.Queue("before|");
    window.session.Poll();
    Vanish(window);
    window.device.gone = false;
    window.device.Queue("during|");  // a talker's line, there when the port opens
    window.session.PortsChanged();
    ASSERT_EQ(window.session.Port().status, PortStatus::Bound);
    window.device.Queue("after");
    window.session.Poll();
    window.session.OnCaptureToFile();
    EXPECT_EQ(Contents(path), "before|during|after");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace wexley
