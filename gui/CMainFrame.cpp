/*
 * Runs the main window: it owns the MDI area with the terminal windows, the status bar and two
 * sets of menus, one shown with no terminal open and one with. A menu choice, a shortcut or an Alt
 * key ends in Dispatch, which handles the window's own commands and passes the rest to the active
 * view. Signals flow the other way: views report their message and line texts, and the port and
 * settings watchers make the port list new before the dialogs and views are told. Once m_closing
 * is set, the menus are no longer swapped, as the windows they depend on are going.
 */
#include "CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QStatusBar>
#include <cstdio>
#include <memory>

#include "AAboutDlg.h"
#include "CChildFrame.h"
#include "CWexleyTermView.h"
#include "Dialogs.h"
#include "ElidedLabel.h"
#include "FilesToOpen.h"
#include "Ids.h"
#include "LinuxPortWatch.h"
#include "LockKeyEvents.h"
#include "LockKeys.h"
#include "PortChooserDialog.h"
#include "PortEvents.h"
#include "QtSettings.h"
#include "SerialSupport.h"
#include "SettingsWatch.h"
#include "SystemPorts.h"

namespace wexley {

namespace {

constexpr const char* kRecentSection = "Recent File List";

// The settings key of recent file `n` (1 is the newest).
QString RecentKey(int n) {
    // The slash puts the key in a group of the settings, so the newest file is kept under "Recent
    // File List/File1".
    return QStringLiteral("%1/File%2").arg(QLatin1String(kRecentSection)).arg(n);
}

// The terminal window's Alt keys: they act before the menu bar's mnemonics, as an accelerator
// table does, and the menu shows them.
constexpr std::pair<int, int> kAltKeys[] = {
    {Qt::Key_F, ids::kFindCards},      {Qt::Key_K, ids::kCaptureToFile},
    {Qt::Key_M, ids::kMouseSelection}, {Qt::Key_P, ids::kFilePrint},
    {Qt::Key_T, ids::kTruncate80},     {Qt::Key_W, ids::kWrap80}};

}  // namespace

CMainFrame::CMainFrame() {
    setWindowTitle(QStringLiteral("WexleyTerm"));
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    // Every field is one line: a long message (the dialout hint, a network address) is cut
    // short, whole in its tooltip, so the bar never grows over the terminal window's last row.
    m_message = new ElidedLabel(this);
    statusBar()->addWidget(m_message, 1);
    m_portRate = new ElidedLabel(this);
    m_portRate->setObjectName(QStringLiteral("portRate"));
    m_portRate->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_portRate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A long network address is cut short rather than crowding the message out.
    m_portRate->setMaximumWidth(32 * m_portRate->fontMetrics().averageCharWidth());
    m_portRate->hide();
    statusBar()->addPermanentWidget(m_portRate);
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        m_indicators[i] = new QLabel(QString::fromLatin1(names[i]), this);
        m_indicators[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Greyed means the lock is off. The labels stand in the order ShowLockKeys uses: 0 caps, 1
        // num, 2 scroll.
        m_indicators[i]->setEnabled(false);
        statusBar()->addPermanentWidget(m_indicators[i]);
    }
    // The lock keys can change in any program: the X server says when, and a key of ours
    // shows at once as well (see eventFilter).
    auto* locks = new LockKeyEvents(this);
    connect(locks, &LockKeyEvents::changed, this, &CMainFrame::ShowLockKeys);
    // The signal tells of later changes, so the state at the start is read here, after listening
    // has begun: a change in between is not lost. When Start fails the three stay grey until a
    // lock key is released in this window.
    if (locks->Start()) {
        ShowLockKeys();
    }
    ShowReady();
    BuildMenus();
    ShowMenu(ids::kMainMenu);
    // A filter on the application sees a key before the focused widget does. It also gets the
    // events of other windows, so eventFilter has to narrow them down to this one.
    QApplication::instance()->installEventFilter(this);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        // The list decides, not the signal's argument: that is null when no subwindow is active,
        // which can be so while terminal windows are still open.
        ShowMenu(m_mdi->subWindowList().isEmpty() ? ids::kMainMenu : ids::kTerminalMenu);
        // The port and rate shown are the active window's.
        const CWexleyTermView* active = ActiveView();
        SetPortRate(active != nullptr ? active->LineText() : QString());
    });
    WatchPorts(QtSettings().DeviceMap());
    auto* settings = new SettingsWatch(QtSettings::Store(), this);
    connect(settings, &SettingsWatch::changed, this, &CMainFrame::OnSettingsChanged);
    resize(640, 480);
}

