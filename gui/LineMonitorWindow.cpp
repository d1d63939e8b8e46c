/*
 * Shows a session's recorded frames in a live list and writes them to a file. The session owns the
 * switch for recording: the constructor starts it and the destructor stops it, so the session must
 * outlive the window. A timer drives Refresh, which moves new frames from the monitor through the
 * filtered listing to the view. Changing a filter goes through Rebuild instead, which sets the
 * filter and resets the view.
 */
#include "LineMonitorWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "MonitorView.h"
#include "TerminalSession.h"

namespace wexley {

namespace {

constexpr int kRefreshMs = 100;

}  // namespace

LineMonitorWindow::LineMonitorWindow(TerminalSession& session, const QString& title,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_session(session),
      m_monitor(session.StartMonitor()),
      m_listing(m_monitor) {
    setWindowTitle(title);
    // Closing has to destroy the window, not just hide it, because recording stops in the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_received = new QCheckBox(tr("&Received"), this);
    m_sent = new QCheckBox(tr("&Sent"), this);
    m_received->setChecked(true);
    m_sent->setChecked(true);
    m_card = new QLineEdit(this);
    m_card->setPlaceholderText(tr("card"));
    m_card->setMaxLength(2);
    m_card->setFixedWidth(m_card->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
    m_time = new QComboBox(this);
    m_time->addItems({tr("Clock time"), tr("Since the first"), tr("Since the previous")});
    m_pause = new QPushButton(tr("&Pause"), this);
    m_pause->setCheckable(true);
    auto* clear = new QPushButton(tr("C&lear"), this);
    auto* copy = new QPushButton(tr("&Copy"), this);
    auto* save = new QPushButton(tr("Sa&ve..."), this);
    m_dropped = new QLabel(this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_received, m_sent, m_card, m_time, m_pause,
                                                      clear, copy, save, m_dropped}) {
        bar->addWidget(w);
    }
    bar->addStretch();
    layout->addLayout(bar);
    // The view asks for the time mode through this callback, so the combo box stays the only place
    // that holds it.
    m_view = new MonitorView(
        m_listing, [this] { return TimeMode(); }, this);
    layout->addWidget(m_view);
    resize(760, 360);

    // Connected only now, after the setChecked calls above: Rebuild uses m_view, which did not
    // exist at that point.
    for (QCheckBox* box : {m_received, m_sent}) {
        connect(box, &QCheckBox::toggled, this, &LineMonitorWindow::Rebuild);
    }
    connect(m_card, &QLineEdit::textChanged, this, &LineMonitorWindow::Rebuild);
    // The time mode changes how a frame is printed, not which frames are listed, so a repaint is
    // enough.
    connect(m_time, &QComboBox::currentIndexChanged, m_view,
            [this] { m_view->viewport()->update(); });
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        if (!paused) {
            Refresh();  // what came meanwhile
        }
    });
    // The record is emptied first, then the listing follows it, and the view is reset last, when
    // the rows it shows are gone.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_monitor.Clear();
        m_listing.Update(false);
        m_view->Reset();
        // Refresh writes this label only for a count above zero and never blanks it.
        m_dropped->clear();
    });
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_view->SelectedText()); });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path =
            Dialogs::Current().SaveFile(this, QStringLiteral("line.txt"),
                                        tr("Text (*.txt);;CSV (*.csv)"), QStringLiteral("txt"));
        if (!path.isEmpty() && !SaveTo(path)) {
            Dialogs::Current().Message(this, tr("Unable to save the monitor to %1.").arg(path),
                                       Dialogs::Icon::Error);
        }
    });
    connect(&m_timer, &QTimer::timeout, this, &LineMonitorWindow::Refresh);
    m_timer.start(kRefreshMs);
    Rebuild();
}

LineMonitorWindow::~LineMonitorWindow() {
    m_session.StopMonitor();  // closed, nothing is recorded
}

// The order of kModes must match the items added to m_time: index 2, "Since the previous", gives
// SincePrevious. A combo box without a selection reports -1, which is raised to 0 and gives Wall.
MonitorTime LineMonitorWindow::TimeMode() const {
    constexpr MonitorTime kModes[] = {MonitorTime::Wall, MonitorTime::SinceFirst,
                                      MonitorTime::SincePrevious};
    return kModes[std::max(0, m_time->currentIndex())];
}

void LineMonitorWindow::Rebuild() {
    MonitorFilter filter;
    filter.received = m_received->isChecked();
    filter.sent = m_sent->isChecked();
    filter.card = m_card->text().toStdString();
    m_listing.SetFilter(filter);
    m_view->Reset();
}

void LineMonitorWindow::Refresh() {
    m_monitor.Tick();
    // Paused, the record goes on underneath; only what it dropped leaves the list.
    m_view->Changed(m_listing.Update(!m_pause->isChecked()));
    if (m_monitor.Dropped() > 0) {
        m_dropped->setText(tr("%1 oldest dropped").arg(m_monitor.Dropped()));
    }
}

QString LineMonitorWindow::ShownText() const {
    return m_view->AllText();
}

// Goes through the monitor's record and applies the filter again, without using the listing's
// rows, so frames that arrived during a pause are written too. The end of the name alone picks the
// format: "LINE.CSV" gives CSV. An existing file is replaced.
bool LineMonitorWindow::SaveTo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    if (csv) {
        file.write("time,direction,hex,text,exchange\n");
    }
    const auto& frames = m_monitor.Frames();
    // The first frame of the whole record, even if the filter hides it.
    const MonitorFrame* first = frames.empty() ? nullptr : &frames.front();
    const MonitorFrame* previous = nullptr;
    for (const MonitorFrame& frame : frames) {
        if (!m_listing.Filter().Shows(frame)) {
            continue;
        }
        const std::string line = csv ? FrameCsv(frame, TimeMode(), previous, first)
                                     : FormatFrame(frame, TimeMode(), previous, first);
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\n");
        // Moves on only for written frames. With frames A, B and C and B filtered out, C is
        // formatted with A as its previous one.
        previous = &frame;
    }
    // QFile buffers its writes, so a full disk may show only at the flush; error() also catches a
    // write that failed earlier in the loop.
    return file.flush() && file.error() == QFileDevice::NoError;
}

}  // namespace wexley
