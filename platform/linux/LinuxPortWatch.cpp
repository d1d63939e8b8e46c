#include "LinuxPortWatch.h"

#include <libudev.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace wexley {

namespace fs = std::filesystem;

namespace {

// IN_ATTRIB: udev, or an administrator, changing a node's owner, group or mode may let a
// refused open succeed now.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A mapped path's node, wherever its link leads (a pty in /dev/pts, which no folder watch
// here sees). Added to whatever else watches the same inode.
constexpr std::uint32_t kNodeEvents = IN_ATTRIB | IN_MASK_ADD;
// The watched folder itself went or moved: look again.
constexpr std::uint32_t kLostEvents = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF;

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

}  // namespace

bool LinuxPortWatch::Interest::Wants(const std::string& name) const {
    if (any || names.count(name) != 0) {
        return true;
    }
    for (const std::string& prefix : prefixes) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

LinuxPortWatch::LinuxPortWatch(std::string dev, std::vector<std::string> mappedPaths,
                               Sources sources) {
    const fs::path root(dev);
    // Nodes devtmpfs makes: ttyUSB*, ttyACM*, ttyS*, rfcomm*.
    m_targets.push_back({root.string(), {}, {"tty", "rfcomm"}});
    m_targets.push_back({(root / "serial" / "by-id").string(), {}, {}});
    m_targets.push_back({(root / "serial" / "by-path").string(), {}, {}});
    for (const std::string& path : mappedPaths) {
        const fs::path mapped(path);
        // Only paths in the file system can be watched (not a network address).
        if (mapped.is_absolute() && mapped.has_filename()) {
            m_targets.push_back({mapped.parent_path().string(), {mapped.filename().string()}, {}});
            m_nodes.push_back(path);
        }
    }

    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_epoll < 0 || m_inotify < 0) {
        m_problem = std::string("cannot watch for serial ports: ") + std::strerror(errno);
        if (m_epoll >= 0) {
            ::close(m_epoll);
            m_epoll = -1;
        }
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_inotify;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_inotify, &event);
    Arm();
    if (sources == Sources::FilesAndUdev) {
        StartUdev();
    }
}

LinuxPortWatch::~LinuxPortWatch() {
    if (m_monitor != nullptr) {
        udev_monitor_unref(m_monitor);
    }
    if (m_udev != nullptr) {
        udev_unref(m_udev);
    }
    for (int fd : {m_inotify, m_epoll}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void LinuxPortWatch::StartUdev() {
    m_udev = udev_new();
    m_monitor = m_udev != nullptr ? udev_monitor_new_from_netlink(m_udev, "udev") : nullptr;
    if (m_monitor != nullptr &&
        (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
         udev_monitor_enable_receiving(m_monitor) < 0)) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
    if (m_monitor == nullptr) {
        m_problem = "no udev monitor: serial ports are seen through " +
                    std::string(m_targets.front().folder) + " alone";
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = udev_monitor_get_fd(m_monitor);
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, event.data.fd, &event);
}

// Watches each target's folder, or the nearest folder above it that exists, for the name
// on the way down; watches no longer needed go.
void LinuxPortWatch::Arm() {
    std::map<int, Interest> watches;
    for (const Target& target : m_targets) {
        fs::path folder(target.folder);
        std::string awaited;
        while (!IsFolder(folder) && folder.has_relative_path()) {
            awaited = folder.filename().string();
            folder = folder.parent_path();
        }
        const int wd = ::inotify_add_watch(m_inotify, folder.c_str(), kFolderEvents);
        if (wd < 0) {
            continue;
        }
        Interest& interest = watches[wd];
        if (!awaited.empty()) {
            interest.awaited.insert(awaited);
        } else if (target.names.empty() && target.prefixes.empty()) {
            interest.any = true;
        } else {
            interest.names.insert(target.names.begin(), target.names.end());
            interest.prefixes.insert(interest.prefixes.end(), target.prefixes.begin(),
                                     target.prefixes.end());
        }
    }
    // After the folders: their masks replace what an earlier arming left on the inode.
    for (const std::string& path : m_nodes) {
        const int wd = ::inotify_add_watch(m_inotify, path.c_str(), kNodeEvents);
        if (wd >= 0) {
            watches[wd].node = true;
        }
    }
    for (const auto& [wd, interest] : m_watches) {
        if (watches.count(wd) == 0) {
            ::inotify_rm_watch(m_inotify, wd);
        }
    }
    m_watches = std::move(watches);
}

bool LinuxPortWatch::TakeFileEvents() {
    bool changed = false;
    // Arming again removes watches, whose IN_IGNORED is queued at once: take that too.
    for (bool rearm = true; rearm;) {
        rearm = false;
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const auto watch = m_watches.find(event->wd);
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    changed = rearm = true;
                } else if (watch == m_watches.end()) {
                    continue;  // a watch we removed
                } else if ((event->mask & kLostEvents) != 0) {
                    changed = rearm = true;
                } else if (watch->second.awaited.count(event->len > 0 ? event->name : "") != 0) {
                    changed = rearm = true;  // its links may be there already
                } else if (watch->second.node && event->len == 0) {
                    changed = true;
                } else if (watch->second.Wants(event->len > 0 ? event->name : "")) {
                    changed = true;
                    // A mapped name made or moved may lead to another node now.
                    rearm = rearm || (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
                }
            }
        }
        if (rearm) {
            Arm();
        }
    }
    return changed;
}

bool LinuxPortWatch::TakeUdevEvents() {
    bool changed = false;
    while (m_monitor != nullptr && Readable(udev_monitor_get_fd(m_monitor))) {
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (device == nullptr) {
            break;
        }
        udev_device_unref(device);
        changed = true;
    }
    return changed;
}

bool LinuxPortWatch::TakeEvents() {
    if (m_inotify < 0) {
        return false;
    }
    const bool files = TakeFileEvents();
    const bool udev = TakeUdevEvents();
    return files || udev;
}

}  // namespace wexley