// Adapters come and go while the program runs: the port list follows them, and so do the
// Serial Port Interface dialog and the terminal windows.
void CMainFrame::WatchPorts(const DeviceMap& map) {
    std::vector<std::string> mapped;
    for (const auto& [number, path] : map) {
        mapped.push_back(path);
    }
    auto watch = std::make_unique<LinuxPortWatch>("/dev", std::move(mapped));
    static bool told = false;
    // Read while the watch is still ours, as it is moved into PortEvents below. WatchPorts runs
    // again after an edit of the device map, and the flag keeps the same complaint from being
    // printed each time.
    if (!watch->Problem().empty() && !told) {
        told = true;
        std::fprintf(stderr, "wexleyterm: %s\n", watch->Problem().c_str());
    }
    // The old watcher takes its connection with it. Left alive, it would go on reporting the old
    // paths, and a change in /dev would be handled twice.
    delete m_portEvents;
    m_portEvents = new PortEvents(std::move(watch), this);
    connect(m_portEvents, &PortEvents::changed, this, &CMainFrame::OnPortsChanged);
}

void CMainFrame::OnPortsChanged() {
    // The list is refreshed before the announcement, so that those told of the change find the new
    // ports in it.
    g_serialSupport.Refresh();  // a failed version query leaves the list as it was
    AnnouncePortsChanged();
}

// The operator edited the device map: the list is built from the new one, a window waiting
// for an entry whose path changed looks for the new path, and the new paths are watched.
// Anything else in the file (most often a write of our own) changes nothing here.
void CMainFrame::OnSettingsChanged() {
    const DeviceMap after = QtSettings().DeviceMap();
    // A copy, taken before SetDeviceMap replaces the map: MovedEntries needs both the old and the
    // new one.
    const DeviceMap before = SystemPortSource().DeviceMap();
    if (after == before) {
        return;
    }
    SystemPortSource().SetDeviceMap(after);
    WatchPorts(after);
    g_serialSupport.Refresh();
    const std::vector<MovedEntry> moved = MovedEntries(before, after);
    for (CWexleyTermView* view : Views()) {
        for (const MovedEntry& entry : moved) {
            // The sessions learn their new paths before AnnouncePortsChanged has the views look
            // for their ports; the other way round, a waiting window would look for the old path
            // once more.
            view->Session().PortMoved(entry.from, entry.to);
        }
    }
    AnnouncePortsChanged();
}

void CMainFrame::AnnouncePortsChanged() {
    // Going through the application's top-level widgets finds an open port dialog whoever opened
    // it, so no pointer to it has to be kept.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<PortChooserDialog*>(top)) {
            dialog->PortsChanged();
        }
    }
    for (CWexleyTermView* view : Views()) {
        view->OnPortsChanged();
    }
}

void CMainFrame::ShowReady() {
    m_message->SetText(QStringLiteral("Ready"));
}

void CMainFrame::SetMessageText(const QString& text) {
    m_message->SetText(text.isEmpty() ? QStringLiteral("Ready") : text);  // nothing to report
}

QLabel* CMainFrame::PortRateLabel() const {
    return m_portRate;
}

void CMainFrame::SetPortRate(const QString& text) {
    m_portRate->SetText(text);
    // An empty text hides the field altogether, so no empty sunken frame stays behind when there
    // is no line to show.
    m_portRate->setVisible(!text.isEmpty());
}

QString CMainFrame::MessageText() const {
    return m_message->text();
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, const QString& prompt,
                                const QKeySequence& key) {
    QString label = text;
    // The key's code is the letter's own character code, so Find Cards is labelled "&Find Cards",
    // a tab and "Alt+F". The part after the tab is only displayed; the key itself is caught in
    // eventFilter.
    for (const auto& [code, command] : kAltKeys) {
        if (command == id) {
            label += QStringLiteral("\tAlt+") + QChar(code);
        }
    }
    QAction* action = menu->addAction(label);
    // The number stored here is how BuildMenus later finds the command of an action; separators
    // and submenu titles carry none.
    action->setData(id);
    action->setStatusTip(prompt);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    return action;
}

