// The settings' device map ("Devices": COM<n>=<path>) as the operator edits it while the
// program runs: which entries now stand for the same device at another path.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace wexley {

// COM number -> device path (or rfc2217:// address).
using DeviceMap = std::map<int, std::string>;

// An entry of the map whose path the operator changed.
struct MovedEntry {
    int number = 0;
    std::string from;
    std::string to;
    bool operator==(const MovedEntry&) const = default;
};

// The numbers that `after` maps to another path than `before` did, where the old path is
// mapped under no number any more: the device moved (a ser2net server to another port), so
// whoever wanted the old path wants the new one. An old path still mapped under another
// number is the same device renumbered; it is found there by its identity.
std::vector<MovedEntry> MovedEntries(const DeviceMap& before, const DeviceMap& after);

}  // namespace wexley
