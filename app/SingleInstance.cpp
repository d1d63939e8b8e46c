/*
 * Settles which copy of the program runs on and which hands over. Claim() first tries the local
 * socket of that name and sends "show" to a copy that answers. Otherwise the lock file decides,
 * and only its holder opens the socket, turning each "show" it later receives into
 * showRequested().
 */
#include "app/SingleInstance.h"

#include <unistd.h>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace wexley {

SingleInstance::SingleInstance(QString name) : m_name(std::move(name)) {
    if (m_name.isEmpty()) {
        m_name = QStringLiteral("WexleyTerm_Running-%1").arg(::getuid());
    }
}

SingleInstance::Start SingleInstance::Claim() {
    // A copy that answers is asked to show itself; this one then ends quietly.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500)) {
        probe.write("show\n");
        probe.waitForBytesWritten(500);
        probe.disconnectFromServer();
        return Start::AskedOtherToShow;
    }
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    // Kept as a member because the lock is released when the QLockFile is destroyed.
    m_lock = std::make_unique<QLockFile>(dir + QLatin1Char('/') + m_name + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);  // only a dead holder's lock is stale
    if (!m_lock->tryLock(0)) {
        return Start::OtherHoldsMarker;
    }
    // A crashed copy can leave its socket file behind, which would make listen() fail. Removing it
    // waits until the lock is held, so a copy still starting keeps its own.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(m_name);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith("show")) {
                    emit showRequested();
                }
                // Deferred, since this runs inside the socket's own signal.
                socket->deleteLater();
            });
        }
    });
    return Start::First;
}

}  // namespace wexley