void CMainFrame::BuildMenus() {
    // One menu bar whose menus are swapped: a bar handed to setMenuWidget() is Qt's to delete.
    auto* bar = new QMenuBar(this);
    setMenuBar(bar);
    // Set 0 is the one for no terminal window, set 1 the one for an active terminal; ShowMenu
    // picks them by the same index. The menus are children of this window, so they outlive their
    // time in the bar.
    auto addMenu = [this](int set, const QString& title) {
        auto* menu = new QMenu(title, this);
        m_menus[set].append(menu);
        return menu;
    };
    // Every Ctrl+letter typed into a terminal window is the card's: New and Open take Shift.
    const QKeySequence newKey(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    const QKeySequence openKey(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    // Menu 128: no terminal window open.
    {
        QMenu* file = addMenu(0, tr("&File"));
        m_mainActions[ids::kFileNew] = AddCommand(file, ids::kFileNew, tr("&New"), {}, newKey);
        m_mainActions[ids::kFileOpen] =
            AddCommand(file, ids::kFileOpen, tr("&Open..."), {}, openKey);
        file->addSeparator();
        m_mainActions[ids::kFilePrintSetup] =
            AddCommand(file, ids::kFilePrintSetup, tr("P&rint Setup..."));
        file->addSeparator();
        for (int i = 0; i < kRecentFiles; ++i) {
            // Kept in m_recent and not in m_mainActions, so Action and RunCommand do not find
            // these entries. Dispatch knows them by their range of numbers.
            m_recent[0].append(AddCommand(file, ids::kFileMru + i, tr("Recent File")));
        }
        file->addSeparator();
        m_mainActions[ids::kAppExit] = AddCommand(file, ids::kAppExit, tr("E&xit"));
        QMenu* view = addMenu(0, tr("&View"));
        m_mainActions[ids::kViewStatusBar] =
            AddCommand(view, ids::kViewStatusBar, tr("&Status Bar"));
        QMenu* help = addMenu(0, tr("&Help"));
        m_mainActions[ids::kAppAbout] =
            AddCommand(help, ids::kAppAbout, tr("&About WexleyTerm..."));
    }
    // Menu 129: a terminal window is active.
    {
        QMenu* file = addMenu(1, tr("&File"));
        AddCommand(file, ids::kFileNew, tr("&New Terminal"), {}, newKey);
        AddCommand(file, ids::kSerialPortInterface, tr("&Serial Port Interface..."));
        AddCommand(file, ids::kFileClose, tr("&Close"));
        file->addSeparator();
        AddCommand(file, ids::kFindCards, tr("&Find Cards"),
                   tr("Test for all possible cards on the current COM port."));
        file->addSeparator();
        AddCommand(file, ids::kSendFile, tr("&Send File to Card"),
                   tr("Download a file to the Card"));
        AddCommand(file, ids::kCaptureToFile, tr("C&apture to File"),
                   tr("Receive data from the Card into a file."));
        AddCommand(file, ids::kSessionLog, tr("Session &Log..."),
                   tr("Keep a time-stamped text log of what crosses the line and what happens."));
        file->addSeparator();
        AddCommand(file, ids::kFilePrintPreview, tr("Print Preview"), tr("Display full pages"));
        AddCommand(file, ids::kFilePrint, tr("&Print..."), tr("Print the active document"));
        AddCommand(file, ids::kFilePrintSetup, tr("P&rint Setup..."));
        file->addSeparator();
        AddCommand(file, ids::kAppExit, tr("E&xit"));
        QMenu* edit = addMenu(1, tr("&Edit"));
        // Ctrl+V is the card's. The terminal screen takes its paste keys itself
        // (CWexleyTermView::eventFilter), as typed keys are the screen's.
        AddCommand(edit, ids::kEditPaste, tr("&Paste\tCtrl+Shift+V"),
                   tr("Send the clipboard's text to the card."));
        QMenu* view = addMenu(1, tr("&View"));
        AddCommand(view, ids::kViewStatusBar, tr("&Status Bar"));
        AddCommand(view, ids::kLineMonitor, tr("&Line Monitor"),
                   tr("Both directions of the line, frame by frame, with their times."));
        QMenu* options = addMenu(1, tr("Options"));
        AddCommand(options, ids::kTruncate80, tr("Truncate at 80"),
                   tr("Truncate all data past column 80."));
        AddCommand(options, ids::kWrap80, tr("Wrap at 80"), tr("Wrap long lines at column 80"));
        options->addSeparator();
        AddCommand(options, ids::kMouseSelection, tr("Mouse Selection"),
                   tr("Use the mouse in Configuration mode to select menu items and numbers."));
        options->addSeparator();
        AddCommand(options, ids::kResetComPort, tr("Reset Com Port"),
                   tr("Close and reopen the COM port to try to reset it."));
        QMenu* rates = options->addMenu(tr("New Baud Rate"));
        const char* labels[] = {"4800",   "9600", "19200", "38400", "57600",
                                "115.2k", "250k", "500k",  "1000k"};
        for (int i = 0; i < 9; ++i) {
            // The labels must stand in the order of the command numbers: the fourth, 38400, sends
            // kBaud4800 + 3.
            AddCommand(rates, ids::kBaud4800 + i, QString::fromLatin1(labels[i]));
        }
        options->addSeparator();
        AddCommand(options, ids::kReconnect, tr("Reconnect Automatically"),
                   tr("Bind the port again when its vanished device comes back."));
        AddCommand(options, ids::kPastePacing, tr("Paste Pacing..."),
                   tr("How fast pasted text goes to the card, and what a line end sends."));
        options->addSeparator();
        AddCommand(options, ids::kSendBreak, tr("Send Break"),
                   tr("Send a break on the line, as a close or reset does."));
        QMenu* windows = addMenu(1, tr("&Window"));
        AddCommand(windows, ids::kWindowCascade, tr("&Cascade"));
        AddCommand(windows, ids::kWindowTile, tr("&Tile"));
        windows->addSeparator();
        // Ctrl+Tab is not the card's (the terminal lets it through); Ctrl+letters are.
        AddCommand(windows, ids::kWindowNext, tr("Ne&xt Window"), {}, QKeySequence::NextChild);
        AddCommand(windows, ids::kWindowPrevious, tr("Pre&vious Window"), {},
                   QKeySequence::PreviousChild);
        // This separator marks where the list of windows starts. ListWindows removes whatever
        // follows it at each opening, so a fixed entry has to be added above it.
        m_windowList = windows->addSeparator();
        connect(windows, &QMenu::aboutToShow, this, [this, windows] { ListWindows(windows); });
        QMenu* help = addMenu(1, tr("&Help"));
        AddCommand(help, ids::kAppAbout, tr("&About WexleyTerm..."));
        // The rates menu is named on its own because the options menu holds just its title, not
        // its entries. The window list is still empty here, so its entries do not get into
        // m_actions.
        for (QMenu* menu : {file, edit, view, options, rates, windows, help}) {
            connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
            for (QAction* action : menu->actions()) {
                if (!action->data().isNull()) {
                    m_actions[action->data().toInt()] = action;
                }
            }
        }
    }
    // The status bar command has an action in each set. UpdateCommands leaves the mark alone, and
    // Dispatch sets both, so the two agree when the menus are swapped.
    for (QAction* action : {m_mainActions[ids::kViewStatusBar], m_actions[ids::kViewStatusBar]}) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    for (const int id : {ids::kTruncate80, ids::kWrap80, ids::kMouseSelection, ids::kCaptureToFile,
                         ids::kReconnect, ids::kSessionLog}) {
        // Qt flips the mark of a checkable action at each click, whatever the command then does.
        // UpdateCommands puts it right from the view when the menu is next opened.
        m_actions[id]->setCheckable(true);
    }
    UpdateRecentFiles();
}

void CMainFrame::ShowMenu(int which) {
    if (m_closing) {
        return;  // the windows are going; no menu to switch to
    }
    // The bar is rebuilt only when the set changes, but the commands are updated in either case:
    // another terminal window with other states may have become active.
    if (which != m_menuShown) {
        m_menuShown = which;
        QMenuBar* bar = menuBar();
        bar->clear();  // the menus belong to this window, not to the bar
        for (QMenu* menu : m_menus[which == ids::kMainMenu ? 0 : 1]) {
            bar->addMenu(menu);
        }
    }
    UpdateCommands();
}

void CMainFrame::UpdateCommands() {
    CWexleyTermView* view = ActiveView();
    // m_actions holds the terminal set, so without a view there is nothing to bring up to date;
    // the main set's entries keep their state.
    if (view == nullptr) {
        return;
    }
    for (const auto& [id, action] : m_actions) {
        // The view is asked about the window's own commands too, such as New and Exit, so it has
        // to answer yes for those or they turn grey.
        action->setEnabled(view->IsCommandEnabled(id));
        if (action->isCheckable() && id != ids::kViewStatusBar) {
            action->setChecked(view->IsCommandChecked(id));
        }
    }
}

QPrinter& CMainFrame::Printer() {
    // Made at the first printing command and then kept: setup, print and preview are handed the
    // same object, so what one of them changes in it holds for the next.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>();
    }
    return *m_printer;
}

QAction* CMainFrame::Action(int id) const {
    // The same command can have an action in both sets, and the one in the menu now shown is
    // meant. A command that set lacks gives null.
    const auto& actions = m_menuShown == ids::kMainMenu ? m_mainActions : m_actions;
    const auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

bool CMainFrame::RunCommand(int id) {
    // A command can be run by key with no menu opened since the last change, so the states are
    // refreshed before isEnabled is asked. True means that the action was triggered, not that the
    // command succeeded.
    UpdateCommands();
    QAction* action = Action(id);
    if (action == nullptr || !action->isEnabled()) {
        return false;
    }
    action->trigger();
    return true;
}

CWexleyTermView* CMainFrame::ActiveView() const {
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    // The area can have windows and no active one. The last in the list, which is in order of
    // creation, then stands in, so commands still have a terminal to go to.
    if (active == nullptr && !m_mdi->subWindowList().isEmpty()) {
        active = m_mdi->subWindowList().last();
    }
    return active != nullptr ? qobject_cast<CWexleyTermView*>(active->widget()) : nullptr;
}

QList<CWexleyTermView*> CMainFrame::Views() const {
    QList<CWexleyTermView*> views;
    for (QMdiSubWindow* frame : m_mdi->subWindowList()) {
        if (auto* view = qobject_cast<CWexleyTermView*>(frame->widget())) {
            views.append(view);
        }
    }
    return views;
}

CWexleyTermView* CMainFrame::NewTerminal() {
    auto* view = new CWexleyTermView;
    auto* frame = new CChildFrame(view);
    m_mdi->addSubWindow(frame);
    // The signals are connected before OnInitialUpdate, so what the view reports while it starts
    // is already shown.
    connect(view, &CWexleyTermView::messageText, this, &CMainFrame::SetMessageText);
    connect(view, &CWexleyTermView::lineText, this, [this, view](const QString& text) {
        // A window in the background may change its line too; its text must not replace that of
        // the active one.
        if (view == ActiveView() || m_mdi->subWindowList().size() == 1) {
            SetPortRate(text);
        }
    });
    connect(frame, &QObject::destroyed, this, [this] {
        // The frame deletes itself on closing, and the menu goes back to the main set when the
        // last one is gone.
        if (m_mdi->subWindowList().isEmpty()) {
            ShowMenu(ids::kMainMenu);
        }
    });
    // New windows cascade from the top left corner, as MDI children do.
    const int step = 24 * (static_cast<int>(m_mdi->subWindowList().size()) - 1);
    frame->adjustSize();
    frame->move(step, step);
    frame->show();
    view->OnInitialUpdate();
    SetPortRate(view->LineText());  // the new window is the active one
    // Measures the frame on the screen, so it has to come after the frame is sized, moved and
    // shown.
    FitAround(frame);
    ShowMenu(ids::kTerminalMenu);
    return view;
}

// The main window grows or shrinks to show the new terminal window, with 2 pixels to its
// right and 20 below it.
void CMainFrame::FitAround(QMdiSubWindow* frame) {
    const QRect window = frameGeometry();
    const QRect client(m_mdi->viewport()->mapToGlobal(QPoint(0, 0)), m_mdi->viewport()->size());
    const QRect child(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    // All edges are in screen coordinates. With the child's right edge at 599, the client area's
    // at 639 and the window's at 643, the new edge is 599 + 2 + 4 = 605, and the window gets 38
    // pixels narrower.
    const int right = child.right() + 2 + (window.right() - client.right());
    const int bottom = child.bottom() + 20 + (window.bottom() - client.bottom());
    resize(width() + right - window.right(), height() + bottom - window.bottom());
}

void CMainFrame::OpenFile(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    QSettings& store = QtSettings::Store();
    QStringList files;
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString entry = store.value(RecentKey(i)).toString();
        // The path is dropped from its old place, so reopening B in the list A, B, C gives B, A,
        // C. It is compared as an absolute path, or one file could be listed twice.
        if (!entry.isEmpty() && entry != full) {
            files.append(entry);
        }
    }
    files.prepend(full);
    for (int i = 0; i < kRecentFiles; ++i) {
        // The old entries have all been read by now, so overwriting them loses nothing. An extra
        // one at the end is not written back, and places with no file get an empty text, which the
        // readers skip.
        store.setValue(RecentKey(i + 1), files.value(i));
    }
    store.sync();
    UpdateRecentFiles();
    NewTerminal();
}

void CMainFrame::TakeHandOver(const QStringList& files) {
    showNormal();
    raise();
    activateWindow();
    const FilesToOpen chosen = ChooseFilesToOpen(static_cast<std::size_t>(files.size()));
    for (qsizetype i = 0; i < static_cast<qsizetype>(chosen.count); ++i) {
        // The files are indexed without a check, so the chosen count must not be larger than the
        // list handed over.
        OpenFile(files[i]);
    }
    if (!chosen.leftOut.empty()) {
        // Set last, since the windows opened above report their own messages to the same field and
        // could overwrite it.
        SetMessageText(QString::fromStdString(chosen.leftOut));
    }
}

void CMainFrame::UpdateRecentFiles() {
    QSettings& store = QtSettings::Store();
    for (int menu = 0; menu < 1; ++menu) {
        for (int i = 0; i < kRecentFiles; ++i) {
            const QString entry = store.value(RecentKey(i + 1)).toString();
            QAction* action = m_recent[menu].value(i);
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(entry).fileName()));
            // An empty first place stays as a greyed "Recent File", so the section is never blank;
            // other empty places are hidden. With two files stored, the menu shows 1 and 2 and
            // nothing more.
            action->setVisible(!entry.isEmpty() || i == 0);
            action->setEnabled(!entry.isEmpty());
            if (entry.isEmpty() && i == 0) {
                action->setText(tr("Recent File"));
            }
        }
    }
}

