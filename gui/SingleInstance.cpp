#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

namespace wexley {

namespace {

constexpr int kAnswerMs = 500;
constexpr qint64 kMaxRequest = 64 * 1024;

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

SingleInstance::Start SingleInstance::Claim(const QStringList& arguments) {
    // A copy that answers is handed the arguments and asked to show itself; this one ends.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(kAnswerMs)) {
        QByteArray request("show\n");
        for (const QString& argument : arguments) {
            request += QFileInfo(argument).absoluteFilePath().toUtf8() + '\n';
        }
        probe.write(request);
        probe.waitForBytesWritten(kAnswerMs);
        probe.disconnectFromServer();
        return Start::AskedOtherToShow;
    }
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);  // only a dead holder's lock is stale
    if (!m_lock->tryLock(0)) {
        return Start::OtherHoldsMarker;
    }
    QLocalServer::removeServer(m_path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(m_path);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            // The request ends when the other copy hangs up; nothing else is waited for.
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (socket->bytesAvailable() > kMaxRequest) {
                    socket->abort();
                }
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                const QList<QByteArray> lines = socket->readAll().split('\n');
                socket->deleteLater();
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
            });
        }
    });
    return Start::First;
}

}  // namespace wexley
