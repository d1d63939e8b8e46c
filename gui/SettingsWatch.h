// The settings file, watched while the program runs: the operator may edit it by hand (the
// device map, when a server moved), besides the program's own writes. `changed` comes once
// the file has been quiet for a moment, with the settings read again; what changed, if
// anything (most often nothing: a write of our own), is the listener's to find out.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSettings>
#include <QTimer>

namespace wexley {

class SettingsWatch : public QObject {
    Q_OBJECT
public:
    // How long the file must be quiet: an editor may write it in several steps.
    static constexpr int kSettleMs = 100;

    explicit SettingsWatch(QSettings& settings, QObject* parent = nullptr);

signals:
    void changed();

private:
    void Arm();
    void Settled();

    QSettings& m_settings;
    QString m_file;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

}  // namespace wexley
