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

}  // namespace wexley
