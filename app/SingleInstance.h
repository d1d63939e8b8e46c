// One running copy per user: a local server answers later copies, a lock file marks a copy
// that is running (or still starting, or closing).
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace wexley {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start { First, AskedOtherToShow, OtherHoldsMarker };

    static constexpr const char* kAlreadyRunning =
        "WexleyTerm is already running, this copy is exiting!";

    // `name` defaults to "WexleyTerm_Running" and the user's id.
    explicit SingleInstance(QString name = {});
    Start Claim();

signals:
    // Another copy was started: the main window should come forward.
    void showRequested();

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

}  // namespace wexley
