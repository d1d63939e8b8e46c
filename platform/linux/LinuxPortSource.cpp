#include "LinuxPortSource.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <tuple>

#include "Rfc2217Address.h"
#include "UucpLock.h"

namespace wexley {

namespace fs = std::filesystem;

namespace {

constexpr int kFirstOtherCom = 97;
constexpr int kFamilySize = 32;  // numbers of each family before the next one's

struct Kind {
    const char* prefix;
    int firstCom;
};
constexpr Kind kKinds[] = {{"ttyS", 1}, {"ttyUSB", 33}, {"ttyACM", 65}};

std::string ReadLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ComName(int number) {
    return "COM" + std::to_string(number);
}

// The family (position in kKinds) and the digits of a numbered tty ("ttyUSB3": 1, "3");
// false for a name of any other kind.
bool FamilyOf(const std::string& ttyName, int& family, std::string& digits) {
    for (family = 0; family < static_cast<int>(std::size(kKinds)); ++family) {
        const std::string prefix = kKinds[family].prefix;
        digits = ttyName.substr(std::min(prefix.size(), ttyName.size()));
        if (ttyName.compare(0, prefix.size(), prefix) == 0 && AllDigits(digits)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int LinuxPortSource::ComNumberOf(const std::string& ttyName) {
    int family = 0;
    std::string digits;
    if (!FamilyOf(ttyName, family, digits) || digits.size() > 2 ||
        (digits.size() == 2 && digits[0] == '0')) {
        return 0;
    }
    const int index = std::atoi(digits.c_str());
    return index < kFamilySize ? kKinds[family].firstCom + index : 0;
}

bool LinuxPortSource::MajorVersion(int& major, long& error) {
    if (m_versionReader) {
        return m_versionReader(major, error);
    }
    utsname name{};
    if (::uname(&name) != 0) {
        error = errno;
        return false;
    }
    major = std::atoi(name.release);
    return true;
}

// A serial-core port with no UART behind it (the legacy ttyS1..ttyS31 the 8250 driver always
// registers) reports type 0, PORT_UNKNOWN.
bool LinuxPortSource::HasHardware(const std::string& ttyName) const {
    const fs::path tty = fs::path(m_roots.sys) / "class" / "tty" / ttyName;
    std::error_code ec;
    if (!fs::exists(tty / "device", ec)) {
        return false;  // virtual consoles, ptys and the like
    }
    const fs::path type = tty / "type";
    if (fs::exists(type, ec)) {
        return ReadLine(type) != "0";
    }
    return true;
}

// A USB adapter is known by its maker, model and serial number, whichever tty it comes
// back under; a port on the board by its driver and tty, which do not change.
LinuxPortSource::Naming LinuxPortSource::Describe(const std::string& ttyName) const {
    std::error_code ec;
    const fs::path device =
        fs::canonical(fs::path(m_roots.sys) / "class" / "tty" / ttyName / "device", ec);
    if (!ec) {
        fs::path up = device;
        for (int level = 0; level < 4 && up.has_parent_path(); ++level) {
            if (fs::exists(up / "idVendor", ec) || fs::exists(up / "product", ec)) {
                std::string identity;
                for (const char* attribute : {"manufacturer", "product", "serial"}) {
                    const std::string part = ReadLine(up / attribute);
                    if (!part.empty()) {
                        identity += (identity.empty() ? "" : " ") + part;
                    }
                }
                if (!identity.empty()) {
                    return {identity, identity + " " + ttyName};
                }
                break;
            }
            up = up.parent_path();
        }
    }
    std::string driver;
    if (!ec) {
        const fs::path link = fs::read_symlink(device / "driver", ec);
        driver = ec ? std::string() : link.filename().string();
    }
    const std::string description = (driver.empty() ? "Serial port" : driver) + " " + ttyName;
    return {description, description};
}

namespace {

// Where a tty of a numbered family sorts among the ports that take numbers from 97 up.
struct Overflow {
    int family;  // position in kKinds; other kinds after them
    long index;
    std::string name;
    bool operator<(const Overflow& other) const {
        return std::tie(family, index, name) < std::tie(other.family, other.index, other.name);
    }
};

Overflow OverflowKey(const std::string& ttyName) {
    int family = 0;
    std::string digits;
    if (FamilyOf(ttyName, family, digits) && digits.size() < 10) {
        return {family, std::atol(digits.c_str()), ttyName};
    }
    return {static_cast<int>(std::size(kKinds)), 0, ttyName};
}

}  // namespace

std::map<std::string, std::string> LinuxPortSource::StableLinks(const char* kind) const {
    std::vector<fs::path> links;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(m_roots.dev) / "serial" / kind, ec)) {
        links.push_back(entry.path());
    }
    // A node with two links (by-path has a usb and a usbv2 one) takes the first by name, so
    // the choice does not change between scans.
    std::sort(links.begin(), links.end());
    std::map<std::string, std::string> byNode;
    for (const fs::path& link : links) {
        const fs::path node = fs::canonical(link, ec);
        if (!ec) {
            byNode.emplace(node.string(), link.string());
        }
    }
    return byNode;
}

// The node each present device map path leads to. A path that leads to a tty of the scan
// (its by-id link, say) names the same port: it is listed once, under the map's number.
std::set<std::string> LinuxPortSource::MappedNodes() const {
    std::set<std::string> nodes;
    for (const auto& [number, path] : m_deviceMap) {
        if (number <= 0 || path.empty() || telnet::IsRfc2217Path(path)) {
            continue;
        }
        std::error_code ec;
        const fs::path node = fs::canonical(path, ec);
        if (!ec) {
            nodes.insert(node.string());
        }
    }
    return nodes;
}

std::vector<PortRecord> LinuxPortSource::Enumerate() {
    const std::set<std::string> mappedNodes = MappedNodes();
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(m_roots.sys) / "class" / "tty", ec)) {
        const std::string name = entry.path().filename().string();
        if (!HasHardware(name)) {
            continue;
        }
        std::error_code nodeError;
        const fs::path node = fs::canonical(fs::path(m_roots.dev) / name, nodeError);
        if (nodeError || mappedNodes.count(node.string()) == 0) {
            names.push_back(name);
        }
    }

