// The main window: the terminal windows inside it, the status bar, and the two menus
// (one while no terminal window is open, one while a terminal window is active).
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>

#include "DeviceMap.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

class QPrinter;

namespace wexley {

class CWexleyTermView;
class ElidedLabel;
class PortEvents;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kRecentFiles = 4;

    CMainFrame();
    ~CMainFrame() override;

    // New / New Terminal: a terminal window, shown and fitted into the main window.
    CWexleyTermView* NewTerminal();
    // Open...: any file; it joins the recent files and opens a terminal window.
    void OpenFile(const QString& path);
    // Files another start of the program handed over: this window comes forward and opens
    // the first kMaxWindowsAtOnce of them, saying on the status bar what it left.
    void TakeHandOver(const QStringList& files);
    CWexleyTermView* ActiveView() const;
    QList<CWexleyTermView*> Views() const;

    // Runs a command as its menu item would; false when it is disabled or unknown.
    bool RunCommand(int id);
    QAction* Action(int id) const;
    // Which menu is shown: 128 without terminal windows, 129 with.
    int MenuShown() const { return m_menuShown; }
    QString MessageText() const;

    // Made on first use: a printer asks the print system (CUPS) about itself, which no start
    // needs to wait for.
    QPrinter& Printer();

    // The status bar's field for the active window's port and line rate, hidden while empty.
    QLabel* PortRateLabel() const;

public slots:
    void SetPortRate(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QString& prompt = {},
                        const QKeySequence& key = {});
    void ShowMenu(int which);
    void UpdateCommands();
    void Dispatch(int id);
    void FitAround(QMdiSubWindow* frame);
    void UpdateRecentFiles();
    void ListWindows(QMenu* menu);
    void SetMessageText(const QString& text);
    void ShowReady();
    void ShowLockKeys();
    // Watches for ports that come and go, the paths of `map` among them.
    void WatchPorts(const DeviceMap& map);
    void OnPortsChanged();
    // The dialog and the windows hear of a port list refreshed just now.
    void AnnouncePortsChanged();
    void OnSettingsChanged();

    QMdiArea* m_mdi = nullptr;
    QAction* m_windowList = nullptr;  // the Window menu's separator before the window list
    ElidedLabel* m_message = nullptr;
    ElidedLabel* m_portRate = nullptr;
    PortEvents* m_portEvents = nullptr;
    QLabel* m_indicators[3] = {};
    QList<QMenu*> m_menus[2];           // the menus of 128 and of 129, swapped on the one menu bar
    std::map<int, QAction*> m_actions;  // menu 129's commands by id
    std::map<int, QAction*> m_mainActions;
    QList<QAction*> m_recent[1];  // the recent files stand in the first menu only
    int m_menuShown = 0;
    bool m_closing = false;
    std::unique_ptr<QPrinter> m_printer;
};

}  // namespace wexley
