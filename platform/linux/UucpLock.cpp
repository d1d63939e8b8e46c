/*
 * Resolves a device path to its tty name, then reads the lock file of that name in each folder
 * until one gives a process id that has an entry under the proc folder.
 */
#include "UucpLock.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace wexley {

namespace fs = std::filesystem;

bool HeldByUucpLock(const std::string& devicePath, const UucpLockPlaces& places) {
    std::error_code ec;
    const fs::path real = fs::canonical(devicePath, ec);
    const std::string ttyName = (ec ? fs::path(devicePath) : real).filename().string();
    if (ttyName.empty()) {
        return false;
    }
    for (const std::string& dir : places.dirs) {
        // HDB format: the process id as text, padded with blanks ("      4242\n").
        std::ifstream file(fs::path(dir) / ("LCK.." + ttyName));
        std::string text;
        std::getline(file, text);
        // A missing or empty lock file leaves the text empty, and atol makes 0 of it, which the
        // test below passes over.
        const long pid = std::atol(text.c_str());
        std::error_code live;
        if (pid > 0 && fs::exists(fs::path(places.proc) / std::to_string(pid), live)) {
            return true;
        }
    }
    return false;
}

}  // namespace wexley
