/*
 * Turns button clicks, menu command ids, key and mouse events and timer ticks into calls on one
 * TerminalSession, and carries out what that session asks for in return: boxes, file questions,
 * timers, titles and the wait cursor. Commands come in through OnCommand, keys and clicks through
 * eventFilter, and line activity through timerEvent, OnReadable, OnReconnectTick and
 * OnPortsChanged. Those last four hold a ReadingScope while they work, which makes ShowBox put its
 * box off. Nearly all paths end in a Sync of the screen widget, so the window shows what the
 * session just changed. OnInitialUpdate has to run before the Control command, because it creates
 * the command dialog.
 */
#include "CWexleyTermView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>

#include "CardCommandDialog.h"
#include "Clock.h"
#include "DialogUnits.h"
#include "Dialogs.h"
#include "Download.h"
#include "FileFilter.h"
#include "Ids.h"
#include "OperationScope.h"
#include "PastePacingDialog.h"
#include "PortChooserDialog.h"
#include "QtSettings.h"
#include "ScreenWidget.h"
#include "SerialSupport.h"
#include "SessionLogDialog.h"
#include "StoredSettings.h"
#include "SystemSerialDevice.h"

// The threshold is warning, so the debug lines of Trace stay silent until a logging rule enables
// the category, while the warning CaptureFailed writes at close gets through by default.
Q_LOGGING_CATEGORY(lcLink, "wexley.link", QtWarningMsg)
// The status bar's messages, for support logs and for scripts that drive the program.
Q_LOGGING_CATEGORY(lcStatus, "wexley.status", QtWarningMsg)

namespace wexley {

namespace {

struct Rates {
    int id;
    int rate;
};
// The first eight ids run on from kBaud4800 in step with the rates, but 1000000 has an identifier
// of its own, so OnCommand looks the id up here instead of computing the rate. For example,
// kBaud4800 + 3 selects 38400.
constexpr Rates kNewBaudRates[] = {
    {ids::kBaud4800, 4800},       {ids::kBaud4800 + 1, 9600},   {ids::kBaud4800 + 2, 19200},
    {ids::kBaud4800 + 3, 38400},  {ids::kBaud4800 + 4, 57600},  {ids::kBaud4800 + 5, 115200},
    {ids::kBaud4800 + 6, 250000}, {ids::kBaud4800 + 7, 500000}, {ids::kBaud1000k, 1000000}};

// Marks the window as reading the line for as long as it lives.
class ReadingScope {
public:
    // A count and not a flag: if an event loop inside one read starts another, the depth goes 0,
    // 1, 2 and back to 1, and the outer read is still marked when the inner one ends.
    explicit ReadingScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~ReadingScope() { --m_depth; }
    // A copy would lower the depth in its destructor without having raised it, so copying is ruled
    // out.
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    int& m_depth;
};

QString Qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Sorts a Qt key into the few kinds the session tells apart. Shift+Tab reaches the program as
// Key_Backtab, a key of its own, and therefore needs its own case.
KeyCode CodeOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return KeyCode::Letter;
    }
    switch (key) {
        case Qt::Key_Space:
            return KeyCode::Space;
        case Qt::Key_Tab:
            return KeyCode::Tab;
        case Qt::Key_Backtab:
            return KeyCode::Backtab;
        case Qt::Key_Escape:
            return KeyCode::Escape;
        case Qt::Key_Delete:
            return KeyCode::Delete;
        default:
            return KeyCode::Other;
    }
}

