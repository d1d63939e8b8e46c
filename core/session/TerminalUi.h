// What a terminal session needs from its window.
#pragma once

#include <string>

#include "LinkUi.h"
#include "ScreenEmulation.h"
#include "SessionLog.h"

namespace wexley {

class AMiniTessel;

// How the Serial Port Interface dialog ended.
enum class PortDialogEnd {
    Cancelled,  // nothing chosen: the values are as they came
    Opened,     // OK on a present port, which the dialog has opened
    NoPort,     // OK on " None": the window lets its port go
    Absent,     // OK on a port marked not present: the window waits for it
};

class TerminalUi : public ScreenHooks, public LinkUi {
public:
    virtual void SetTitle(const std::string& title) = 0;
    // The main window's status bar message.
    virtual void SetMessageText(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The save dialog for a capture file; empty when the operator cancels. It asks nothing
    // about an existing file: the session does, naming the file that would be replaced.
    virtual std::string AskCaptureFile(const std::string& proposal) = 0;
    // The open dialog for a card file to send; empty when the operator cancels.
    virtual std::string AskSendFile(const std::string& proposal) = 0;
    virtual void SetConfigureLabel(const std::string& label) = 0;
    virtual void SetStatusEnabled(bool enabled) = 0;
    // The retry timer: the session's Poll() every periodMs until StopPoll. Starting it leaves
    // any WaitReadable as it is; stopping it also ends any WaitReadable.
    virtual void StartPoll(int periodMs) = 0;
    virtual void StopPoll() = 0;
    // Call the session's Readable() once `handle` polls readable (bytes, or a hang-up); the
    // wait ends when it fires.
    virtual void WaitReadable(int handle) = 0;
    // Call the session's FlushCapture() once, `ms` from now.
    virtual void StartFlushTimer(int ms) = 0;
    // Call the session's ReconnectTick() once, `ms` from now; a later start replaces an
    // earlier one. Only a window that lost its device runs it.
    virtual void StartReconnectTimer(int ms) = 0;
    virtual void StopReconnectTimer() = 0;
    virtual void HideCommandDialog() {}
    // A long operation (card search, download) holds the line until EndOperation: the window
    // holds back its input meanwhile and shows the operation's progress windows.
    virtual void BeginOperation() {}
    virtual void EndOperation() {}
    // Runs the Serial Port Interface dialog on `link`; it may change the three values (and
    // leave the chosen port open).
    virtual PortDialogEnd RunPortDialog(AMiniTessel& link, int& port, std::string& name,
                                        int& rate) {
        (void)link;
        (void)port;
        (void)name;
        (void)rate;
        return PortDialogEnd::Cancelled;
    }
    // File > Session Log...: the log's folder, file name and rotation; false when cancelled.
    virtual bool AskSessionLog(SessionLogSettings& settings) {
        (void)settings;
        return false;
    }
    // A write to the capture file failed: capturing has stopped and the file is closed with
    // what it holds. Called once per failure; `reason` is the system's own text.
    virtual void CaptureFailed(const std::string& reason) { (void)reason; }
    // The window's port and line rate, for the status bar while the window is active.
    virtual void SetLineText(const std::string& text) { (void)text; }
};

}  // namespace wexley
