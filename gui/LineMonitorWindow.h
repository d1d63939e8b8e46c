// View > Line Monitor: a terminal window's line in frames, both directions, with time
// stamps, hex and text; filtered by direction and card, paused, cleared, copied and saved.
// The session records only while this window is open.
#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>

#include "LineMonitor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace wexley {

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
    bool Shown(const MonitorFrame& frame) const;
    void Rebuild();
    void Append(const MonitorFrame& frame, const MonitorFrame* previous);
    MonitorTime TimeMode() const;

    TerminalSession& m_session;
    LineMonitor& m_monitor;
    QPlainTextEdit* m_text;
    QCheckBox* m_received;
    QCheckBox* m_sent;
    QLineEdit* m_card;
    QComboBox* m_time;
    QPushButton* m_pause;
    QLabel* m_dropped;
    QTimer m_timer;
    std::uint64_t m_taken = 0;  // the monitor's closed frames already looked at
    // The last frame shown, for the time since it (a copy: the record may drop it).
    std::optional<MonitorFrame> m_last;
};

}  // namespace wexley