// Translates a Qt key event into plain facts, so that the session and ClaimsShortcut need no Qt
// types. Key presses, releases and shortcut overrides all go through here; for an override,
// `pressed` is false.
KeyFacts FactsOf(const QKeyEvent& event, bool onScreen) {
    KeyFacts facts;
    facts.code = CodeOf(event.key());
    // Qt's codes for the letter keys equal the ASCII capitals, so the cast gives 'C' for the C key
    // with or without Shift. Any other key gives 0.
    facts.letter = facts.code == KeyCode::Letter ? static_cast<char>(event.key()) : 0;
    facts.text = event.text().toStdU16String();
    facts.pressed = event.type() == QEvent::KeyPress;
    facts.onScreen = onScreen;
    const Qt::KeyboardModifiers mods = event.modifiers();
    facts.ctrl = (mods & Qt::ControlModifier) != 0;
    facts.alt = (mods & Qt::AltModifier) != 0;
    facts.shift = (mods & Qt::ShiftModifier) != 0;
    facts.meta = (mods & Qt::MetaModifier) != 0;
    // Keypad, group switch: any other modifier also keeps Space from being the bare key.
    const Qt::KeyboardModifiers named =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    facts.keypad = (mods & ~named) != 0;
    return facts;
}

}  // namespace

// The settings and the device are declared before the session in the class, so they exist when the
// session is given references to them and are destroyed after it.
CWexleyTermView::CWexleyTermView(QWidget* parent)
    : QWidget(parent), m_settings(std::make_unique<QtSettings>()), m_device(CreateSerialDevice()) {
    // A port across the network may keep an open waiting up to 3 s: the windows repaint
    // meanwhile, and nothing else runs.
    m_device->SetWaitHook(&OperationScope::PumpStill);
    m_session = std::make_unique<TerminalSession>(*this, *m_settings, *m_device, SystemClock(),
                                                  &g_serialSupport);
    // The session must exist by now: BuildForm hands its edit screen to the new ScreenWidget.
    BuildForm();
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &CWexleyTermView::OnReconnectTick);
}

// Both timers stop before the session is destroyed, so no tick can reach it while it shuts down.
// Deleting the command dialog is harmless when OnInitialUpdate has not run, since the pointer is
// then still null.
CWexleyTermView::~CWexleyTermView() {
    delete m_pCommandDialog;
    delete m_monitor;  // it lets go of the session's record first
    m_poll.stop();
    m_reconnect.stop();
    // Set before Destroy, because closing a capture there can fail, and CaptureFailed must then
    // write to the log instead of opening a box on a dying window.
    m_closing = true;
    m_session->Destroy();
}

void CWexleyTermView::BuildForm() {
    // The form is laid out for an 8-point sans serif face, as its template was.
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);
    const DialogUnits du(formFont);
    // Positions are dialog units, which scale with the form's font. The event filter goes on every
    // control placed here, so keys pressed in the address field or on a button also pass through
    // eventFilter and on to the session.
    auto place = [&](QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(du.Rect(x, y, w, h));
        widget->installEventFilter(this);
    };
    auto label = [&](const QString& text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, this);
        const QRect r = du.Rect(x, y, w, h + 4);
        // The size hint is the lower limit for the width, so a caption that needs more room than
        // the template gives it, such as a longer translation, is not cut off.
        l->setGeometry(r.x(), r.y(), std::max(r.width(), l->sizeHint().width()), r.height());
    };
    label(tr("Card Address:"), 9, 8, 44, 8);
    m_address = new QLineEdit(this);
    m_address->setAlignment(Qt::AlignCenter);
    // The pattern takes zero to two hex digits, so an empty or one-digit address counts as
    // acceptable input while typing. The field alone therefore does not guarantee a complete
    // address, and OnControl asks the session to check it.
    m_address->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), m_address));
    m_address->setMaxLength(2);
    place(m_address, 57, 6, 18, 12);
    label(tr("Character delay:"), 83, 8, 52, 8);
    m_delay = new QComboBox(this);
    // The session is given the index of the entry and not its text, so the order matters: index 0
    // is no delay and index 3 is 30ms. Inserting an entry in the middle would shift the meaning of
    // those after it.
    m_delay->addItems(
        {"None", "10ms", "20ms", "30ms", "40ms", "50ms", "60ms", "70ms", "80ms", "90ms"});
    place(m_delay, 137, 5, 38, 14);
    m_clear = new QPushButton(tr("C&lear Screen"), this);
    place(m_clear, 206, 6, 50, 14);
    m_status = new QPushButton(tr("&Status"), this);
    place(m_status, 266, 6, 50, 14);
    m_configure = new QPushButton(tr("&Configure"), this);
    place(m_configure, 326, 6, 50, 14);
    m_control = new QPushButton(tr("C&ontrol"), this);
    place(m_control, 386, 6, 50, 14);
    for (QPushButton* button : {m_clear, m_status, m_configure, m_control}) {
        button->setAutoDefault(false);
    }

    m_screen = new ScreenWidget(m_session->EditScreen(), this);
    const QSize screen = m_screen->sizeHint();
    m_screen->setGeometry(du.X(5), du.Y(26), screen.width(), screen.height());
    m_screen->installEventFilter(this);
    // Keys arrive at the screen widget but mouse presses at its viewport, so both need the filter.
    m_screen->viewport()->installEventFilter(this);
    // The window takes the larger of the template's 456 x 239 units and the screen with its
    // margins, 5 units on the left and 6 on the right. A wide screen font thus enlarges the window
    // instead of running over its edge.
    setFixedSize(std::max(du.X(456), du.X(5) + screen.width() + du.X(6)),
                 std::max(du.Y(239), du.Y(26) + screen.height() + du.Y(5)));

    // The buttons go through OnCommand like menu items, so reading the form first and syncing the
    // screen afterwards happen in one place.
    connect(m_clear, &QPushButton::clicked, this, [this] { OnCommand(ids::kClearScreenButton); });
    connect(m_status, &QPushButton::clicked, this, [this] { OnCommand(ids::kStatusButton); });
    connect(m_configure, &QPushButton::clicked, this, [this] { OnCommand(ids::kConfigureButton); });
    connect(m_control, &QPushButton::clicked, this, [this] { OnCommand(ids::kControlButton); });
}