// The open terminal windows after the separator, by port and rate, the active one checked.
void CMainFrame::ListWindows(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    // The loop walks a copy of the menu's list, so removing entries does not shift the positions
    // still to come.
    for (qsizetype i = actions.indexOf(m_windowList) + 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        // removeAction only takes the entry out of the menu, which goes on owning it; without
        // this, the old entries would pile up with each opening.
        actions[i]->deleteLater();
    }
    int n = 0;
    for (QMdiSubWindow* frame : m_mdi->subWindowList()) {
        auto* view = qobject_cast<CWexleyTermView*>(frame->widget());
        if (view == nullptr) {
            continue;
        }
        // Counted after the test, so the numbers have no gaps. The first nine get their digit as a
        // mnemonic; from 10 on there is none, as its first digit would clash with window 1.
        ++n;
        const QString what = view->LineText().isEmpty() ? view->windowTitle() : view->LineText();
        QAction* action = menu->addAction(QStringLiteral("%1%2 %3")
                                              .arg(n < 10 ? QStringLiteral("&") : QString())
                                              .arg(n)
                                              .arg(what));
        action->setCheckable(true);
        action->setChecked(frame == m_mdi->activeSubWindow());
        connect(action, &QAction::triggered, this,
                [this, frame] { m_mdi->setActiveSubWindow(frame); });
    }
}

