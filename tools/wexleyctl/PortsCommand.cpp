/*
 * Prints the serial ports as a tab-separated table. ListPorts picks the system folders, gives the
 * port source the device map from the settings file, refreshes a list that starts empty, and
 * writes one line per entry with its texts passed through Field.
 */
#include "PortsCommand.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "DeviceMapFile.h"
#include "LinuxPortSource.h"
#include "SerialSupport.h"

namespace wexley {

namespace {

// One field of a line: nothing in it may split the line or the fields.
std::string Field(const std::string& text) {
    if (text.empty()) {
        return "-";
    }
    std::string field;
    for (const char c : text) {
        // Doubling the backslash keeps a real tab (\t) distinct from a backslash followed by t
        // (\\t).
        field += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    }
    return field;
}

// One refresh from an empty list: nothing in it can be stale.
const char* StateOf(const MSerInfo& entry) {
    return entry.bBusy ? "busy" : "present";
}

}  // namespace

int ListPorts(std::FILE* out) {
    LinuxPortSource::Roots roots;
    if (const char* root = std::getenv("WEXLEYCTL_ROOT"); root != nullptr && root[0] != '\0') {
        const std::string base(root);
        // Only these folders move; the settings file is still found through XDG_CONFIG_HOME or
        // HOME.
        roots = {base + "/sys", base + "/dev", base + "/proc", {base + "/lock"}};
    }
    LinuxPortSource source(roots);
    // A file that cannot be opened yields no lines, hence an empty map.
    std::ifstream settings(SettingsFilePath());
    source.SetDeviceMap(ReadDeviceMap(settings));
    SerialSupport list(&source, SerialSupport::Start::Empty);
    std::string error;
    if (!list.Refresh(&error)) {
        std::fprintf(stderr, "wexleyctl: %s\n", error.c_str());
        return 1;
    }
    // Written after the refresh, so a failed one leaves out without even a header.
    std::fputs("port\tdevice\tstable\tidentity\tstate\n", out);
    for (int i = 0; i < list.Count(); ++i) {
        const MSerInfo& entry = list.At(i);
        std::fprintf(out, "%s\t%s\t%s\t%s\t%s\n", Field(entry.strPortName).c_str(),
                     Field(entry.strDevice).c_str(), Field(entry.strStablePath).c_str(),
                     Field(entry.strIdentity).c_str(), StateOf(entry));
    }
    return 0;
}

}  // namespace wexley
