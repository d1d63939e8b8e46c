// A terminal window's form: card address, character delay, the four buttons and the screen.
// It forwards everything to its TerminalSession and shows what the session decides.
#pragma once

#include <QClipboard>

#include <QBasicTimer>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "Dialogs.h"
#include "LineMonitorWindow.h"
#include "TerminalSession.h"

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSocketNotifier;

namespace wexley {

class CardCommandDialog;
class OperationScope;
class QtSettings;
class ScreenWidget;

class CWexleyTermView : public QWidget, public TerminalUi {
    Q_OBJECT
public:
    explicit CWexleyTermView(QWidget* parent = nullptr);
    ~CWexleyTermView() override;

    // The first show: binds the remembered port and starts the poll.
    void OnInitialUpdate();

    // The window's commands, by identifier, with their enable and check rules.
    void OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;

    // Draws the whole screen text onto one page; returns the font it drew with.
    QFont PaintPrint(QPrinter* printer);

    // Moves the controls' contents into the session (true) or back (false).
    void UpdateData(bool save);

    TerminalSession& Session() { return *m_session; }
    ScreenWidget& Screen() { return *m_screen; }
    QLineEdit& CardAddressField() { return *m_address; }
    QPushButton& StatusButton() { return *m_status; }
    QPushButton& ConfigureButton() { return *m_configure; }
    QPushButton& ControlButton() { return *m_control; }
    CardCommandDialog* CommandDialog() { return m_pCommandDialog; }
    // View > Line Monitor: opens this window's monitor, or brings it forward.
    LineMonitorWindow* ShowLineMonitor();

    // TerminalUi
    void MessageBox(const std::string& text) override;
    void Trace(const std::string& line) override;
    void Beep() override;
    void FocusScreen() override;
    void CaptureFailed(const std::string& reason) override;
    void SetTitle(const std::string& title) override;
    void SetMessageText(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::string AskCaptureFile(const std::string& proposal) override;
    void SetConfigureLabel(const std::string& label) override;
    void SetStatusEnabled(bool enabled) override;
    void StartPoll(int periodMs) override;
    void StopPoll() override;
    void WaitReadable(int handle) override;
    void StartFlushTimer(int ms) override;
    void StartReconnectTimer(int ms) override;
    void StopReconnectTimer() override;
    void WaitCursor(bool on) override;
    std::string AskSendFile(const std::string& proposal) override;
    bool AskSessionLog(SessionLogSettings& settings) override;
    void HideCommandDialog() override;
    void BeginOperation() override;
    void EndOperation() override;
    PortDialogEnd RunPortDialog(AMiniTessel& link, int& port, std::string& name,
                                int& rate) override;
    void SetLineText(const std::string& text) override;
    // The window's port and rate as the status bar shows them.
    QString LineText() const { return m_lineText; }
    std::unique_ptr<ProgressWindow> CreateProgress(const std::string& message,
                                                   bool cancelable) override;
    void RepaintTerminal() override;

    // A device came or went (the main window watches them).
    void OnPortsChanged();

signals:
    void messageText(const QString& text);
    void lineText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildForm();
    void OnControl();
    // The clipboard's text (or X's primary selection) to the card.
    void PasteFrom(QClipboard::Mode mode);
    static bool IsPasteKey(const QKeyEvent& key);
    void AfterCommand();
    void OnReadable();
    // The reconnect timer ran out.
    void OnReconnectTick();
    void ShowBox(const QString& text, Dialogs::Icon icon);

    std::unique_ptr<QtSettings> m_settings;
    std::unique_ptr<SerialDevice> m_device;
    std::unique_ptr<TerminalSession> m_session;
    ScreenWidget* m_screen = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_delay = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_status = nullptr;
    QPushButton* m_configure = nullptr;
    QPushButton* m_control = nullptr;
    QBasicTimer m_poll;
    QTimer m_reconnect;                  // single shot: the next try of a vanished device
    QSocketNotifier* m_ready = nullptr;  // wakes the window when a silent line has bytes
    CardCommandDialog* m_pCommandDialog = nullptr;
    QPointer<LineMonitorWindow> m_monitor;  // View > Line Monitor, while it is open
    std::unique_ptr<OperationScope> m_operation;
    QString m_lineText;
    bool m_closing = false;  // the window is going: no more boxes
    int m_reading = 0;       // inside a read of the line (poll, wake-up, a queued byte)
};

}  // namespace wexley