void CMainFrame::Dispatch(int id) {
    CWexleyTermView* view = ActiveView();
    // The recent files are a range of numbers and are handled before the switch. kFileMru + 2 is
    // the third place and reads the key ending in File3.
    if (id >= ids::kFileMru && id < ids::kFileMru + kRecentFiles) {
        const QString entry =
            QtSettings::Store().value(RecentKey(id - ids::kFileMru + 1)).toString();
        if (!entry.isEmpty()) {
            OpenFile(entry);
        }
        return;
    }
    switch (id) {
        case ids::kFileNew:
            NewTerminal();
            return;
        case ids::kFileOpen: {
            const QString path =
                Dialogs::Current().OpenFile(this, QString(), tr("All Files (*)"), {});
            if (!path.isEmpty()) {
                OpenFile(path);
            }
            return;
        }
        case ids::kFileClose:
            if (m_mdi->activeSubWindow() != nullptr) {
                m_mdi->activeSubWindow()->close();
            }
            return;
        case ids::kFilePrintSetup:
            Dialogs::Current().PageSetup(this, Printer());
            return;
        case ids::kFilePrint:
            // The view is tested first, so no print dialog opens when there is nothing to print; a
            // cancelled dialog paints nothing.
            if (view != nullptr && Dialogs::Current().Print(this, Printer())) {
                view->PaintPrint(&Printer());
            }
            return;
        case ids::kFilePrintPreview:
            if (view != nullptr) {
                // The preview is given the painting as a function, to be called with the printer
                // it draws on.
                Dialogs::Current().PrintPreview(this, Printer(),
                                                [view](QPrinter* p) { view->PaintPrint(p); });
            }
            return;
        case ids::kAppExit:
            // Goes through closeEvent, just as closing the window by its frame does.
            close();
            return;
        case ids::kViewStatusBar:
            statusBar()->setVisible(!statusBar()->isVisible());
            m_actions[ids::kViewStatusBar]->setChecked(statusBar()->isVisible());
            m_mainActions[ids::kViewStatusBar]->setChecked(statusBar()->isVisible());
            return;
        case ids::kAppAbout: {
            AAboutDlg about(this);
            about.exec();
            return;
        }
        case ids::kWindowCascade:
            m_mdi->cascadeSubWindows();
            return;
        case ids::kWindowTile:
            m_mdi->tileSubWindows();
            return;
        case ids::kWindowNext:
            m_mdi->activateNextSubWindow();
            return;
        case ids::kWindowPrevious:
            m_mdi->activatePreviousSubWindow();
            return;
        default:
            if (view != nullptr) {
                // Commands not named above are the active view's. It acts first, so the windows
                // asked below find whatever it changed.
                view->OnCommand(id);
            }
            if (id == ids::kReconnect) {
                // One setting for every window: each waiting one looks for its port now.
                for (CWexleyTermView* each : Views()) {
                    each->OnPortsChanged();
                }
            }
            return;
    }
}