// FirstShow comes before UpdateData(false), so the form is filled with the address and delay the
// session holds after its start and not with earlier values.
void CWexleyTermView::OnInitialUpdate() {
    m_session->FirstShow();
    UpdateData(false);
    m_pCommandDialog = new CardCommandDialog(this);
    connect(m_pCommandDialog, &CardCommandDialog::messageComposed, this,
            [this](const std::string& message) { m_session->SendMessage(message); });
    m_screen->Sync();
    // Typing starts on the screen: keys there go to the card, the address field refuses them.
    m_screen->setFocus(Qt::OtherFocusReason);
}

// The form and the session are not linked live: an edited address or delay takes effect in the
// session at the next UpdateData(true), not while it is typed.
void CWexleyTermView::UpdateData(bool save) {
    if (save) {
        m_session->SetCardAddress(m_address->text().toStdString());
        m_session->SetDelayIndex(m_delay->currentIndex());
    } else {
        m_address->setText(Qs(m_session->CardAddress()));
        m_delay->setCurrentIndex(m_session->DelayIndex());
    }
}

void CWexleyTermView::AfterCommand() {
    m_screen->Sync();
}

namespace {

// The commands that are one call on the session; `readsForm` takes the card address and the
// delay from the form first. The commands of the card tools arrive with their dialogs.
struct SessionCommand {
    int id;
    void (TerminalSession::*call)();
    bool readsForm;
};
constexpr SessionCommand kSessionCommands[] = {
    {ids::kClearScreenButton, &TerminalSession::OnClearScreen, false},
    {ids::kStatusButton, &TerminalSession::OnStatus, true},
    {ids::kConfigureButton, &TerminalSession::OnConfigure, true},
    {ids::kTruncate80, &TerminalSession::OnTruncate80, false},
    {ids::kWrap80, &TerminalSession::OnWrap80, false},
    {ids::kMouseSelection, &TerminalSession::OnMouseSelection, false},
    {ids::kResetComPort, &TerminalSession::OnResetComPort, false},
    {ids::kCaptureToFile, &TerminalSession::OnCaptureToFile, false},
    {ids::kFindCards, &TerminalSession::OnFindCards, false},
    {ids::kSerialPortInterface, &TerminalSession::OnSerialPortInterface, false},
    {ids::kSendFile, &TerminalSession::OnSendFile, true},
    {ids::kReconnect, &TerminalSession::OnReconnect, false},
    {ids::kSendBreak, &TerminalSession::OnSendBreak, false},
    {ids::kSessionLog, &TerminalSession::OnSessionLog, false},
};

}  // namespace

