// UUCP lock files: "LCK..<tty name>" in a lock folder, holding the process id of the
// program that has the port (as minicom, cu and ModemManager-era tools write them).
#pragma once

#include <string>
#include <vector>

namespace wexley {

struct UucpLockPlaces {
    std::vector<std::string> dirs{"/run/lock", "/var/lock"};
    std::string proc = "/proc";  // a live process has its folder here
};

// Whether a lock file for the device (its real tty, symlinks followed) names a live
// process. A lock left by a process that has ended holds nothing.
bool HeldByUucpLock(const std::string& devicePath, const UucpLockPlaces& places);

}  // namespace wexley
