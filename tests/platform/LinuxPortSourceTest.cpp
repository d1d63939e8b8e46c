/*
 * Checks how serial ports on Linux are found, numbered, named, recognised again and tested for
 * being in use. Most tests build a FakeMachine, a small tree of sysfs, /dev and /proc entries, and
 * point a LinuxPortSource at it; a few use the real machine. A device map, given through
 * SetDeviceMap or LoadPorts, takes effect at the next scan and wins over the scan's own numbers.
 * SerialSupport sits on top of the source and turns stored names and identities back into port
 * numbers. It works from its last scan, so a test that changes the tree calls Refresh before
 * asking again.
 */
#include "LinuxPortSource.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PosixSerialDevice.h"
#include "Pty.h"
#include "SerialSupport.h"
#include "SystemPorts.h"

namespace wexley {
namespace {

namespace fs = std::filesystem;

// A sysfs, /dev and /proc of our own in a temporary folder.
class FakeMachine {
public:
    // The folder name holds only the process id, so two machines alive at once would share one
    // tree, and building the second would wipe the first. Tests that loop therefore let each
    // machine go out of scope before the next. Of the ports made here four are listed: ttyS0,
    // ttyUSB0, ttyACM0 and ttyAMA0.
    FakeMachine() {
        root = fs::temp_directory_path() / ("wexley-machine-" + std::to_string(::getpid()));
        fs::remove_all(root);
        Tty("ttyS0", "devices/platform/serial8250/tty/ttyS0", "4");
        Tty("ttyS1", "devices/platform/serial8250/tty/ttyS1", "0");  // no UART behind it
        Write("devices/platform/serial8250/driver-name", "");
        // Has to follow the Tty calls: they create the device folder in which the driver link is
        // placed.
        Driver("devices/platform/serial8250", "serial8250");
        Tty("ttyUSB0", "devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0", "");
        // The product name belongs to the USB device folder 1-1, two levels above the folder
        // ttyUSB0's device link leads to. For ttyACM0 below it is only one level up, so the two
        // ports cover both depths.
        Write("sys/devices/pci0000:00/usb1/1-1/product", "FT232R USB UART\n");
        Tty("ttyACM0", "devices/pci0000:00/usb1/1-2/1-2:1.0/tty/ttyACM0", "");
        Write("sys/devices/pci0000:00/usb1/1-2/product", "Arduino Uno\n");
        Tty("ttyAMA0", "devices/platform/fe201000.serial/tty/ttyAMA0", "");
        Driver("devices/platform/fe201000.serial", "uart-pl011");
        fs::create_directories(root / "sys/class/tty/tty0");  // a console: no device
        fs::create_directories(root / "proc");
        fs::create_directories(root / "lock");
        Write("proc/locks", "");
    }
    ~FakeMachine() { fs::remove_all(root); }

