// The machine's serial ports on Linux: real devices from sysfs, plus the user's device map.
//
// COM numbers: ttyS<k> is COM<k+1>, ttyUSB<k> COM<k+33>, ttyACM<k> COM<k+65> for k below
// 32; later ones of those families and any other kind (ttyAMA, ttymxc, rfcomm, ...) take the
// free numbers from COM97 up, by family and number, then by name. The device map ("Devices"
// in the settings: COM<n>=<path>) adds a port or replaces the one with that number; its
// numbers are never given to another port. A map path that leads to a tty of the scan (a
// by-id link) lists that port once, under the map's number, and takes no number from 97 up;
// two map paths to one node list it under the lower number.
//
// Descriptions: a USB adapter's maker, model and serial number ("FTDI FT232R USB UART
// A1234"), so it is found again under another tty; its friendly name adds the tty and COM
// number. A port on the board: "<driver> <tty>", with the COM number in its friendly name.
//
// Identities: the udev link in <dev>/serial/by-id that leads to the tty (maker, model and
// serial number again, as a path). Adapters alike in all three (no serial numbers) would
// share it, so they are known by their by-path link (the USB socket) instead; any other port,
// and every device map entry, by its device path.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PortSource.h"

namespace wexley {

class LinuxPortSource final : public PortSource {
public:
    struct Roots {
        std::string sys = "/sys";
        std::string dev = "/dev";
        std::string proc = "/proc";
        std::vector<std::string> lockDirs{"/run/lock", "/var/lock"};
    };

    LinuxPortSource() = default;
    explicit LinuxPortSource(Roots roots) : m_roots(std::move(roots)) {}

    // COM number -> device path, from the settings.
    void SetDeviceMap(std::map<int, std::string> map) { m_deviceMap = std::move(map); }
    const std::map<int, std::string>& DeviceMap() const { return m_deviceMap; }
    // Replaces uname, for tests.
    void SetVersionReader(std::function<bool(int&, long&)> reader) {
        m_versionReader = std::move(reader);
    }

    bool MajorVersion(int& major, long& error) override;
    std::vector<PortRecord> Enumerate() override;

    // Busy without opening (opening a tty raises DTR and RTS, which resets many boards):
    // the device is busy when any process holds a lock on it (/proc/locks: flock and POSIX
    // locks, as this program and other terminals take), when a UUCP lock file LCK..<tty>
    // in the lock folders names a live process, or when any process has it open
    // (/proc/<pid>/fd). Processes whose /proc entries cannot be read are not seen.
    bool IsBusy(const std::string& devicePath) override;
    // Looks through /proc once for all of them.
    std::vector<bool> AreBusy(const std::vector<std::string>& devicePaths) override;

    // The fixed COM number of a tty name under the rules above; 0 for a tty that takes a
    // number from 97 up.
    static int ComNumberOf(const std::string& ttyName);

private:
    bool IsBusy(const std::string& devicePath, const std::set<std::string>* openFiles);
    std::set<std::string> MappedNodes() const;
    std::set<std::string> OpenFiles() const;
    struct Naming {
        std::string description;
        std::string named;  // the friendly name before its " (COM<n>)"
    };
    Naming Describe(const std::string& ttyName) const;
    // The node each link of <dev>/serial/<kind> leads to -> the link.
    std::map<std::string, std::string> StableLinks(const char* kind) const;
    bool HasHardware(const std::string& ttyName) const;

    Roots m_roots;
    std::map<int, std::string> m_deviceMap;
    std::function<bool(int&, long&)> m_versionReader;
};

}  // namespace wexley
