// A terminal window's user interface for a session driven by a plain loop.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "TerminalUi.h"

namespace wexley::test {

// A window's side for a session that a loop of the caller's runs (no event loop): what it
// was told, and when its reconnect timer is due.
class LoopTerminalUi : public TerminalUi {
public:
    void MessageBox(const std::string& text) override { messages.push_back("box: " + text); }
    void Trace(const std::string&) override {}
    void Beep() override {}
    void FocusScreen() override {}
    void CaptureFailed(const std::string& reason) override { messages.push_back(reason); }
    void SetTitle(const std::string& text) override { title = text; }
    void SetMessageText(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string&) override { return true; }
    std::string AskCaptureFile(const std::string&) override { return capturePath; }
    std::string AskSendFile(const std::string&) override { return {}; }
    void SetConfigureLabel(const std::string&) override {}
    void SetStatusEnabled(bool) override {}
    // The loop below reads the line and flushes the capture itself.
    void StartPoll(int) override {}
    void StopPoll() override {}
    void WaitReadable(int) override {}
    void StartFlushTimer(int) override {}
    void StartReconnectTimer(int ms) override { reconnectDue = Now() + ms; }
    void StopReconnectTimer() override { reconnectDue = -1; }

    static long Now() {
        using namespace std::chrono;
        return static_cast<long>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    std::vector<std::string> messages;
    std::string title, capturePath;
    long reconnectDue = -1;
};

}  // namespace wexley::test
