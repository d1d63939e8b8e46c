// Tells when the machine's serial ports may have changed, so the port list can follow
// adapters that come and go without a timer that looks for them.
#pragma once

namespace wexley {

class PortWatch {
public:
    virtual ~PortWatch() = default;
    // Readable while events wait; -1 when nothing can be watched (the list is then not live).
    virtual int Descriptor() const = 0;
    // Takes every waiting event without blocking; true when serial ports may have changed:
    // come, gone, or given another owner, group or mode (a node that refused an open may
    // open now).
    virtual bool TakeEvents() = 0;
};

}  // namespace wexley
