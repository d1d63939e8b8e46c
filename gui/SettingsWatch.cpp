#include "SettingsWatch.h"

#include <QFileInfo>

namespace wexley {

SettingsWatch::SettingsWatch(QSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_file(settings.fileName()) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &SettingsWatch::Settled);
    auto touched = [this] {
        Arm();
        m_settle.start();
    };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, touched);
    Arm();
}

// QSettings and most editors write a new file and rename it over the old one: the watch on
// the old file ends with it, and only the folder tells that the new one is there. A folder
// not made yet (no setting written so far) is awaited from the nearest one above it.
void SettingsWatch::Arm() {
    QString folder = QFileInfo(m_file).absolutePath();
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder) {
        folder = QFileInfo(folder).absolutePath();
    }
    for (const QString& watched : m_watcher.directories()) {
        if (watched != folder) {
            m_watcher.removePath(watched);
        }
    }
    if (!m_watcher.directories().contains(folder)) {
        m_watcher.addPath(folder);
    }
    if (QFileInfo::exists(m_file) && !m_watcher.files().contains(m_file)) {
        m_watcher.addPath(m_file);
    }
}

void SettingsWatch::Settled() {
    if (!QFileInfo::exists(m_file)) {
        return;  // between an editor's delete and its write: the new file tells again
    }
    m_settings.sync();  // reads what others wrote
    emit changed();
}

}  // namespace wexley
