// Where the port list comes from: the machine's serial devices, as records.
#pragma once

#include <string>
#include <vector>

namespace wexley {

struct PortRecord {
    std::string portName;      // "COM<n>"
    std::string friendlyName;  // may be empty: the list falls back to the port name
    std::string description;   // may be empty: the list derives it from the friendly name
    std::string devicePath;
    std::string stablePath;  // /dev/serial/by-id/... (else by-path/...) naming it; may be empty
    std::string identity;    // the by-id path of a USB adapter, else the device path
};

class PortSource {
public:
    virtual ~PortSource() = default;
    // The system's major version; false with an error code when it cannot be read.
    virtual bool MajorVersion(int& major, long& error) = 0;
    // The ports present now, in a stable order.
    virtual std::vector<PortRecord> Enumerate() = 0;
    // Whether someone else holds the device now. Must not open it.
    virtual bool IsBusy(const std::string& devicePath) = 0;
    // The same for several devices at once (a source may share work between them).
    virtual std::vector<bool> AreBusy(const std::vector<std::string>& devicePaths) {
        std::vector<bool> busy;
        for (const std::string& path : devicePaths) {
            busy.push_back(IsBusy(path));
        }
        return busy;
    }
};

// The combo box the list is shown in: the GUI's sorted combo box, or a test's fake.
class PortCombo {
public:
    virtual ~PortCombo() = default;
    virtual void ResetContent() = 0;
    // Adds an item; returns the index at which it landed (a sorted box may insert it).
    virtual int AddString(const std::string& text) = 0;
    virtual void SetItemData(int index, unsigned data) = 0;
    virtual void SetCurSel(int index) = 0;
};

}  // namespace wexley
