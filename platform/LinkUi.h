// What the card link needs from the user interface around it. The GUI implements it with
// Qt; tests record every call.
#pragma once

#include <string>

namespace wexley {

class LinkUi {
public:
    virtual ~LinkUi() = default;
    // A modal message box with an OK button and exactly this text.
    virtual void MessageBox(const std::string& text) = 0;
    // A diagnostic line for developers; never shown on the terminal.
    virtual void Trace(const std::string& line) = 0;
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
};

}  // namespace wexley
