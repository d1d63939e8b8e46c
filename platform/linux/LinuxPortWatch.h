// Watches for serial ports that come and go: libudev's monitor of the tty subsystem, and
// inotify on the folders where their names appear.
//
// Without a udev daemon (containers, minimal systems) the udev source sends nothing, and the
// kernel's own source is not delivered inside a network namespace either. devtmpfs creates
// /dev/ttyUSB* itself, so inotify on <dev> sees every node the kernel makes, daemon or not;
// udev's events add what its rules change. by-id and by-path links appear only after the
// node, and a device map entry is a path anywhere (a simulator's link to a pty, which makes
// no udev event at all): their folders are watched too, or the nearest folder above one
// that does not exist yet, until it does. A change of a node's owner, group or mode counts
// too (a window waits for a node that refused it): the nodes in <dev>, and each mapped
// path's node, wherever its link leads.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PortWatch.h"

struct udev;
struct udev_monitor;

namespace wexley {

class LinuxPortWatch final : public PortWatch {
public:
    enum class Sources {
        FilesAndUdev,
        FilesOnly,  // for tests: a udev daemon's events would come in between
    };
    // `dev` is the device folder; `mappedPaths` the device map's paths.
    explicit LinuxPortWatch(std::string dev = "/dev", std::vector<std::string> mappedPaths = {},
                            Sources sources = Sources::FilesAndUdev);
    ~LinuxPortWatch() override;
    LinuxPortWatch(const LinuxPortWatch&) = delete;
    LinuxPortWatch& operator=(const LinuxPortWatch&) = delete;

    int Descriptor() const override { return m_epoll; }
    bool TakeEvents() override;

    // Why the watch is incomplete, for the operator; empty when both sources run.
    const std::string& Problem() const { return m_problem; }
    bool UdevRuns() const { return m_monitor != nullptr; }

private:
    // A folder and the names in it that matter; no names and no prefixes: any name.
    struct Target {
        std::string folder;
        std::set<std::string> names;
        std::vector<std::string> prefixes;
    };
    struct Interest {
        bool any = false;
        std::set<std::string> names;
        std::vector<std::string> prefixes;
        std::set<std::string> awaited;  // folders on the way to a target, not made yet
        bool node = false;              // the inode itself: a mapped path's node
        bool Wants(const std::string& name) const;
    };
    void StartUdev();
    void Arm();
    bool TakeFileEvents();
    bool TakeUdevEvents();

    std::vector<Target> m_targets;
    std::vector<std::string> m_nodes;   // mapped paths, watched through their links
    std::map<int, Interest> m_watches;  // by watch descriptor
    int m_inotify = -1;
    int m_epoll = -1;
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    std::string m_problem;
};

}  // namespace wexley
