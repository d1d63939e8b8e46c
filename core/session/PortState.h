// What a terminal window's port is: none, bound, or wanted (a stored, chosen or lost port that
// is away, or there but refusing to open). A wanted port is bound whenever it is present and
// free; the reconnect decides when to look.
#pragma once

#include <string>

#include "SerialDevice.h"

namespace wexley {

enum class PortStatus {
    None,     // no port: the operator chooses one
    Bound,    // open and in use
    Waiting,  // wanted, but not present (or another window of ours has it)
    Refused,  // wanted and present, but it would not open; `reason` says why
};

struct PortState {
    PortStatus status = PortStatus::None;
    // The COM number: the bound port's, or the last one the wanted port was known under.
    int number = -1;
    // The friendly name it was chosen under (empty when chosen by number).
    std::string name;
    // The adapter: what finds it again under another number (see PortLookup::IdentityOf).
    std::string identity;
    SerialError reason = SerialError::None;

    bool Bound() const { return status == PortStatus::Bound; }
    bool Wanted() const { return status == PortStatus::Waiting || status == PortStatus::Refused; }
};

}  // namespace wexley