    // Every number a port takes is its own: the first 32 of each family keep their fixed
    // numbers, the rest and other kinds take the free ones from 97 up, skipping numbers
    // the device map gives out.
    std::map<int, std::string> ttyByNumber;
    std::vector<Overflow> overflow;
    for (const std::string& name : names) {
        const int number = ComNumberOf(name);
        if (number != 0) {
            ttyByNumber[number] = name;
        } else {
            overflow.push_back(OverflowKey(name));
        }
    }
    std::sort(overflow.begin(), overflow.end());
    int next = kFirstOtherCom;
    for (const Overflow& port : overflow) {
        while (ttyByNumber.count(next) != 0 || m_deviceMap.count(next) != 0) {
            ++next;
        }
        ttyByNumber[next] = port.name;
    }

    const std::map<std::string, std::string> byId = StableLinks("by-id");
    const std::map<std::string, std::string> byPath = StableLinks("by-path");
    auto linkTo = [](const std::map<std::string, std::string>& links, const std::string& path) {
        std::error_code error;
        const auto at = links.find(fs::canonical(path, error).string());
        return error || at == links.end() ? std::string() : at->second;
    };
    auto stable = [&](PortRecord& record) {
        const std::string id = linkTo(byId, record.devicePath);
        record.stablePath = id.empty() ? linkTo(byPath, record.devicePath) : id;
        return id;
    };

