// The port source of this machine behind the program-wide port list.
#pragma once

#include <map>
#include <string>

#include "LinuxPortSource.h"
#include "SerialSupport.h"

namespace wexley {

// The source g_serialSupport reads; the program gives it the device map from its settings.
LinuxPortSource& SystemPortSource();

// Builds a port list for the first time: the device map first, then one scan that leaves
// who holds each port to the next refresh. False with
// the refresh's error text when the system version cannot be read.
bool LoadPorts(LinuxPortSource& source, SerialSupport& list, std::map<int, std::string> deviceMap,
               std::string* error);
// The same for the program's own list, once its settings are read.
bool LoadSystemPorts(std::map<int, std::string> deviceMap, std::string* error);

}  // namespace wexley