// A baud rate returns at once; other ids are looked up in the table of session calls and then in
// the chain below it. An id found in neither does nothing beyond the final sync. No enable rule is
// tested here, so a caller that cares asks IsCommandEnabled first.
void CWexleyTermView::OnCommand(int id) {
    TerminalSession& s = *m_session;
    for (const Rates& entry : kNewBaudRates) {
        if (entry.id == id) {
            s.OnNewBaudRate(entry.rate);
            AfterCommand();
            return;
        }
    }
    for (const SessionCommand& command : kSessionCommands) {
        if (command.id == id) {
            // Without this step the command would work with the address and delay from the last
            // read of the form and miss what the user has typed since.
            if (command.readsForm) {
                UpdateData(true);
            }
            (s.*command.call)();
        }
    }
    if (id == ids::kControlButton) {
        OnControl();
    } else if (id == ids::kLineMonitor) {
        ShowLineMonitor();
    } else if (id == ids::kEditPaste) {
        PasteFrom(QClipboard::Clipboard);
    } else if (id == ids::kPastePacing) {
        // The dialog starts from the stored pacing, and the settings are written on acceptance
        // alone, so cancelling leaves them as they were.
        PastePacingDialog dialog(ReadPastePacing(*m_settings), window());
        if (dialog.exec() == QDialog::Accepted) {
            WritePastePacing(*m_settings, dialog.Pacing());
        }
    } else if (id == ids::kSpaceKey) {
        s.TypedCharacter(' ');
    }
    AfterCommand();
}

// A command without a rule here counts as enabled, so a new command that depends on the session's
// state needs its own case.
bool CWexleyTermView::IsCommandEnabled(int id) const {
    const TerminalSession& s = *m_session;
    switch (id) {
        case ids::kFindCards:
            return s.CanFindCards();
        case ids::kSendFile:
            return s.CanSendFile();
        case ids::kResetComPort:
            return s.CanResetComPort();
        case ids::kStatusButton:
            return s.Mode() == TermMode::Idle;
        case ids::kEditPaste:
            return s.CanPaste();
        case ids::kSendBreak:
            return s.CanSendBreak();
        default:
            return true;
    }
}

bool CWexleyTermView::IsCommandChecked(int id) const {
    const TerminalSession& s = *m_session;
    switch (id) {
        case ids::kTruncate80:
            return s.Emulation().Truncate80();
        case ids::kWrap80:
            return s.Emulation().Wrap80();
        case ids::kMouseSelection:
            return s.MouseSelection();
        case ids::kCaptureToFile:
            return s.Capturing();
        case ids::kSessionLog:
            return s.SessionLogActive();
        case ids::kReconnect:
            return s.ReconnectAutomatically();
        default:
            return false;
    }
}

// The pointer is a QPointer, which turns null when the monitor window is deleted; the next call
// then builds a new one. The caption is taken at creation: the port and rate text if there is any,
// otherwise the window's title.
LineMonitorWindow* CWexleyTermView::ShowLineMonitor() {
    if (m_monitor == nullptr) {
        const QString port = m_lineText.isEmpty() ? windowTitle() : m_lineText;
        m_monitor = new LineMonitorWindow(*m_session, tr("Line Monitor - %1").arg(port), this);
    }
    m_monitor->show();
    m_monitor->raise();
    m_monitor->activateWindow();
    return m_monitor;
}

// Ctrl+Shift+V, and Shift+Insert as X programs take it.
bool CWexleyTermView::IsPasteKey(const QKeyEvent& key) {
    // The keypad flag is dropped so that Insert on the keypad counts too. The other modifiers must
    // match exactly: plain Ctrl+V is no paste and goes on to the session as a key.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_V && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
           (key.key() == Qt::Key_Insert && mods == Qt::ShiftModifier);
}