    std::map<int, Naming> namings;
    std::map<std::string, int> alike;  // description -> ports that have it
    for (const auto& [number, name] : ttyByNumber) {
        namings[number] = Describe(name);
        ++alike[namings[number].description];
    }
    std::map<int, PortRecord> byNumber;
    for (const auto& [number, name] : ttyByNumber) {
        const Naming& naming = namings[number];
        PortRecord record{ComName(number),
                          naming.named + " (" + ComName(number) + ")",
                          naming.description,
                          (fs::path(m_roots.dev) / name).string(),
                          {},
                          {}};
        const std::string id = stable(record);
        const bool twins = alike[naming.description] > 1;
        record.identity = twins ? linkTo(byPath, record.devicePath) : id;
        if (record.identity.empty()) {
            record.identity = record.devicePath;
        }
        byNumber[number] = std::move(record);
    }
    std::set<std::string> listedNodes;
    for (const auto& [number, path] : m_deviceMap) {
        if (number > 0 && telnet::IsRfc2217Path(path)) {
            // Nothing on this machine to look at: whether the server answers shows at the open.
            const std::string where = path.substr(std::strlen(telnet::kRfc2217Scheme));
            // Its identity is the address: a reconnect tries it again on a timer.
            byNumber[number] = PortRecord{
                ComName(number), where + " (" + ComName(number) + ")", where, path, {}, path};
            continue;
        }
        struct stat st {};
        if (number <= 0 || path.empty() || ::stat(path.c_str(), &st) != 0) {
            byNumber.erase(number);  // mapped elsewhere, but absent now
            continue;
        }
        std::error_code nodeError;
        const fs::path node = fs::canonical(path, nodeError);
        if (!nodeError && !listedNodes.insert(node.string()).second) {
            byNumber.erase(number);  // a second entry for a node: the lowest number has it
            continue;
        }
        const std::string last = fs::path(path).filename().string();
        PortRecord record{ComName(number), last + " (" + ComName(number) + ")", last, path, {}, {}};
        stable(record);
        record.identity = path;  // the operator named this path, whatever is behind it
        byNumber[number] = std::move(record);
    }
    std::vector<PortRecord> records;
    for (auto& [number, record] : byNumber) {
        records.push_back(std::move(record));
    }
    return records;
}

bool LinuxPortSource::IsBusy(const std::string& devicePath) {
    return IsBusy(devicePath, nullptr);
}

std::vector<bool> LinuxPortSource::AreBusy(const std::vector<std::string>& devicePaths) {
    const std::set<std::string> open = OpenFiles();
    std::vector<bool> busy;
    for (const std::string& path : devicePaths) {
        busy.push_back(IsBusy(path, &open));
    }
    return busy;
}

// Every file some process has open, as /proc/<pid>/fd names them.
std::set<std::string> LinuxPortSource::OpenFiles() const {
    std::set<std::string> files;
    std::error_code ec;
    for (const auto& process : fs::directory_iterator(m_roots.proc, ec)) {
        if (!AllDigits(process.path().filename().string())) {
            continue;
        }
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd.path(), linkError);
            if (!linkError) {
                files.insert(target.string());
            }
        }
    }
    return files;
}

bool LinuxPortSource::IsBusy(const std::string& devicePath,
                             const std::set<std::string>* openFiles) {
    if (telnet::IsRfc2217Path(devicePath)) {
        return false;  // nothing here to look at; a server turns a second client away itself
    }
    struct stat node {};
    // A folder that some program has open is no port in use: opening it as a port fails for
    // its own reason, which the open reports.
    if (::stat(devicePath.c_str(), &node) != 0 || S_ISDIR(node.st_mode)) {
        return false;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(devicePath, ec);

    // Locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF" (device major:minor in hex).
    std::ifstream locks(fs::path(m_roots.proc) / "locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string ordinal, kind, mode, access, pid, where;
        if (!(fields >> ordinal >> kind)) {
            continue;
        }
        if (kind == "->") {  // a waiter: "1: -> FLOCK ..."
            fields >> kind;
        }
        fields >> mode >> access >> pid >> where;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 &&
            inode == static_cast<unsigned long long>(node.st_ino) &&
            major == ::major(node.st_dev) && minor == ::minor(node.st_dev)) {
            return true;
        }
    }

    // UUCP lock files naming a live process.
    if (HeldByUucpLock(devicePath, UucpLockPlaces{m_roots.lockDirs, m_roots.proc})) {
        return true;
    }

    // Open by any process.
    if (ec) {
        return false;
    }
    if (openFiles != nullptr) {
        return openFiles->count(real.string()) != 0;
    }
    return OpenFiles().count(real.string()) != 0;
}

}  // namespace wexley
