// One running copy per user and display: a local socket in the user's runtime folder answers
// later copies started on the same display, a lock file beside it marks a copy that is
// running (or still starting, or closing). Plain POSIX sockets: the network module would
// be loaded at every start for this one socket.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <map>
#include <memory>

class QSocketNotifier;

namespace wexley {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start { First, AskedOtherToShow, OtherHoldsMarker };

    static constexpr const char* kAlreadyRunning =
        "WexleyTerm is already running, this copy is exiting!";

    // `name` defaults to "WexleyTerm_Running"; the display is added to it.
    explicit SingleInstance(QString name = {});
    // Closes the socket and removes its file, when this copy listened.
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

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
    struct Caller {
        QSocketNotifier* notifier = nullptr;
        QByteArray request;
    };
    bool Listen();
    void Accept();
    void Read(int fd);
    void Drop(int fd);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier* m_accept = nullptr;
    std::map<int, Caller> m_callers;
};

}  // namespace wexley
