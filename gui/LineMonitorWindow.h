// View > Line Monitor: a terminal window's line in frames, both directions, with time
// stamps, hex and text; filtered by direction and card, paused, cleared, copied and saved.
// The session records only while this window is open.
#pragma once

#include <QTimer>
#include <QWidget>

#include "LineMonitor.h"
#include "MonitorListing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wexley {

class MonitorView;
class TerminalSession;

class LineMonitorWindow : public QWidget {
    Q_OBJECT
public:
    LineMonitorWindow(TerminalSession& session, const QString& title, QWidget* parent = nullptr);
    ~LineMonitorWindow() override;

    // The lines shown now, for tests.
    QString ShownText() const;
    QCheckBox& ShowReceived() { return *m_received; }
    QCheckBox& ShowSent() { return *m_sent; }
    QLineEdit& CardFilter() { return *m_card; }
    QPushButton& PauseButton() { return *m_pause; }
    // Writes what the filter shows, as text, or as CSV for a name ending in ".csv".
    bool SaveTo(const QString& path);
    // Takes what arrived since the last look (the timer does this every 100 ms).
    void Refresh();

private:
    void Rebuild();
    MonitorTime TimeMode() const;

    TerminalSession& m_session;
    LineMonitor& m_monitor;
    MonitorListing m_listing;
    MonitorView* m_view;
    QCheckBox* m_received;
    QCheckBox* m_sent;
    QLineEdit* m_card;
    QComboBox* m_time;
    QPushButton* m_pause;
    QLabel* m_dropped;
    QTimer m_timer;
};

}  // namespace wexley