// Used for the clipboard and for the primary selection alike. An empty one, or one without text,
// leaves the session untouched.
void CWexleyTermView::PasteFrom(QClipboard::Mode mode) {
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (!text.isEmpty()) {
        m_session->Paste(text.toStdU16String());
        AfterCommand();
    }
}

// Toggles the command dialog. When the address check fails, the method returns before the toggle,
// so a dialog that is already open stays open with its old address.
void CWexleyTermView::OnControl() {
    UpdateData(true);
    if (!m_session->CheckCardAddress()) {
        return;
    }
    m_pCommandDialog->AddressField().setText(Qs(m_session->CardAddress()));
    m_pCommandDialog->setVisible(!m_pCommandDialog->isVisible());
}

void CWexleyTermView::HideCommandDialog() {
    // The pointer is null until OnInitialUpdate has made the dialog, and FirstShow runs before
    // that point.
    if (m_pCommandDialog != nullptr) {
        m_pCommandDialog->hide();
    }
}

// The port, name and rate are both input and output. They are written back however the dialog
// ended, so the caller has to go by the returned PortDialogEnd to tell what the values mean.
PortDialogEnd CWexleyTermView::RunPortDialog(AMiniTessel& link, int& port, std::string& name,
                                             int& rate) {
    PortChooserDialog dialog(link, g_serialSupport, PortChoice{port, name, rate}, window());
    dialog.exec();
    port = dialog.Choice().port;
    name = dialog.Choice().name;
    rate = dialog.Choice().rate;
    return dialog.End();
}

// The text is kept as well as sent out, because LineText() and the caption of a new line monitor
// read it later.
void CWexleyTermView::SetLineText(const std::string& text) {
    m_lineText = Qs(text);
    emit lineText(m_lineText);
}

QFont CWexleyTermView::PaintPrint(QPrinter* printer) {
    QPainter painter(printer);
    const QRect page = painter.viewport();
    // The screen's fixed-pitch font, as large as lets 80 columns fill the page's width: a
    // card's menu columns line up on paper as they do on the screen.
    QFont font = m_screen->font();
    font.setKerning(false);
    const QString columns(ScreenWidget::kColumns, QLatin1Char('M'));
    // A trial size: the 80 columns are measured at 72 points and the size is then scaled by the
    // ratio of the widths. If they measure 9600 pixels on a page 4800 wide, the size becomes 72 *
    // 4800 / 9600 = 36 points.
    qreal size = 72.0;
    font.setPointSizeF(size);
    const qreal width = QFontMetricsF(font, printer).horizontalAdvance(columns);
    // A font that reports no width would otherwise cause a division by zero; the trial size then
    // stands.
    if (width > 0) {
        size = size * page.width() / width;
        font.setPointSizeF(size);
    }
    // Hinting can make the glyphs a little wider than the proportion says.
    while (size > 1 && QFontMetricsF(font, printer).horizontalAdvance(columns) > page.width()) {
        // Each round takes off 2 %, so 36 points become 35.28. The lower limit of 1 point ends the
        // loop even if the text still does not fit.
        size *= 0.98;
        font.setPointSizeF(size);
    }
    painter.setFont(font);
    // One page: no word breaking, an ampersand is an ampersand, the rest is cut off.
    painter.drawText(QRect(0, 0, page.width(), page.height()), Qt::AlignLeft | Qt::AlignTop,
                     m_screen->DisplayText());
    return painter.font();
}

