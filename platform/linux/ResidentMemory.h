// This process's resident memory, for measurements.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace wexley {

// VmRSS in kilobytes, or -1 when /proc does not tell.
inline long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

}  // namespace wexley
