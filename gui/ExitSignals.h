// SIGTERM, SIGINT and SIGHUP as requests to end the program: the handler only writes the
// signal's number into a pipe, and `received` is emitted from the event loop, where ending
// the program properly is allowed.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace wexley {

class ExitSignals : public QObject {
    Q_OBJECT
public:
    // One at a time in a program. A signal that was ignored when the program started (nohup,
    // a shell's background job) stays ignored.
    explicit ExitSignals(QObject* parent = nullptr);
    // Puts back the default actions.
    ~ExitSignals() override;

    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

signals:
    // Emitted once, for the first signal; later ones take their default action, so a second
    // Ctrl+C ends a program whose clean end hangs.
    void received(int signal);

private:
    void Take();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace wexley
