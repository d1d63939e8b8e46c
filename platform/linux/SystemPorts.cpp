#include "platform/linux/SystemPorts.h"

#include "ports/SerialSupport.h"

namespace wexley {

// Both in this one file, so the source is built before the list that refreshes from it
// during static initialisation.
namespace {
LinuxPortSource g_systemPortSource;
}

SerialSupport g_serialSupport(&g_systemPortSource);

LinuxPortSource& SystemPortSource() {
    return g_systemPortSource;
}

}  // namespace wexley
