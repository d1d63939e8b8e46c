/*
 * Turns readiness of the watch's descriptor into the changed signal, sent from a zero timer so
 * that further events before it fires add no second signal.
 */
#include "PortEvents.h"

#include <QSocketNotifier>
#include <QTimer>

namespace wexley {

PortEvents::PortEvents(std::unique_ptr<PortWatch> watch, QObject* parent)
    : QObject(parent), m_watch(std::move(watch)) {
    if (m_watch->Descriptor() < 0) {
        return;
    }
    m_notifier = new QSocketNotifier(m_watch->Descriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PortEvents::Take);
}

void PortEvents::Take() {
    if (!m_watch->TakeEvents() || m_pending) {
        return;
    }
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the emit, so events taken during a slot can queue another signal.
        m_pending = false;
        emit changed();
    });
}

}  // namespace wexley
