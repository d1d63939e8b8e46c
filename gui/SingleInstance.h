// One running copy per user and display: a local server in the user's runtime folder answers
// later copies started on the same display, a lock file beside it marks a copy that is
// running (or still starting, or closing).
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

namespace wexley {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start { First, AskedOtherToShow, OtherHoldsMarker };

    static constexpr const char* kAlreadyRunning =
        "WexleyTerm is already running, this copy is exiting!";

    // `name` defaults to "WexleyTerm_Running"; the display is added to it.
    explicit SingleInstance(QString name = {});
    // `arguments` (file paths, made absolute) go to the running copy when there is one.
    Start Claim(const QStringList& arguments = {});
    // Where the socket and the lock live.
    QString ServerPath() const { return m_path; }

    // The display this process shows on, as a file-name-safe tag ("x11-_0", "offscreen").
    static QString DisplayTag();

signals:
    // Another copy was started: the main window should come forward and open `arguments`.
    void showRequested(const QStringList& arguments);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

}  // namespace wexley
