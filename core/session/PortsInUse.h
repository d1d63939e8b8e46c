// Which COM numbers the windows of this process hold.
#pragma once

namespace wexley {

class PortsInUse {
public:
    static bool Held(int port);
    static void Hold(int port);
    static void Release(int port);
};

}  // namespace wexley