    // Creates missing parent folders and replaces what the file held, so a test can empty
    // proc/locks or a serial number by writing it again.
    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    // An empty type leaves the type file out altogether, which is not the same as type 0. The tty
    // must not be present already, because making its device link a second time throws; a test
    // that reuses a name calls Unplug first.
    void Tty(const std::string& name, const std::string& device, const std::string& type) {
        const fs::path deviceDir = root / "sys" / device;
        fs::create_directories(deviceDir);
        const fs::path classDir = root / "sys/class/tty" / name;
        fs::create_directories(classDir);
        // Goes up two levels to drop the trailing tty/<name>:
        // devices/platform/serial8250/tty/ttyS0 gives devices/platform/serial8250, the folder that
        // holds the driver link.
        fs::create_symlink(deviceDir.parent_path().parent_path(), classDir / "device");
        if (!type.empty()) {
            Write("sys/class/tty/" + name + "/type", type + "\n");
        }
        // A plain empty file stands in for the device node, so no privileges are needed to make
        // it.
        Write("dev/" + name, "");
    }
    // A USB serial adapter with its maker, model and serial number, in USB port `usb`.
    void Adapter(const std::string& tty, const std::string& usb, const std::string& serial) {
        const std::string device = "devices/pci0000:00/usb1/" + usb;
        // The interface folder lies inside the USB device's folder, and the tty inside that:
        // socket 1-3 with ttyUSB1 gives 1-3/1-3:1.0/ttyUSB1/tty/ttyUSB1. The attributes below go
        // in the 1-3 folder, so they stay with the socket when the tty is unplugged.
        Tty(tty, device + "/" + usb + ":1.0/" + tty + "/tty/" + tty, "");
        Write("sys/" + device + "/idVendor", "0403\n");
        Write("sys/" + device + "/manufacturer", "FTDI\n");
        Write("sys/" + device + "/product", "FT232R USB UART\n");
        Write("sys/" + device + "/serial", serial + "\n");
    }
    // Takes away the class entry and the node only. The folders under sys/devices stay, and so do
    // links in dev/serial, which then dangle until the test removes them or the tty returns.
    void Unplug(const std::string& tty) {
        fs::remove_all(root / "sys/class/tty" / tty);
        fs::remove(root / "dev" / tty);
    }
    // A udev link in dev/serial/<kind> to a node of dev, relative as udev makes it.
    void Link(const std::string& kind, const std::string& name, const std::string& node) {
        fs::create_directories(root / "dev/serial" / kind);
        // The link sits two folders below dev, so ../../ttyUSB0 resolves to dev/ttyUSB0. The node
        // need not exist, which allows dangling links, but the link's own name must still be free
        // or this throws.
        fs::create_symlink("../../" + node, root / "dev/serial" / kind / name);
    }
    void Driver(const std::string& device, const std::string& driver) {
        fs::create_directories(root / "sys/bus/platform/drivers" / driver);
        fs::create_symlink(root / "sys/bus/platform/drivers" / driver,
                           root / "sys" / device / "driver");
    }
    // Every root is redirected, so what is really plugged in or locked on the host can't change a
    // result. The source reads the live tree, so the machine has to outlive it.
    LinuxPortSource Source() {
        LinuxPortSource::Roots roots;
        roots.sys = (root / "sys").string();
        roots.dev = (root / "dev").string();
        roots.proc = (root / "proc").string();
        roots.lockDirs = {(root / "lock").string()};
        return LinuxPortSource(roots);
    }
    std::string Dev(const std::string& name) const { return (root / "dev" / name).string(); }

