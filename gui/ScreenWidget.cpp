/*
 * Draws the model's lines as cells of one width and turns keys, clicks and scrolling into calls on
 * the model. Sync takes the model's record of changes, makes dirty rows of it and passes them
 * through the pacer, which has them flushed at once or from a timer. Flush settles the scroll bar
 * and the column offset, then asks for the repaint. The paint reads the model afresh, so many
 * changes can share one frame. Handlers that update the viewport themselves take the record and
 * drop it, so a later Sync does not repeat the work.
 */
#include "ScreenWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <algorithm>
#include <iterator>
#include <utility>

#include "BandedScrollBarStyle.h"
#include "Cp1252.h"

namespace wexley {

namespace {

QFont ScreenFont() {
    QFont font("Courier", 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // QFontInfo describes the font really matched, which may be proportional where Courier is
    // absent; the cell arithmetic needs a fixed pitch.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(10);
    }
    return font;
}

QString Display(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        // Each byte gives one QChar, so text indexes equal columns. The cast keeps bytes from 0x80
        // up from becoming negative where char is signed.
        text.append(QChar(DisplayChar(static_cast<std::uint8_t>(c))));
    }
    return text;
}

}  // namespace

ScreenWidget::ScreenWidget(EditControl& model, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(model) {
    // Started before anything can paint, because the paint reports its end time to the pacer from
    // this clock.
    m_clock.start();
    setFont(ScreenFont());
    const QFontMetrics metrics(font());
    m_charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    m_lineHeight = metrics.lineSpacing();
    m_ascent = metrics.ascent();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* barStyle = new BandedScrollBarStyle;
    // setStyle does not take ownership, so the scroll bar is made the parent that deletes the
    // style.
    barStyle->setParent(verticalScrollBar());
    verticalScrollBar()->setStyle(barStyle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);  // the paint fills what it repaints
    QPalette colours = viewport()->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    viewport()->setPalette(colours);
    // A starting value; resizeEvent replaces it with the rows that really fit.
    m_model.SetVisibleRows(kRows);
    UpdateScrollBar();
    LoadGlyphs();
}

void ScreenWidget::LoadGlyphs() {
    m_rawFont = QRawFont::fromFont(font());
    for (int byte = 0; byte < 256; ++byte) {
        const QChar ch(DisplayChar(static_cast<std::uint8_t>(byte)));
        const QList<quint32> index =
            m_rawFont.isValid() ? m_rawFont.glyphIndexesForString(QString(ch)) : QList<quint32>();
        // A byte that does not map to exactly one glyph gets 0. With an invalid raw font every
        // entry is 0, and all text goes through drawText.
        m_glyphs[static_cast<std::size_t>(byte)] = index.size() == 1 ? index[0] : 0;
    }
}

void ScreenWidget::DrawLine(QPainter& painter, int y, std::string_view bytes) {
    m_runGlyphs.resize(static_cast<qsizetype>(bytes.size()));
    m_runPositions.resize(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const quint32 glyph = m_glyphs[static_cast<std::uint8_t>(bytes[i])];
        if (glyph == 0) {
            // One missing glyph sends the whole line this way. Nothing has been painted yet at
            // this point, so no part is drawn twice.
            painter.drawText(2, y + m_ascent, Display(bytes));
            return;
        }
        m_runGlyphs[static_cast<qsizetype>(i)] = glyph;
        // Positions come from the column, not from glyph advances, so the text stays on the grid
        // that the caret, selection and clicks use: with cells 8 wide, column 3 starts at x = 26.
        m_runPositions[static_cast<qsizetype>(i)] =
            QPointF(2 + static_cast<int>(i) * m_charWidth, y + m_ascent);
    }
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(m_runGlyphs);
    run.setPositions(m_runPositions);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

QSize ScreenWidget::sizeHint() const {
    const int frame = 2 * frameWidth();
    // The 4 is the 2-pixel text margin, allowed for on both sides: 80 columns of 8 pixels need 644
    // before the frame and scroll bar.
    return {kColumns * m_charWidth + 4 + frame + verticalScrollBar()->sizeHint().width(),
            kRows * m_lineHeight + frame};
}

QPoint ScreenWidget::CellAt(const QPoint& point) const {
    // The inverse of the drawing: with cells 8 wide and no horizontal scroll, x = 26 gives (26 -
    // 2) / 8 = 3. The row counts from the top of the viewport, not of the text, and is not
    // clamped, so a drag above the viewport can make it negative.
    const int col = (point.x() - 2) / m_charWidth + m_firstColumn;
    const int row = point.y() / m_lineHeight;
    return {std::max(col, 0), row};
}

QRect ScreenWidget::LineRect(int line) const {
    // Negative for a line above the view; Invalidate clips such rectangles away.
    const int row = line - m_model.GetFirstVisibleLine();
    return {0, row * m_lineHeight, viewport()->width(), m_lineHeight};
}

void ScreenWidget::UpdateScrollBar() {
    // Changing the bar's value calls scrollContentsBy, which would scroll the model in turn; the
    // flag makes it return at once.
    m_syncing = true;
    QScrollBar* bar = verticalScrollBar();
    const int rows = std::max(1, viewport()->height() / std::max(1, m_lineHeight));
    // 100 lines in 25 rows give a last position of 75. If the model already stands further down,
    // say at 80, the range reaches 80, so that setValue does not cut the position short.
    const int last = std::max(m_model.GetFirstVisibleLine(), m_model.GetLineCount() - rows);
    bar->setRange(0, std::max(0, last));
    bar->setPageStep(rows);
    bar->setValue(m_model.GetFirstVisibleLine());
    m_syncing = false;
}

void ScreenWidget::FollowCaretHorizontally() {
    const int column = m_model.PosFromChar(m_model.Caret()).col;
    const int visible = std::max(1, (viewport()->width() - 4) / m_charWidth);
    const int before = m_firstColumn;
    if (column < m_firstColumn) {
        m_firstColumn = column;
    } else if (column >= m_firstColumn + visible) {
        // Scrolls just far enough to put the caret in the last visible column: with 80 visible
        // from column 0, a caret at 80 makes the first column 1.
        m_firstColumn = column - visible + 1;
    }
    if (m_firstColumn != before) {
        viewport()->update();
    }
}

void ScreenWidget::Sync(StreamTurn turn) {
    const EditChanges changes = m_model.TakeChanges();
    if (!changes.Any()) {
        // The end of the stream brings no change of its own, but a frame may still be held back
        // and has to be shown now.
        if (turn == StreamTurn::Ended && m_pacer.Ended(m_clock.nsecsElapsed() / 1000)) {
            Flush(true);
        }
        return;
    }
    const int caretLine = m_model.LineFromChar(m_model.Caret());
    // A scroll moves every row, and a change up to the end has no last line to loop to, so both
    // take the whole viewport.
    if (changes.scrolled || changes.lastLine == EditChanges::kToEnd) {
        Invalidate(viewport()->rect(), turn);
    } else {
        QRegion region;
        if (changes.TextChanged()) {
            for (int line = changes.firstLine; line <= changes.lastLine; ++line) {
                region += LineRect(line);
            }
        }
        if (changes.caretMoved) {
            // The old line is repainted to remove the caret there, the new one to draw it.
            region += LineRect(m_lastCaretLine);
            region += LineRect(caretLine);
        }
        Invalidate(region, turn);
    }
    m_lastCaretLine = caretLine;
    // Asked after Invalidate, which may only have started the timer for this change.
    if (turn == StreamTurn::Ended && m_pacer.Ended(m_clock.nsecsElapsed() / 1000)) {
        Flush(true);
    }
}

void ScreenWidget::Invalidate(const QRegion& region, StreamTurn turn) {
    m_dirty += region.intersected(viewport()->rect());
    // Changes outside the viewport cost neither a frame nor a timer.
    if (m_dirty.isEmpty()) {
        return;
    }
    const qint64 now = m_clock.nsecsElapsed() / 1000;
    const qint64 wait = m_pacer.Changed(now, turn);
    if (wait == 0) {
        Flush(!m_pacer.Streaming());
    } else {
        // The wait is in microseconds and the timer in milliseconds. Rounding up, 1500 to 2, keeps
        // the timer from being set for a moment before the frame is due.
        m_paint.start(static_cast<int>((wait + 999) / 1000), Qt::PreciseTimer, this);
    }
}

void ScreenWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_paint.timerId()) {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        if (m_pacer.Due(now)) {
            Flush(m_pacer.Stopped(now));
        } else if (m_pacer.Pending()) {
            // Not due yet, so the timer is set again for what remains of the wait.
            m_paint.start(static_cast<int>((m_pacer.Wait(now) + 999) / 1000), Qt::PreciseTimer,
                          this);
        } else {
            // A QBasicTimer repeats until stopped, so with nothing pending it must be ended here.
            m_paint.stop();
        }
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void ScreenWidget::Flush(bool quiet) {
    m_paint.stop();
    // The scroll bar repaints its whole window frame under it: while output streams on, it
    // moves a few times a second, and settles once output pauses.
    if (quiet || !m_scrollBarShown.isValid() || m_scrollBarShown.elapsed() >= kScrollBarMs) {
        UpdateScrollBar();
        // Restarted on quiet flushes too, so the interval counts from the last flush that moved
        // the bar.
        m_scrollBarShown.start();
    }
    // Runs before the update because a new first column shifts all text and adds the whole
    // viewport to the repaint.
    FollowCaretHorizontally();
    viewport()->update(m_dirty);
    m_dirty = QRegion();
}

void ScreenWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // The viewport is marked opaque, so Qt erases nothing and old pixels would stay without this
    // fill.
    painter.fillRect(area, viewport()->palette().color(QPalette::Base));
    const int first = m_model.GetFirstVisibleLine();
    const int rowFrom = std::max(0, area.top() / m_lineHeight);
    const int rowTo = area.bottom() / m_lineHeight;
    int selStart = 0;
    int selEnd = 0;
    m_model.GetSel(selStart, selEnd);
    const QColor text = viewport()->palette().color(QPalette::Text);
    for (int row = rowFrom; row <= rowTo; ++row) {
        const int line = first + row;
        if (line >= m_model.GetLineCount()) {
            break;
        }
        const std::string_view bytes = m_model.Line(line);
        const int start = m_model.LineIndex(line);
        const int y = row * m_lineHeight;
        const int from = m_firstColumn;
        const int shown = static_cast<int>(bytes.size()) - from;
        // The selection on this line, in columns.
        const int selFrom = std::clamp(selStart - start, 0, static_cast<int>(bytes.size()) + 1);
        // The limit is one past the text, so a selection that runs on beyond a line of 5
        // characters highlights 6 cells, and an empty line inside a selection still shows one.
        const int selTo = std::clamp(selEnd - start, 0, static_cast<int>(bytes.size()) + 1);
        if (selTo > selFrom) {
            painter.fillRect(2 + (selFrom - from) * m_charWidth, y, (selTo - selFrom) * m_charWidth,
                             m_lineHeight, palette().color(QPalette::Highlight));
        }
        // A line that ends left of the first visible column has nothing to draw, and substr would
        // throw for a start beyond its end.
        if (shown > 0) {
            painter.setPen(text);
            DrawLine(painter, y, bytes.substr(static_cast<std::size_t>(from)));
        }
        // The caret shows only with focus and no selection; the end of the line counts as a place
        // for it.
        if (hasFocus() && selStart == selEnd && selStart >= start &&
            selStart <= start + static_cast<int>(bytes.size())) {
            const int x = 2 + (selStart - start - from) * m_charWidth;
            painter.fillRect(x, y + 1, 2, m_lineHeight - 2, text);
        }
    }
    m_pacer.PaintEnded(m_clock.nsecsElapsed() / 1000);
}

void ScreenWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_model.SetVisibleRows(std::max(1, viewport()->height() / std::max(1, m_lineHeight)));
    UpdateScrollBar();
}