CMainFrame::~CMainFrame() {
    m_closing = true;
    // The base class deletes the child widgets after this class's members are gone. A filter or a
    // slot still connected would then run on a half-destroyed window, so the links are cut here.
    QApplication::instance()->removeEventFilter(this);
    // The terminal windows go with the area; no menu is to be shown while they do.
    disconnect(m_mdi, nullptr, this, nullptr);
    // Closed windows still waiting for deletion are children too.
    for (QMdiSubWindow* frame : m_mdi->findChildren<QMdiSubWindow*>()) {
        disconnect(frame, nullptr, this, nullptr);
    }
}

void CMainFrame::ShowLockKeys() {
    LockKeys keys;
    // When the state cannot be read, the indicators keep what they last showed.
    if (ReadLockKeys(keys)) {
        m_indicators[0]->setEnabled(keys.caps);
        m_indicators[1]->setEnabled(keys.num);
        m_indicators[2]->setEnabled(keys.scroll);
    }
}

// A lock key of ours shows at once; the terminal window's Alt keys (kAltKeys) act before the
// menu bar's mnemonics.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The release of a lock key is only looked at: the test below returns false for it, so it
    // still reaches its widget.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_CapsLock:
            case Qt::Key_NumLock:
            case Qt::Key_ScrollLock:
                ShowLockKeys();
                break;
            default:
                break;
        }
    }
    if ((event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) ||
        m_menuShown != ids::kTerminalMenu || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must match exactly: Alt+Shift+F is not taken and goes on its way.
    if (key->modifiers() != Qt::AltModifier) {
        return false;
    }
    for (const auto& [code, id] : kAltKeys) {
        if (key->key() == code) {
            if (event->type() == QEvent::ShortcutOverride) {
                // Alt+F comes twice: first as an override, where accepting it keeps the File
                // menu's mnemonic from taking it, then as the key press that runs Find Cards.
                event->accept();  // a key for us, not a shortcut for the menu bar
            } else {
                RunCommand(id);
            }
            // The key is swallowed even when RunCommand finds the command disabled, so it neither
            // opens a menu nor reaches the terminal.
            return true;
        }
    }
    return false;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Set before the windows close: each one going can activate another, and ShowMenu would
    // otherwise swap menus in the middle of it.
    m_closing = true;
    m_mdi->closeAllSubWindows();
    event->accept();
}

}  // namespace wexley
