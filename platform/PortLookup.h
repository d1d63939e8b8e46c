// What the card link and a terminal session need to know of the port list: COM numbers,
// friendly names, device paths and the identities that recognise an adapter again. The list
// itself lives with the port selection (core/ports).
#pragma once

#include <string>

namespace wexley {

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