void ScreenWidget::scrollContentsBy(int, int) {
    if (m_syncing) {
        return;
    }
    m_model.ScrollTo(verticalScrollBar()->value());
    // The whole viewport is updated below, so the record of this scroll is no longer needed.
    m_model.TakeChanges();
    viewport()->update();
}

void ScreenWidget::keyPressEvent(QKeyEvent* event) {
    using Move = EditControl::CaretMove;
    static constexpr std::pair<int, Move> kMoves[] = {
        {Qt::Key_Left, Move::Left},     {Qt::Key_Right, Move::Right},
        {Qt::Key_Up, Move::Up},         {Qt::Key_Down, Move::Down},
        {Qt::Key_PageUp, Move::PageUp}, {Qt::Key_PageDown, Move::PageDown},
        {Qt::Key_Home, Move::Home},     {Qt::Key_End, Move::End}};
    const auto move = std::find_if(std::begin(kMoves), std::end(kMoves),
                                   [&](const auto& entry) { return entry.first == event->key(); });
    if (move != std::end(kMoves)) {
        m_model.MoveCaret(move->second);
    } else if (event->key() == Qt::Key_Delete) {
        m_model.DeleteForward();
    } else {
        // Keys not handled here, characters among them, go on to the parent widget.
        event->ignore();
        return;
    }
    Sync();
    event->accept();
}

void ScreenWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint cell = CellAt(event->position().toPoint());
    // Kept as the fixed end for mouseMoveEvent, which selects from here to the pointer.
    // CharFromPos takes the row first, while the cell holds the column in x.
    m_anchor = m_model.CharFromPos(cell.y(), cell.x()).index;
    m_model.SetSel(m_anchor, m_anchor);
    Sync();
}

void ScreenWidget::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(Qt::ArrowCursor);
    if ((event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    const QPoint cell = CellAt(event->position().toPoint());
    m_model.SetSel(m_anchor, m_model.CharFromPos(cell.y(), cell.x()).index);
    viewport()->update();
    m_model.TakeChanges();
}

void ScreenWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"));
    int start = 0;
    int end = 0;
    m_model.GetSel(start, end);
    copy->setEnabled(end > start);
    QAction* all = menu.addAction(tr("Select &All"));
    // Null when the menu is dismissed, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy) {
        QApplication::clipboard()->setText(SelectedText());
    } else if (chosen == all) {
        m_model.SetSel(0, -1);
        m_model.TakeChanges();
        viewport()->update();
    }
}

void ScreenWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->setCursor(Qt::CrossCursor);
    // paintEvent draws the caret only with focus, so its line is repainted whenever focus comes or
    // goes.
    viewport()->update(LineRect(m_model.LineFromChar(m_model.Caret())));
}

void ScreenWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update(LineRect(m_model.LineFromChar(m_model.Caret())));
}

QString ScreenWidget::DisplayText() const {
    QString text;
    for (int line = 0; line < m_model.GetLineCount(); ++line) {
        if (line > 0) {
            text += QLatin1Char('\n');
        }
        text += Display(m_model.Line(line));
    }
    return text;
}

QString ScreenWidget::SelectedText() const {
    int start = 0;
    int end = 0;
    m_model.GetSel(start, end);
    QString text;
    const std::string_view all = m_model.Text();
    for (int i = start; i < end; ++i) {
        const auto byte = static_cast<std::uint8_t>(all[static_cast<std::size_t>(i)]);
        // Line breaks are copied as the bytes the model stores, not as display characters;
        // DisplayText instead joins lines with a single "\n".
        text.append(byte == '\r' || byte == '\n' ? QChar(byte) : QChar(DisplayChar(byte)));
    }
    return text;
}

}  // namespace wexley
