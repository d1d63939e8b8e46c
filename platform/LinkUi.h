// What the card link needs from the user interface around it. The GUI implements it with
// Qt; tests record every call.
#pragma once

#include <memory>
#include <string>

namespace wexley {

// The progress window of a long operation: a message, a bar and perhaps Cancel.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;  // closes the window
    // Moves the bar, 0 to 100 per cent.
    virtual void SetPosition(double percent) = 0;
    // Lets the window take its pending input (so Cancel can be pressed) and repaint.
    virtual void Pump() = 0;
    // Cancel has been pressed.
    virtual bool Cancelled() const = 0;
};

class LinkUi {
public:
    virtual ~LinkUi() = default;
    // A modal message box with an OK button and exactly this text.
    virtual void MessageBox(const std::string& text) = 0;
    // A diagnostic line for developers; never shown on the terminal.
    virtual void Trace(const std::string& line) = 0;

    // The busy pointer, on or off.
    virtual void WaitCursor(bool on) { (void)on; }
    // Opens a progress window; null when none can be shown (the operation goes on without).
    virtual std::unique_ptr<ProgressWindow> CreateProgress(const std::string& message,
                                                           bool cancelable) {
        (void)message;
        (void)cancelable;
        return nullptr;
    }
    // Repaints the terminal screen at once.
    virtual void RepaintTerminal() {}
};

// Port list look-ups the link relies on (the list itself lives with the port selection).
class PortLookup {
public:
    virtual ~PortLookup() = default;
    // COM number under which a port with this friendly name is listed (the last such entry,
    // stale ones included); `port` when the name is empty or not listed.
    virtual int PortFromFriendlyName(const std::string& name, int port) = 0;
    // The device path of a COM number; empty when the number is not known.
    virtual std::string DevicePath(int port) = 0;
    // The adapter a port stands for: a USB adapter's /dev/serial/by-id path, else the device
    // path; what a window remembers so that it finds the adapter again under another number.
    virtual std::string IdentityOf(int port) { return DevicePath(port); }
    // The COM number of the present port with this identity (`port` itself when that is one
    // of several that have it). When none has it: `port`, unless another device has that
    // number now, then -1; a window never binds a device by a number that is not its own.
    virtual int PortFromIdentity(const std::string& identity, int port) {
        (void)identity;
        return port;
    }
};

}  // namespace wexley
