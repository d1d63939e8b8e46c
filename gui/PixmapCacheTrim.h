// Empties Qt's pixmap cache a little after painting stops. The cache ages its entries on a
// timer that runs while it holds any, which would wake an idle window every 30 s; what the
// style caches (scroll bar and frame pieces) is cheap to draw again.
#pragma once

#include <QBasicTimer>
#include <QObject>

namespace wexley {

class PixmapCacheTrim : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 2000;

    // Watches every paint of the application it is made in; empties the cache `delayMs`
    // after the first paint since the last emptying.
    explicit PixmapCacheTrim(int delayMs = kDelayMs, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_delayMs;
    QBasicTimer m_timer;
};

}  // namespace wexley
