// Tells when the keyboard's lock indicators change, in any program, from the X server's own
// keyboard events: nothing runs while they stay as they are.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace wexley {

class LockKeyEvents : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit LockKeyEvents(QObject* parent = nullptr);
    ~LockKeyEvents() override;

    // Asks the X server for the indicator events. False where there is none (another
    // platform): then nothing is ever reported.
    bool Start();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    int m_eventBase = -1;  // the keyboard extension's event code; -1 until started
};

}  // namespace wexley