// Returning true stops the event here, and returning false lets the watched widget handle it as
// usual. Shortcut overrides are dealt with first, since Qt sends one ahead of the key press to ask
// whether the widget wants the key for itself.
bool CWexleyTermView::eventFilter(QObject* watched, QEvent* event) {
    const bool onScreen = watched == m_screen || watched == m_screen->viewport();
    if (event->type() == QEvent::ShortcutOverride) {
        // Claiming the override keeps the window's shortcuts from taking the card's keys.
        if (ClaimsShortcut(FactsOf(*static_cast<QKeyEvent*>(event), onScreen))) {
            event->accept();
            return true;
        }
        // The widget still receives an unclaimed override, so the address field can go on claiming
        // its own editing keys.
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (onScreen && IsPasteKey(*key)) {
            // The text is pasted on the press, but the release is swallowed too, so the session
            // does not see a release whose press it was not given.
            if (event->type() == QEvent::KeyPress) {
                PasteFrom(QClipboard::Clipboard);
            }
            return true;
        }
        // The session decides whether the key is used up; if it is not, the focused control gets
        // it.
        return m_session->KeyEvent(FactsOf(*key, onScreen));
    }
    if (watched == m_screen->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Where the platform has no primary selection, the middle button falls through to the
        // ordinary handling.
        if (mouse->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection()) {
            PasteFrom(QClipboard::Selection);  // X's primary selection, as every X terminal
            return true;
        }
        if (mouse->button() == Qt::LeftButton && m_session->MouseSelectionActive()) {
            const QPoint cell = m_screen->CellAt(mouse->position().toPoint());
            // The cell's y, its row, is passed before its x, its column.
            return m_session->ClickedScreen(cell.y(), cell.x());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CWexleyTermView::timerEvent(QTimerEvent* event) {
    // QBasicTimer delivers its ticks through timerEvent, so ticks that are not the poll's have to
    // be handed to the base class.
    if (event->timerId() != m_poll.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    const ReadingScope reading(m_reading);
    m_session->Poll();
    m_screen->Sync(m_session->LastTurn());
}

void CWexleyTermView::MessageBox(const std::string& text) {
    ShowBox(Qs(text), Dialogs::Icon::Information);
}

// A box is modal: its own event loop runs the window's poll, but a timer never fires inside
// its own handler. A box asked for while the line is being read therefore waits until that
// read is over, so the line goes on being read and shown while the box is up.
void CWexleyTermView::ShowBox(const QString& text, Dialogs::Icon icon) {
    if (m_reading > 0) {
        // The shot fires when control is back in an event loop. The text is captured by value
        // because the caller's string may be gone by then, and with the view as context the box is
        // dropped if the view is destroyed first.
        QTimer::singleShot(0, this,
                           [this, text, icon] { Dialogs::Current().Message(this, text, icon); });
        return;
    }
    Dialogs::Current().Message(this, text, icon);
}

void CWexleyTermView::Trace(const std::string& line) {
    qCDebug(lcLink, "%s", line.c_str());
}

void CWexleyTermView::Beep() {
    QApplication::beep();
}

void CWexleyTermView::FocusScreen() {
    m_screen->setFocus(Qt::OtherFocusReason);
}

void CWexleyTermView::CaptureFailed(const std::string& reason) {
    if (m_closing) {
        // No box from a window on its way out; the failure still reaches the log.
        qCWarning(lcLink, "capture failed at close: %s", reason.c_str());
        return;
    }
    ShowBox(tr("Unable to write to the capture file: %1\n"
               "Capturing has stopped; the file keeps what it holds.")
                .arg(Qs(reason)),
            Dialogs::Icon::Error);
    SetMessageText("Capture stopped.");
}

// The MDI frame and the view each carry a title. Setting the view's own as well keeps it usable
// without a frame and as the fallback caption in ShowLineMonitor.
void CWexleyTermView::SetTitle(const std::string& title) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame->setWindowTitle(Qs(title));
    }
    setWindowTitle(Qs(title));
}

void CWexleyTermView::SetMessageText(const std::string& text) {
    qCDebug(lcStatus, "%s", text.c_str());
    emit messageText(Qs(text));
}

bool CWexleyTermView::AskYesNo(const std::string& text) {
    return Dialogs::Current().YesNo(this, Qs(text));
}

std::string CWexleyTermView::AskCaptureFile(const std::string& proposal) {
    return Dialogs::Current()
        .SaveFile(this, Qs(proposal), Qs(NameFiltersFromRows("Text Documents (*.txt)|*.txt||")),
                  QStringLiteral("txt"))
        .toStdString();
}

// The caller's settings are replaced on acceptance alone; after a cancel they are unchanged and
// the result is false.
bool CWexleyTermView::AskSessionLog(SessionLogSettings& settings) {
    SessionLogDialog dialog(settings, window());
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    settings = dialog.Settings();
    return true;
}

std::string CWexleyTermView::AskSendFile(const std::string& proposal) {
    return Dialogs::Current()
        .OpenFile(this, Qs(proposal), Qs(NameFiltersFromRows(kCardFileFilter)),
                  QStringLiteral("A00"))
        .toStdString();
}

void CWexleyTermView::SetConfigureLabel(const std::string& label) {
    m_configure->setText(Qs(label));
}

void CWexleyTermView::SetStatusEnabled(bool enabled) {
    m_status->setEnabled(enabled);
}

void CWexleyTermView::StartPoll(int periodMs) {
    m_poll.start(periodMs, this);
}

void CWexleyTermView::StopPoll() {
    // The notifier is the other way into the session's reading. Left enabled, it could still call
    // OnReadable after the poll has stopped.
    if (m_ready != nullptr) {
        m_ready->setEnabled(false);
    }
    m_poll.stop();
}

// Arms one wake-up for the handle. A notifier is tied to its handle for life, so a different
// handle needs a new one, while the same handle just has its notifier enabled again.
void CWexleyTermView::WaitReadable(int handle) {
    if (m_ready == nullptr || m_ready->socket() != handle) {
        if (m_ready != nullptr) {
            m_ready->setEnabled(false);
            // The old notifier may be the very one whose signal is being handled, so it is
            // disabled at once but deleted later from the event loop.
            m_ready->deleteLater();
        }
        m_ready = new QSocketNotifier(handle, QSocketNotifier::Read, this);
        connect(m_ready, &QSocketNotifier::activated, this, &CWexleyTermView::OnReadable);
    }
    m_ready->setEnabled(true);
}

// Not a timer of the view's own: an operation holds those back, but what a capture holds
// must still reach the file meanwhile.
void CWexleyTermView::StartFlushTimer(int ms) {
    QTimer::singleShot(ms, this, [this] { m_session->FlushCapture(); });
}

void CWexleyTermView::StartReconnectTimer(int ms) {
    // Starting a running QTimer restarts it, so at most one reconnect try is pending.
    m_reconnect.start(ms);
}

void CWexleyTermView::StopReconnectTimer() {
    m_reconnect.stop();
}

void CWexleyTermView::OnPortsChanged() {
    // A change of ports counts as reading too, so a box the session asks for in here waits until
    // the session has finished with the change.
    const ReadingScope reading(m_reading);
    m_session->PortsChanged();
    m_screen->Sync();
}

void CWexleyTermView::OnReconnectTick() {
    const ReadingScope reading(m_reading);
    m_session->ReconnectTick();
    m_screen->Sync();
}

void CWexleyTermView::OnReadable() {
    // The notifier keeps firing as long as unread bytes wait, so it is turned off before the read.
    // It stays off until WaitReadable arms it again.
    m_ready->setEnabled(false);
    const ReadingScope reading(m_reading);
    m_session->Readable();
    m_screen->Sync();
}

// Qt keeps override cursors on a stack, so every call with true needs its own call with false, or
// the wait cursor stays.
void CWexleyTermView::WaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// Returns null when no operation is under way, so callers must be ready for an absent progress
// window.
std::unique_ptr<ProgressWindow> CWexleyTermView::CreateProgress(const std::string& message,
                                                                bool cancelable) {
    OperationScope* operation = OperationScope::Current();
    return operation != nullptr ? operation->CreateProgress(Qs(message), cancelable, window())
                                : nullptr;
}

// The view owns the scope, which lasts until EndOperation or the end of the view. Calling
// EndOperation without a running operation does nothing.
void CWexleyTermView::BeginOperation() {
    m_operation = std::make_unique<OperationScope>();
}

void CWexleyTermView::EndOperation() {
    m_operation.reset();
}

void CWexleyTermView::RepaintTerminal() {
    m_screen->Sync();
    // repaint() draws at once, while update() would wait for the event loop, which a long
    // operation may not return to for some time.
    m_screen->viewport()->repaint();
}

}  // namespace wexley
