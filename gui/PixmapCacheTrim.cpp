#include "PixmapCacheTrim.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmapCache>
#include <QTimerEvent>

namespace wexley {

PixmapCacheTrim::PixmapCacheTrim(int delayMs, QObject* parent)
    : QObject(parent), m_delayMs(delayMs) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool PixmapCacheTrim::eventFilter(QObject*, QEvent* event) {
    // One timer from the first paint on, not one per paint: a stream's frames cost nothing
    // here, and the cache is emptied once every delay while it runs.
    if (event->type() == QEvent::Paint && !m_timer.isActive()) {
        m_timer.start(m_delayMs, Qt::CoarseTimer, this);
    }
    return false;
}

void PixmapCacheTrim::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timer.stop();
    // Clearing also stops the cache's own ageing timer until something is cached again.
    QPixmapCache::clear();
}

}  // namespace wexley
