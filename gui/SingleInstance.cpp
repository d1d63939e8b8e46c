#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wexley {

namespace {

constexpr int kAnswerMs = 500;
constexpr qsizetype kMaxRequest = 64 * 1024;

// False when the path does not fit an AF_UNIX address.
bool AddressOf(const QString& path, sockaddr_un& address, socklen_t& length) {
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bytes.size() + 1);
    return true;
}

// Hands the request to a copy listening at `path`: false when none answers in time.
bool AskRunningCopy(const QString& path, const QByteArray& request) {
    sockaddr_un address{};
    socklen_t length = 0;
    if (!AddressOf(path, address, length)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Bounds the connect (a full backlog) and the write (a copy that does not read).
    timeval limit{0, kAnswerMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent,
                                 static_cast<std::size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the copy answered, so it is asked to show even if the files were cut
        }
        sent += n;
    }
    ::close(fd);
    return true;
}

}  // namespace

QString SingleInstance::DisplayTag() {
    QString tag = QGuiApplication::platformName();
    const QByteArray display =
        qgetenv(tag == QLatin1String("wayland") ? "WAYLAND_DISPLAY" : "DISPLAY");
    if (!display.isEmpty()) {
        tag += QLatin1Char('-') + QString::fromLocal8Bit(display);
    }
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return tag;
}

SingleInstance::SingleInstance(QString name) {
    if (name.isEmpty()) {
        name = QStringLiteral("WexleyTerm_Running");
    }
    // The runtime folder is the user's own (mode 0700) and is not shared between machines
    // the way a home folder can be; a copy on another display is another desktop.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    m_path = dir + QLatin1Char('/') + name + QLatin1Char('-') + DisplayTag();
}

SingleInstance::~SingleInstance() {
    for (auto& [fd, caller] : m_callers) {
        delete caller.notifier;
        ::close(fd);
    }
    if (m_listener >= 0) {
        delete m_accept;
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

SingleInstance::Start SingleInstance::Claim(const QStringList& arguments) {
    // A copy that answers is handed the arguments and asked to show itself; this one ends.
    QByteArray request("show\n");
    for (const QString& argument : arguments) {
        request += QFileInfo(argument).absoluteFilePath().toUtf8() + '\n';
    }
    if (AskRunningCopy(m_path, request)) {
        return Start::AskedOtherToShow;
    }
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);  // only a dead holder's lock is stale
    if (!m_lock->tryLock(0)) {
        return Start::OtherHoldsMarker;
    }
    Listen();  // without the socket this copy still runs; later ones start copies of their own
    return Start::First;
}

bool SingleInstance::Listen() {
    sockaddr_un address{};
    socklen_t length = 0;
    if (!AddressOf(m_path, address, length)) {
        return false;
    }
    const QByteArray file = QFile::encodeName(m_path);
    ::unlink(file.constData());  // a socket left by a copy that died; the lock says none runs
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::chmod(file.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_accept = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_accept, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void SingleInstance::Accept() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;  // EAGAIN: none left; anything else is the caller's failure, not ours
        }
        // Only this user's copies may hand us files: the socket may sit in a shared folder.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        Caller& caller = m_callers[fd];
        caller.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(caller.notifier, &QSocketNotifier::activated, this, [this, fd] { Read(fd); });
    }
}

// The request ends when the other copy hangs up; nothing else is waited for.
void SingleInstance::Read(int fd) {
    const auto found = m_callers.find(fd);
    if (found == m_callers.end()) {
        return;
    }
    QByteArray& request = found->second.request;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            request.append(buffer, n);
            if (request.size() > kMaxRequest) {
                Drop(fd);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        break;  // the end, or an error: what came is the request
    }
    const QList<QByteArray> lines = request.split('\n');
    Drop(fd);
    if (lines.isEmpty() || lines.first() != "show") {
        return;
    }
    QStringList arguments;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty()) {
            arguments.append(QString::fromUtf8(lines[i]));
        }
    }
    emit showRequested(arguments);
}

void SingleInstance::Drop(int fd) {
    const auto found = m_callers.find(fd);
    if (found == m_callers.end()) {
        return;
    }
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();  // it may be the one whose signal runs now
    m_callers.erase(found);
    ::close(fd);
}

}  // namespace wexley
