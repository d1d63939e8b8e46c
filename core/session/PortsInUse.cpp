#include "PortsInUse.h"

#include <set>

namespace wexley {

namespace {

// Every number a window holds, however high: the Linux kinds and mapped devices go up to
// several hundred.
std::set<int>& HeldPorts() {
    static std::set<int> ports;
    return ports;
}

}  // namespace

bool PortsInUse::Held(int port) {
    return port >= 0 && HeldPorts().count(port) != 0;
}

void PortsInUse::Hold(int port) {
    if (port >= 0) {
        HeldPorts().insert(port);
    }
}

void PortsInUse::Release(int port) {
    HeldPorts().erase(port);
}

}  // namespace wexley
