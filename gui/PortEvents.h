// The port watch on the event loop: `changed` once per turn of the loop however many
// events came in it, so a burst (a node, then its udev links) costs one refresh.
#pragma once

#include <QObject>
#include <memory>

#include "PortWatch.h"

class QSocketNotifier;

namespace wexley {

class PortEvents : public QObject {
    Q_OBJECT
public:
    // A watch without a descriptor is kept but never heard from: the list is not live.
    explicit PortEvents(std::unique_ptr<PortWatch> watch, QObject* parent = nullptr);

signals:
    // The machine's serial ports may have changed.
    void changed();

private:
    void Take();

    std::unique_ptr<PortWatch> m_watch;
    QSocketNotifier* m_notifier = nullptr;
    bool m_pending = false;
};

}  // namespace wexley
