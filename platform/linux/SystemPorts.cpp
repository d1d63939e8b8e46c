#include "SystemPorts.h"

#include <utility>

namespace wexley {

// Both in this one file, so the source is built before the list that points at it. The
// list reads nothing during static initialisation: the device map is not known yet, and
// the program would scan twice.
namespace {
LinuxPortSource g_systemPortSource;
}

SerialSupport g_serialSupport(&g_systemPortSource, SerialSupport::Start::Empty);

LinuxPortSource& SystemPortSource() {
    return g_systemPortSource;
}

bool LoadPorts(LinuxPortSource& source, SerialSupport& list, std::map<int, std::string> deviceMap,
               std::string* error) {
    source.SetDeviceMap(std::move(deviceMap));
    // Busy marks are read only by the port chooser and after a port change, each after a
    // refresh of its own; looking now would only slow the start.
    return list.Refresh(error, SerialSupport::Holders::Later);
}

bool LoadSystemPorts(std::map<int, std::string> deviceMap, std::string* error) {
    return LoadPorts(g_systemPortSource, g_serialSupport, std::move(deviceMap), error);
}

}  // namespace wexley
