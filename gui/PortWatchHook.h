// Until the port list follows the system's serial devices itself: tells a window when
// something comes or goes in the folder its device's path lies in (a replugged adapter's
// by-id link, a simulator's link made again).
#pragma once

#include <functional>
#include <string>

class QObject;
class QSocketNotifier;

namespace wexley {

class PortWatchHook {
public:
    PortWatchHook(QObject* parent, std::function<void()> changed);
    ~PortWatchHook();
    PortWatchHook(const PortWatchHook&) = delete;
    PortWatchHook& operator=(const PortWatchHook&) = delete;

    // Watches the folder of `identity` when it is a path; the folder watched before is
    // let go.
    void Follow(const std::string& identity);

private:
    void Read();

    std::function<void()> m_changed;
    int m_fd = -1;
    int m_watch = -1;
    std::string m_folder;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace wexley
