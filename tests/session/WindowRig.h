// A terminal window without the window: its session over a fake device and a recording UI
// on a virtual clock, and the machine's settings and ports.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FakeSerialDevice.h"
#include "MemorySettings.h"
#include "RecordingLinkUi.h"
#include "TerminalSession.h"
#include "VirtualClock.h"

namespace wexley {

using test::FakeSerialDevice;
using test::MemorySettings;

// Notifications land in lists in call order or in counters, while each question is answered at
// once from a field the test has set beforehand. No prompt waits for a person. The question is
// stored before the answer is returned, so a test can check both what was asked and what the
// session did with the reply.
class RecordingTerminalUi : public TerminalUi {
public:
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void Trace(const std::string&) override {}
    void Beep() override { ++beeps; }
    void FocusScreen() override { ++focus; }
    void CaptureFailed(const std::string& reason) override { captureFailures.push_back(reason); }
    void SetTitle(const std::string& t) override { title = t; }
    void SetMessageText(const std::string& t) override { messages.push_back(t); }
    bool AskYesNo(const std::string& q) override {
        questions.push_back(q);
        return answerYes;
    }
    std::string AskCaptureFile(const std::string& proposal) override {
        proposals.push_back(proposal);
        return capturePath;
    }
    void SetConfigureLabel(const std::string& l) override { labels.push_back(l); }
    void SetStatusEnabled(bool e) override { statusEnabled.push_back(e); }
    void StartPoll(int ms) override { polls.push_back(ms); }
    // A stop goes into the same list as the starts, as 0, so their order can be checked:
    // StartPoll(50) followed by StopPoll() leaves {50, 0}.
    void StopPoll() override { polls.push_back(0); }
    void WaitReadable(int handle) override { waits.push_back(handle); }
    void StartFlushTimer(int ms) override { flushTimers.push_back(ms); }
    void StartReconnectTimer(int ms) override { reconnectTimers.push_back(ms); }
    void StopReconnectTimer() override { reconnectTimers.push_back(0); }
    void HideCommandDialog() override { ++hides; }
    std::string AskSendFile(const std::string& proposal) override {
        proposals.push_back(proposal);
        return sendPath;
    }
    void BeginOperation() override { operations.push_back(true); }
    // The false is stored before the hook runs, so code in onEndOperation already sees the
    // operation as closed.
    void EndOperation() override {
        operations.push_back(false);
        if (onEndOperation) {
            onEndOperation();
        }
    }
    void RepaintTerminal() override { ++repaints; }
    // Plays the dialog from the dialog fields. With Cancelled and dialogPort 0 the caller's port,
    // name and rate stay untouched. In the other cases all three are overwritten, even if the test
    // set only one of them, so dialogName and dialogRate must fit dialogPort.
    PortDialogEnd RunPortDialog(AMiniTessel&, int& port, std::string& name, int& rate) override {
        dialogSaw = {port, rate};
        // Runs while the dialog counts as open: the incoming values are already saved, and the
        // result fields are read only afterwards, so the hook may still change them.
        if (inDialog) {
            inDialog();
        }
        if (dialogEnd == PortDialogEnd::Cancelled && dialogPort == 0) {
            return dialogEnd;  // the same values come back
        }
        port = dialogPort;
        name = dialogName;
        rate = dialogRate;
        // A port chosen while dialogEnd keeps its default means Opened. Setting dialogPort = 4 is
        // enough for a test; dialogEnd needs setting only for another ending.
        return dialogPort != 0 && dialogEnd == PortDialogEnd::Cancelled ? PortDialogEnd::Opened
                                                                        : dialogEnd;
    }
    void SetLineText(const std::string& text) override { lines.push_back(text); }
    // An empty logFolder leaves the settings as they came. Otherwise just the folder and the name
    // template are replaced.
    bool AskSessionLog(SessionLogSettings& settings) override {
        if (logFolder.empty()) {
            return false;
        }
        settings.folder = logFolder;
        settings.nameTemplate = "%p.log";
        return true;
    }
    std::string logFolder;  // where File > Session Log... puts the log; empty: cancelled
    std::function<void()> onEndOperation;
    PortDialogEnd dialogEnd = PortDialogEnd::Cancelled;
    std::function<void()> inDialog;
    std::pair<int, int> dialogSaw{0, 0};
    int dialogPort = 0;
    int dialogRate = 9600;
    std::string dialogName;

    std::vector<std::string> boxes, messages, questions, proposals, labels, captureFailures, lines;
    std::vector<bool> statusEnabled, operations;
    std::vector<int> polls, waits, flushTimers, reconnectTimers;
    std::string title, capturePath, sendPath;
    bool answerYes = true;
    int beeps = 0, focus = 0, hides = 0, repaints = 0;
};

// A card file in the temporary folder, gone with the test.
struct CardFile {
    // The process id in the name keeps test programs running side by side apart; two cards of one
    // name in one process would share a file. The stream is a temporary, closed at the end of its
    // statement, so the bytes are in the file when the constructor returns.
    CardFile(const std::string& name, const std::string& bytes)
        : path((std::filesystem::temp_directory_path() /
                ("wexley-" + std::to_string(::getpid()) + "-" + name))
                   .string()) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~CardFile() { std::filesystem::remove(path); }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // file under the other.
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;
    std::string path;
};

// The session is built from the other three members, so it has to stay declared last: members are
// constructed in this order and destroyed in reverse.
struct Window {
    explicit Window(MemorySettings& settings, test::FixedPorts& ports)
        : session(ui, settings, device, clock, &ports) {}
    std::string Sent() const { return device.Written(); }
    // Ctrl with a key typed on the screen: a letter ('A'..'Z') or another key's text.
    void Ctrl(char key) {
        KeyFacts facts;
        // Only capitals count as letters. Ctrl('C') sends Letter with letter 'C'; Ctrl('[') sends
        // Other with letter 0, and so does a lower-case 'c'. The text is filled in either way.
        facts.code = key >= 'A' && key <= 'Z' ? KeyCode::Letter : KeyCode::Other;
        facts.letter = facts.code == KeyCode::Letter ? key : 0;
        facts.text = std::u16string(1, static_cast<char16_t>(key));
        facts.ctrl = true;
        facts.onScreen = true;
        session.KeyEvent(facts);
    }
    test::VirtualClock clock;
    FakeSerialDevice device{clock};
    RecordingTerminalUi ui;
    TerminalSession session;
};

// Window takes both members by reference, so windows built from one Machine share its settings and
// ports.
struct Machine {
    Machine() {
        ports.entries[3] = {"ttyUSB0 (COM3)", "/dev/ttyUSB0"};
        ports.entries[4] = {"ttyUSB1 (COM4)", "/dev/ttyUSB1"};
        // Number and name both point at entry 3, so the saved choice agrees with the port list; a
        // test of a mismatch has to change one of them.
        settings.SetInt("Ports", "COM", 3);
        settings.SetString("Ports", "Name", "ttyUSB0 (COM3)");
    }
    MemorySettings settings;
    test::FixedPorts ports;
};

}  // namespace wexley
