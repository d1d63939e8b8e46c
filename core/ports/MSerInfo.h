// One serial port of the program-wide port list.
#pragma once

#include <string>

namespace wexley {

struct MSerInfo {
    int nIndex = 0;               // position in the list; never changes
    int nPort = 0;                // COM number read from the port name ("COM12" gives 12)
    std::string strDevice;        // the device path to open
    std::string strStablePath;    // the by-id (else by-path) link naming the device; may be empty
    std::string strIdentity;      // what a window remembers: by-id path, else the device path
    std::string strPortName;      // "COM<n>"
    std::string strFriendlyName;  // shown in the port list; a window stores it as its port name
    std::string strDescription;   // the friendly name without its " (COM<n>)"
    bool bStale = false;          // the latest refresh did not find the port
    bool bBusy = false;           // the latest refresh found another holder of the port
};

}  // namespace wexley