    fs::path root;
};

// Each family has 32 fixed numbers: ttyS from 1, ttyUSB from 33, ttyACM from 65. ttyUSB7 is 33 + 7
// = 40 and ttyACM31 is 65 + 31 = 96. Zero means no fixed number: another family, an index of 32 or
// more, or a suffix that is missing, not a number or written with a leading zero.
TEST(LinuxPortSource, ComNumbersByKind) {
    struct Case {
        const char* tty;
        int com;
    };
    for (const Case c :
         {Case{"ttyS0", 1}, Case{"ttyS31", 32}, Case{"ttyUSB0", 33}, Case{"ttyUSB7", 40},
          Case{"ttyACM0", 65}, Case{"ttyACM31", 96}, Case{"ttyAMA0", 0}, Case{"ttyS", 0},
          Case{"ttySx1", 0}, Case{"ttyS32", 0}, Case{"ttyUSB32", 0}, Case{"ttyS01", 0}}) {
        EXPECT_EQ(LinuxPortSource::ComNumberOf(c.tty), c.com) << c.tty;
    }
}

TEST(LinuxPortSource, ListsRealPortsWithFriendlyNames) {
    FakeMachine machine;
    LinuxPortSource source = machine.Source();
    const auto records = source.Enumerate();
    // ttyS1 is left out for its type 0 and tty0 for having no device link. The checks go by index,
    // so they also rely on the records coming in order of port number.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].portName, "COM1");
    EXPECT_EQ(records[0].friendlyName, "serial8250 ttyS0 (COM1)");
    EXPECT_EQ(records[0].devicePath, machine.Dev("ttyS0"));
    EXPECT_EQ(records[1].friendlyName, "FT232R USB UART ttyUSB0 (COM33)");
    EXPECT_EQ(records[1].description, "FT232R USB UART") << "the adapter, whatever its tty";
    EXPECT_EQ(records[0].description, "serial8250 ttyS0") << "a port on the board";
    EXPECT_EQ(records[2].friendlyName, "Arduino Uno ttyACM0 (COM65)");
    // ttyAMA0 belongs to no numbered family, so it gets the first free number above the fixed
    // ranges, which end at 96.
    EXPECT_EQ(records[3].friendlyName, "uart-pl011 ttyAMA0 (COM97)");
}

TEST(LinuxPortSource, TheDeviceMapAddsAndOverrides) {
    FakeMachine machine;
    // A plain file here, not a link, so it does not resolve to ttyUSB0. The two meet only in the
    // number 33, which the map wins.
    machine.Write("dev/serial/by-id/usb-FTDI_FT232R-if00", "");
    LinuxPortSource source = machine.Source();
    source.SetDeviceMap({{33, machine.Dev("serial/by-id/usb-FTDI_FT232R-if00")},
                         {120, machine.Dev("wexley-bus")},  // absent now: not listed
                         {5, machine.Dev("ttyS0")}});
    const auto records = source.Enumerate();
    // Of the scan's four ports, ttyS0 moves from COM1 to COM5 and the map's entry 33 replaces
    // ttyUSB0. With ttyACM0 and ttyAMA0 that makes four again.
    ASSERT_EQ(records.size(), 4u) << "ttyS0 once, under the map's number";
    // A mapped port is named after the last part of its path alone, without the driver or product
    // text a scanned port gets.
    EXPECT_EQ(records[0].friendlyName, "ttyS0 (COM5)");
    EXPECT_EQ(records[1].friendlyName, "usb-FTDI_FT232R-if00 (COM33)");
    EXPECT_EQ(records[1].devicePath, machine.Dev("serial/by-id/usb-FTDI_FT232R-if00"));
}

// A map entry for a tty the scan lists too (the README's by-id example) names one adapter:
// listed twice, the window bound to the map's number would find the scan's number instead.
TEST(LinuxPortSource, APortTheMapNamesIsListedOnceUnderTheMapsNumber) {
    const std::string byId = "serial/by-id/usb-FTDI_FT232R_USB_UART_A1234-if00-port0";
    struct Case {
        const char* what;
        std::map<int, std::string> map;  // paths under the machine's dev
    };
    for (const Case& c :
         {Case{"its by-id link", {{40, byId}}}, Case{"the node itself", {{40, "ttyUSB0"}}},
          Case{"two entries for it", {{40, byId}, {41, "ttyUSB0"}}}}) {
        SCOPED_TRACE(c.what);
        FakeMachine machine;
        machine.Link("by-id", fs::path(byId).filename().string(), "ttyUSB0");
        LinuxPortSource source = machine.Source();
        std::map<int, std::string> map;
        for (const auto& [number, path] : c.map) {
            map[number] = machine.Dev(path);
        }
        SerialSupport list(&source, SerialSupport::Start::Empty);
        ASSERT_TRUE(LoadPorts(source, list, map, nullptr));
        std::vector<std::string> adapter;  // the port names ttyUSB0 is listed under
        for (const PortRecord& record : source.Enumerate()) {
            // Both sides are resolved through their links, so the adapter is counted whether it is
            // listed by its node or by its by-id link.
            if (fs::canonical(record.devicePath) == fs::canonical(machine.Dev("ttyUSB0"))) {
                adapter.push_back(record.portName);
            }
        }
        // With two entries for one adapter the lower number stays: 40 is kept and 41 is dropped.
        EXPECT_EQ(adapter, std::vector<std::string>{"COM40"});
        const std::string identity = list.IdentityOf(40);
        EXPECT_EQ(list.PortFromIdentity(identity, 40), 40) << "a window bound as COM40";
        EXPECT_EQ(list.DevicePath(33), "") << "nothing listed as COM33";
    }
}

// Numbers from 97 up follow the ports present: ttyAMA0 is COM99 beside ttyUSB40 and COM98
// without it. A window finds it by its identity, and never takes its old number when that is
// another device's now.
TEST(LinuxPortSource, AWindowNeverTakesANumberThatIsNowAnotherDevices) {
    const std::string byId = "usb-FTDI_FT232R_USB_UART_A40-if00-port0";
    struct Case {
        const char* what;
        bool usb40;
        bool ama;
        bool usb40Mapped;  // as COM120, by its by-id link
        int stored;        // the number the window had for ttyAMA0
        // The stored number comes back when no port holds it now, so a window keeps its setting
        // while its device is away. -1 means that another device has the number.
        int want;
    };
    for (const Case& c : {
             Case{"ttyUSB40 came: ttyAMA0 moved up", true, true, false, 98, 99},
             Case{"ttyUSB40 went: ttyAMA0 moved down", false, true, false, 99, 98},
             Case{"ttyAMA0 is away, ttyUSB40 has its old number", true, false, false, 98, -1},
             Case{"ttyAMA0 is away, its old number is free", false, false, false, 98, 98},
             Case{"a mapped ttyUSB40 takes no number from 97 up", true, true, true, 98, 98},
         }) {
        SCOPED_TRACE(c.what);
        FakeMachine machine;
        // Index 32 is past the fixed range, so this port always takes 97 and the rest start at 98.
        // ttyUSB40 then gets 98 and ttyAMA0 99, or ttyAMA0 gets 98 when ttyUSB40 is absent or
        // mapped to 120.
        machine.Tty("ttyS32", "devices/platform/serial8250/tty/ttyS32", "4");  // COM97
        if (c.usb40) {
            machine.Adapter("ttyUSB40", "1-3", "A40");
            machine.Link("by-id", byId, "ttyUSB40");
        }
        if (!c.ama) {
            machine.Unplug("ttyAMA0");
        }
        LinuxPortSource source = machine.Source();
        std::map<int, std::string> map;
        if (c.usb40Mapped) {
            map[120] = machine.Dev("serial/by-id/" + byId);
        }
        SerialSupport list(&source, SerialSupport::Start::Empty);
        ASSERT_TRUE(LoadPorts(source, list, map, nullptr));
        // ttyAMA0 has no link in dev/serial, so its identity is its plain device path. That path
        // can be asked for even while the port is unplugged.
        EXPECT_EQ(list.PortFromIdentity(machine.Dev("ttyAMA0"), c.stored), c.want);
    }
}

// Past 32 ports of a family the fixed numbers would run into the next family's.
TEST(LinuxPortSource, EveryPortHasANumberOfItsOwn) {
    FakeMachine machine;
    machine.Tty("ttyS32", "devices/platform/serial8250/tty/ttyS32", "4");
    machine.Adapter("ttyUSB32", "1-3", "A32");
    machine.Adapter("ttyUSB100", "1-4", "A100");
    machine.Tty("ttyACM32", "devices/pci0000:00/usb1/1-5/1-5:1.0/tty/ttyACM32", "");
    machine.Write("dev/wexley-bus", "");
    LinuxPortSource source = machine.Source();
    // 98 lies in the middle of the numbers handed out from 97 up, so the scan has to step over it:
    // ttyS32 gets 97 and ttyUSB32 gets 99.
    source.SetDeviceMap({{98, machine.Dev("wexley-bus")}});
    std::map<std::string, std::string> numbers;  // device -> port name
    std::set<std::string> taken;
    for (const PortRecord& record : source.Enumerate()) {
        numbers[fs::path(record.devicePath).filename().string()] = record.portName;
        EXPECT_TRUE(taken.insert(record.portName).second) << record.portName << " twice";
    }
    // Ports without a fixed number are taken family by family, ttyS, ttyUSB, ttyACM and then
    // others, and by index as a number within a family. Sorted as text, ttyUSB100 would come
    // before ttyUSB32.
    const std::map<std::string, std::string> expected{
        {"ttyS0", "COM1"},       {"ttyUSB0", "COM33"},    {"ttyACM0", "COM65"},
        {"ttyS32", "COM97"},     {"wexley-bus", "COM98"}, {"ttyUSB32", "COM99"},
        {"ttyUSB100", "COM100"}, {"ttyACM32", "COM101"},  {"ttyAMA0", "COM102"}};
    EXPECT_EQ(numbers, expected);
}

// An adapter plugged in again comes back under another tty, and another adapter of the same
// model may take its old one: a stored port name still finds the adapter itself.
TEST(LinuxPortSource, AnAdapterPluggedInAgainIsFoundUnderItsNewNumber) {
    FakeMachine machine;
    // The machine's own ttyUSB0 has no maker or serial number, so it makes way for a full adapter
    // under the same name.
    machine.Unplug("ttyUSB0");
    machine.Adapter("ttyUSB0", "1-3", "A1234");
    LinuxPortSource source = machine.Source();
    SerialSupport list(&source);
    const std::string stored = "FTDI FT232R USB UART A1234 ttyUSB0 (COM33)";
    EXPECT_EQ(list.PortFromFriendlyName(stored, -1), 33);
    EXPECT_EQ(list.PortFromDescription(stored, -1), 33);

    // The adapter A1234 moves to ttyUSB1, which is COM33 + 1 = COM34, while B999 takes over
    // ttyUSB0 and COM33. A match on the tty or COM number in the stored text would now pick the
    // wrong adapter.
    machine.Unplug("ttyUSB0");
    machine.Adapter("ttyUSB0", "1-6", "B999");
    machine.Adapter("ttyUSB1", "1-3", "A1234");
    ASSERT_TRUE(list.Refresh());
    EXPECT_EQ(list.PortFromFriendlyName(stored, -1), 34);
    // The fallback passed here is 33, the old number, so getting 34 shows that the adapter was
    // really found.
    EXPECT_EQ(list.PortFromDescription(stored, 33), 34);
    // A list built afresh has never seen the adapter as ttyUSB0, so the match can't depend on what
    // an earlier scan remembered.
    SerialSupport nextRun(&source);
    EXPECT_EQ(nextRun.PortFromFriendlyName(stored, -1), 34);
    EXPECT_EQ(nextRun.PortFromDescription(stored, 33), 34);

    // Two alike without a serial number: neither is taken for the other.
    machine.Unplug("ttyUSB1");
    // Socket 1-6 loses the serial number B999, which leaves ttyUSB0 and ttyUSB2 with the same
    // maker and model and nothing to tell them apart. The stored ttyUSB5 is neither of them, so
    // the fallback -1 is returned.
    machine.Write("sys/devices/pci0000:00/usb1/1-6/serial", "");
    machine.Adapter("ttyUSB2", "1-7", "");
    ASSERT_TRUE(list.Refresh());
    EXPECT_EQ(list.PortFromFriendlyName("FTDI FT232R USB UART ttyUSB5 (COM38)", -1), -1);
}

// A USB adapter is known by its by-id link; adapters alike to the serial number (none) share
// theirs, so each is known by its socket's by-path link; anything else by its device path.
TEST(LinuxPortSource, PortsAreKnownByTheirAdapter) {
    FakeMachine machine;
    machine.Adapter("ttyUSB1", "1-3", "A1234");
    machine.Adapter("ttyUSB2", "1-4", "");
    machine.Adapter("ttyUSB3", "1-5", "");
    const char* const links[][3] = {
        {"by-id", "usb-FTDI_FT232R_USB_UART_A1234-if00-port0", "ttyUSB1"},
        {"by-path", "pci-0000:00:14.0-usbv2-0:3:1.0-port0", "ttyUSB1"},
        {"by-path", "pci-0000:00:14.0-usb-0:3:1.0-port0", "ttyUSB1"},
        {"by-path", "pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyUSB0"},
        {"by-id", "usb-FTDI_FT232R_USB_UART-if00-port0", "ttyUSB3"},  // the last one made
        {"by-path", "pci-0000:00:14.0-usb-0:4:1.0-port0", "ttyUSB2"},
        {"by-path", "pci-0000:00:14.0-usb-0:5:1.0-port0", "ttyUSB3"},
        {"by-id", "dangling", "ttyUSB9"}};
    for (const auto& [kind, name, tty] : links) {
        machine.Link(kind, name, tty);
    }
    LinuxPortSource source = machine.Source();
    const std::string ftdi = machine.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A1234-if00-port0");
    source.SetDeviceMap({{120, ftdi}});

    struct Want {
        std::string stable;
        std::string identity;
    };
    // Builds the expected by-path link from the socket number, in the usb- form; ttyUSB1 also has
    // a link in the usbv2- form.
    auto byPath = [&](const char* socket) {
        return machine.Dev("serial/by-path/pci-0000:00:14.0-usb-0:" + std::string(socket) +
                           ":1.0-port0");
    };
    // The stable path and the identity can differ. ttyUSB3 has a by-id link as its stable path,
    // but ttyUSB2 is alike and could own that same link name after the next plug-in, so its
    // identity is the by-path link.
    const std::map<std::string, Want> wanted{
        {"ttyS0", {"", machine.Dev("ttyS0")}},
        {"ttyUSB0", {byPath("1"), machine.Dev("ttyUSB0")}},  // a by-path link only
        // ttyUSB1 is listed once, as the map's entry below.
        {"ttyUSB2", {byPath("4"), byPath("4")}},
        {"ttyUSB3", {machine.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0"), byPath("5")}},
        {"ttyACM0", {"", machine.Dev("ttyACM0")}},
        {"ttyAMA0", {"", machine.Dev("ttyAMA0")}},
        {"usb-FTDI_FT232R_USB_UART_A1234-if00-port0", {ftdi, ftdi}}};
    std::map<std::string, Want> got;
    for (const PortRecord& record : source.Enumerate()) {
        got[fs::path(record.devicePath).filename().string()] = {record.stablePath, record.identity};
    }
    // Compared first because the lookups by name below would create an empty entry for a missing
    // port, and would not notice an extra one.
    ASSERT_EQ(got.size(), wanted.size());
    for (const auto& [tty, want] : wanted) {
        EXPECT_EQ(got[tty].stable, want.stable) << tty;
        EXPECT_EQ(got[tty].identity, want.identity) << tty;
    }

    // Plugged in again under another tty, the adapter's number follows it.
    source.SetDeviceMap({});
    SerialSupport list(&source);
    EXPECT_EQ(list.PortFromIdentity(ftdi, -1), 34);
    machine.Unplug("ttyUSB1");
    // Unplug leaves the by-id link behind, dangling. It has to go before Link can make the same
    // name again for ttyUSB4.
    fs::remove(ftdi);
    machine.Adapter("ttyUSB4", "1-6", "A1234");
    machine.Link("by-id", "usb-FTDI_FT232R_USB_UART_A1234-if00-port0", "ttyUSB4");
    ASSERT_TRUE(list.Refresh());
    // ttyUSB4 is 33 + 4 = 37, where the same identity gave 34 while the adapter was ttyUSB1.
    EXPECT_EQ(list.PortFromIdentity(ftdi, -1), 37);
    EXPECT_EQ(list.IdentityOf(37), ftdi);
}

// The program's list reads nothing until its settings have given the device map, then
// scans once, so no entry for a port the map replaces is left behind stale.
TEST(LinuxPortSource, TheProgramsListIsBuiltOnceWithTheDeviceMap) {
    // Passes each call on to the real source and counts the scans. LoadPorts gives the map to the
    // inner source directly, and the list then sees it through this wrapper.
    class Counting : public PortSource {
    public:
        explicit Counting(LinuxPortSource& inner) : m_inner(inner) {}
        bool MajorVersion(int& major, long& error) override {
            return m_inner.MajorVersion(major, error);
        }
        std::vector<PortRecord> Enumerate() override {
            ++scans;
            return m_inner.Enumerate();
        }
        bool IsBusy(const std::string& path) override { return m_inner.IsBusy(path); }
        std::vector<bool> AreBusy(const std::vector<std::string>& paths) override {
            return m_inner.AreBusy(paths);
        }
        int scans = 0;

    private:
        LinuxPortSource& m_inner;
    };
    FakeMachine machine;
    machine.Write("dev/serial/by-id/usb-FTDI_FT232R-if00", "");
    LinuxPortSource source = machine.Source();
    Counting counting(source);
    SerialSupport list(&counting, SerialSupport::Start::Empty);
    EXPECT_EQ(counting.scans, 0);
    EXPECT_EQ(list.Count(), 0);

    std::string error;
    ASSERT_TRUE(
        LoadPorts(source, list, {{33, machine.Dev("serial/by-id/usb-FTDI_FT232R-if00")}}, &error));
    EXPECT_EQ(counting.scans, 1);
    // The by-id file stands in for ttyUSB0 under 33, beside ttyS0, ttyACM0 and ttyAMA0. A scan
    // made before the map was known would have left ttyUSB0 behind as a fifth, stale entry.
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_FALSE(list.At(i).bStale) << list.At(i).strFriendlyName;
    }
    EXPECT_EQ(list.PortFromFriendlyName("usb-FTDI_FT232R-if00 (COM33)", -1), 33);
}

TEST(LinuxPortSource, BusyFromLocksLockFilesAndOpenFiles) {
    FakeMachine machine;
    LinuxPortSource source = machine.Source();
    const std::string usb = machine.Dev("ttyUSB0");
    EXPECT_FALSE(source.IsBusy(usb));

    struct stat st {};
    ASSERT_EQ(::stat(usb.c_str(), &st), 0);
    char line[128];
    std::snprintf(line, sizeof line, "1: FLOCK  ADVISORY  WRITE 4242 %02x:%02x:%llu 0 EOF\n",
                  ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    machine.Write("proc/locks", line);
    EXPECT_TRUE(source.IsBusy(usb));
    EXPECT_FALSE(source.IsBusy(machine.Dev("ttyACM0")));
    machine.Write("proc/locks", "");

    // The lock file holds the owner's process id, padded with blanks to ten characters. It counts
    // only while proc has a folder for that id, so a lock left by a dead process does not block
    // the port.
    machine.Write("lock/LCK..ttyACM0", "      4243\n");
    EXPECT_FALSE(source.IsBusy(machine.Dev("ttyACM0"))) << "its process is gone";
    fs::create_directories(machine.root / "proc/4243");
    EXPECT_TRUE(source.IsBusy(machine.Dev("ttyACM0")));

    fs::create_directories(machine.root / "proc/4244/fd");
    // Resolved first, because the links in a real /proc/<pid>/fd show the final path, and the
    // temporary folder may itself be reached through a link.
    fs::create_symlink(fs::canonical(machine.Dev("ttyS0")), machine.root / "proc/4244/fd/3");
    EXPECT_TRUE(source.IsBusy(machine.Dev("ttyS0")));
}

// A folder mapped as a port is not "in use" because some program has it open; its open
// failure says what it is.
TEST(LinuxPortSource, AFolderIsNeverBusy) {
    FakeMachine machine;
    fs::create_directories(machine.root / "dev/folder");
    fs::create_directories(machine.root / "proc/4245/fd");
    fs::create_symlink(fs::canonical(machine.Dev("folder")), machine.root / "proc/4245/fd/3");
    LinuxPortSource source = machine.Source();
    EXPECT_FALSE(source.IsBusy(machine.Dev("folder")));
    EXPECT_EQ(source.AreBusy({machine.Dev("folder")}), std::vector<bool>{false});
}

TEST(LinuxPortSource, AMappedPtyIsListedFoundAndNeverOpenedByTheBusyTest) {
    test::Pty pty;
    const fs::path link = fs::temp_directory_path() / ("wexley-bus-" + std::to_string(::getpid()));
    // Clears a link left by an earlier run that had the same process id, since creating it over an
    // old one would throw.
    fs::remove(link);
    fs::create_symlink(pty.slavePath, link);
    LinuxPortSource source;  // this machine's /sys, /dev and /proc
    source.SetDeviceMap({{120, link.string()}});
    SerialSupport list(&source);
    const std::string name = link.filename().string() + " (COM120)";
    EXPECT_EQ(list.PortFromFriendlyName(name, -1), 120);
    EXPECT_EQ(list.DevicePath(120), link.string());

    // Non-blocking, so a read with no event waiting returns -1 at once instead of hanging the
    // test.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, pty.slavePath.c_str(), IN_OPEN), 0);
    EXPECT_FALSE(source.IsBusy(link.string()));
    PosixSerialDevice holder;
    ASSERT_EQ(holder.Open(link.string()), SerialError::None);
    char events[4096];
    // Also empties the queue, so the read at the end sees only opens made after this point, during
    // the two later busy tests.
    EXPECT_GT(::read(watch, events, sizeof events), 0) << "the watch sees an open";
    EXPECT_TRUE(source.IsBusy(link.string())) << "held by this process";
    holder.Close();
    EXPECT_FALSE(source.IsBusy(link.string()));
    EXPECT_LT(::read(watch, events, sizeof events), 1) << "the busy test opened nothing";
    ::close(watch);
    fs::remove(link);
}

// A port across the network is listed by its address, and nothing on this machine (a file,
// a lock, /proc) is asked about it: the server answers for it at the open.
TEST(LinuxPortSource, ANetworkPortIsListedByItsAddress) {
    FakeMachine machine;
    LinuxPortSource source = machine.Source();
    SerialSupport list(&source, SerialSupport::Start::Empty);
    ASSERT_TRUE(LoadPorts(source, list,
                          {{7, "rfc2217://rack-3.example:4001"}, {120, "rfc2217://[::1]:4002"}},
                          nullptr));
    // The name shows host and port without the scheme, while the device path keeps the whole
    // address for the open.
    EXPECT_EQ(list.PortFromFriendlyName("rack-3.example:4001 (COM7)", -1), 7);
    EXPECT_EQ(list.DevicePath(7), "rfc2217://rack-3.example:4001");
    EXPECT_EQ(list.PortFromFriendlyName("[::1]:4002 (COM120)", -1), 120);
    EXPECT_EQ(source.AreBusy({"rfc2217://rack-3.example:4001"}), std::vector<bool>{false});
}

// The ports of the host are unknown and there may be none, so only the kernel version and a scan
// without error are checked.
TEST(LinuxPortSource, ThisMachineCanBeListed) {
    LinuxPortSource source;
    int major = 0;
    long error = 0;
    EXPECT_TRUE(source.MajorVersion(major, error));
    EXPECT_GE(major, 3);
    SerialSupport list(&source);
    std::string refreshError;
    EXPECT_TRUE(list.Refresh(&refreshError)) << refreshError;
}

}  // namespace
}  // namespace wexley
