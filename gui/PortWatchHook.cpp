/*
 * Keeps one inotify watch on the folder that holds a device path and calls back when an entry
 * there changes. Follow chooses the folder; the notifier wakes Read on the event loop, which
 * empties the queue and then calls back once. Without an inotify descriptor there is no notifier
 * and Follow does nothing.
 */
#include "PortWatchHook.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <filesystem>
#include <utility>

namespace wexley {

PortWatchHook::PortWatchHook(QObject* parent, std::function<void()> changed)
    : m_changed(std::move(changed)), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, parent);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { Read(); });
    }
}

PortWatchHook::~PortWatchHook() {
    delete m_notifier;
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void PortWatchHook::Follow(const std::string& identity) {
    // An identity that is no absolute path, such as COM3, leaves the earlier folder watched.
    if (m_fd < 0 || identity.empty() || identity[0] != '/') {
        return;
    }
    const std::string folder = std::filesystem::path(identity).parent_path().string();
    if (folder == m_folder) {
        return;
    }
    if (m_watch >= 0) {
        ::inotify_rm_watch(m_fd, m_watch);
    }
    m_folder = folder;
    m_watch = ::inotify_add_watch(m_fd, folder.c_str(),
                                  IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB);
}

void PortWatchHook::Read() {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    // The descriptor is non-blocking, so the loop ends once the queue is empty.
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
        any = true;  // which entry changed is the port list's business
    }
    if (any) {
        m_changed();
    }
}

}  // namespace wexley
