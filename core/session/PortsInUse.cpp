#include "PortsInUse.h"

#include <array>
#include <cstddef>
#include <set>

namespace wexley {

namespace {

// One flag per COM number 0..127, as the port table always had; higher numbers (the Linux
// kinds and mapped devices go up to several hundred) are held in a set.
std::array<int, 128> g_portInUse{};
std::set<int>& HighPortsInUse() {
    static std::set<int> ports;
    return ports;
}

}  // namespace

bool PortsInUse::Held(int port) {
    if (port < 0) {
        return false;
    }
    return port < 128 ? g_portInUse[static_cast<std::size_t>(port)] != 0
                      : HighPortsInUse().count(port) != 0;
}

void PortsInUse::Hold(int port) {
    if (port >= 0 && port < 128) {
        g_portInUse[static_cast<std::size_t>(port)] = 1;
    } else if (port >= 128) {
        HighPortsInUse().insert(port);
    }
}

void PortsInUse::Release(int port) {
    if (port >= 0 && port < 128) {
        g_portInUse[static_cast<std::size_t>(port)] = 0;
    } else if (port >= 128) {
        HighPortsInUse().erase(port);
    }
}

}  // namespace wexley
