/*
 * Draws a listing owned elsewhere as rows of text, with one step of the vertical bar per row and
 * one of the horizontal bar per pixel. The owner changes the listing first and then calls Changed
 * or Reset, which adjust the selection, refit the bars and ask for a repaint; paintEvent formats
 * the visible rows and hands them to DrawLine. Mouse presses, drags and movement keys end in
 * Select, which moves the selection and scrolls to it. The selection is kept as row numbers, so
 * rows removed at the top must be subtracted from it.
 */
#include "MonitorView.h"

#include "BandedScrollBarStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace wexley {

// The listing is kept by reference and must outlive the view. LoadFont has to run before
// UpdateBars, which multiplies by the character width it measures.
MonitorView::MonitorView(const MonitorListing& listing, TimeMode time, QWidget* parent)
    : QAbstractScrollArea(parent), m_listing(listing), m_time(std::move(time)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    LoadFont();
    setFocusPolicy(Qt::StrongFocus);
    // Painted row by row, opaque, bars in bands: no fill is tall enough for Qt's raster
    // engine to hand it to its thread pool ten times a second.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        auto* style = new BandedScrollBarStyle;
        // setStyle does not take ownership, so the bar is made the style's parent and deletes it.
        style->setParent(bar);
        bar->setStyle(style);
    }
    UpdateBars(true);
}

// Never below 1, as RowsInSight and RowAt divide by it.
int MonitorView::LineHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

int MonitorView::RowsInSight() const {
    return std::max(1, viewport()->height() / LineHeight());
}

// The vertical maximum is the first row of the last full page: 100 rows with 30 in sight give 70.
// Changing the range can itself clamp the bar's value, so callers read the old position before
// they call this.
void MonitorView::UpdateBars(bool followEnd) {
    QScrollBar* bar = verticalScrollBar();
    const int rows = static_cast<int>(std::min<std::size_t>(m_listing.Size(), INT32_MAX));
    bar->setRange(0, std::max(0, rows - RowsInSight()));
    bar->setPageStep(RowsInSight());
    if (followEnd) {
        bar->setValue(bar->maximum());
    }
    // The column count is capped at 1048576 so that the product with the character width stays
    // within an int.
    const int width =
        static_cast<int>(std::min<std::size_t>(m_listing.Widest(), 1 << 20)) * m_charWidth;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void MonitorView::Changed(const MonitorListing::Change& change) {
    if (change.removed == 0 && change.added == 0) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Read before UpdateBars, since added lines raise the maximum and a view that was at the end
    // would no longer look so.
    const bool atEnd = bar->value() >= bar->maximum();
    const auto removed = static_cast<long long>(change.removed);
    if (m_anchor >= 0) {
        m_anchor -= removed;
        m_end -= removed;
        // Both ends below 0 mean that the selected rows are gone altogether. Otherwise the part
        // that remains is kept: anchor 4 and end 12 with 10 rows removed become -6 and 2, then 0
        // and 2.
        if (m_end < 0 && m_anchor < 0) {
            m_anchor = m_end = -1;
        } else {
            m_anchor = std::max(0LL, m_anchor);
            m_end = std::max(0LL, m_end);
        }
    }
    // Worked out from the value before the range shrinks. At row 50 with 10 rows removed, the line
    // that was at the top is now row 40.
    const int kept = bar->value() - static_cast<int>(std::min<long long>(removed, INT32_MAX));
    UpdateBars(atEnd);
    if (!atEnd) {
        bar->setValue(std::max(0, kept));  // the same lines stay in sight
    }
    viewport()->update();
}

void MonitorView::Reset() {
    m_anchor = m_end = -1;
    UpdateBars(true);
    viewport()->update();
}

void MonitorView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = LineHeight();
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    // One row more than fits whole, to cover the partly visible one at the bottom edge.
    const std::size_t last = std::min(m_listing.Size(), first + RowsInSight() + 1);
    const MonitorTime time = m_time();
    const QPalette& colours = palette();
    const long long low = std::min(m_anchor, m_end), high = std::max(m_anchor, m_end);
    const int width = viewport()->width();
    // The viewport is marked opaque, so Qt does not clear it: the space below the last row must be
    // filled here, in strips of one row's height.
    for (int y = static_cast<int>(last - first) * height; y < viewport()->height(); y += height) {
        painter.fillRect(0, y, width, height, colours.color(QPalette::Base));
    }
    for (std::size_t row = first; row < last; ++row) {
        const int y = static_cast<int>(row - first) * height;
        const bool selected = m_anchor >= 0 && static_cast<long long>(row) >= low &&
                              static_cast<long long>(row) <= high;
        painter.fillRect(0, y, width, height,
                         colours.color(selected ? QPalette::Highlight : QPalette::Base));
        if (!m_listing.Held(row)) {
            continue;  // dropped by the record since the last update: gone at the next
        }
        const MonitorFrame& frame = m_listing.Frame(row);
        const bool sent = !frame.event && frame.direction == LineDirection::Sent;
        painter.setPen(selected      ? colours.color(QPalette::HighlightedText)
                       : frame.event ? colours.color(QPalette::PlaceholderText)
                       : sent        ? colours.color(QPalette::Link)
                                     : colours.color(QPalette::Text));
        DrawLine(painter, y, QString::fromStdString(m_listing.Text(row, time)));
    }
}

void MonitorView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        LoadFont();
    }
    QAbstractScrollArea::changeEvent(event);
}

void MonitorView::LoadFont() {
    m_rawFont = QRawFont::fromFont(font());
    // Glyph numbers belong to one font; those cached for the former font would draw wrong
    // characters.
    m_glyphs.clear();
    m_charWidth = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

// Assumes that characters are m_charWidth apart and skips the columns scrolled off to the left.
// Scrolled by 85 pixels at width 8, it starts at column 10, placed at 2 + 80 - 85 = -3. The two
// extra columns in the count cover characters cut at either edge.
void MonitorView::DrawLine(QPainter& painter, int y, const QString& text) {
    const int ascent = fontMetrics().ascent();
    const int scrolled = horizontalScrollBar()->value();
    const auto first = static_cast<qsizetype>(scrolled / m_charWidth);
    const qsizetype count =
        std::min<qsizetype>(text.size() - first, viewport()->width() / m_charWidth + 2);
    if (count <= 0) {
        return;
    }
    m_runGlyphs.resize(count);
    m_runPositions.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t ch = text[first + i].unicode();
        auto found = m_glyphs.constFind(ch);
        if (found == m_glyphs.cend()) {
            const QList<quint32> index = m_rawFont.isValid()
                                             ? m_rawFont.glyphIndexesForString(QString(QChar(ch)))
                                             : QList<quint32>();
            // Glyph 0 is the font's missing glyph. Storing it too means that a character without a
            // single glyph is looked up once, not at every repaint.
            found = m_glyphs.insert(ch, index.size() == 1 ? index[0] : 0);
        }
        if (*found == 0) {  // a character the font draws otherwise: let Qt shape the line
            painter.drawText(2 - scrolled, y + ascent, text);
            return;
        }
        m_runGlyphs[i] = *found;
        m_runPositions[i] = QPointF(2 + (first + i) * m_charWidth - scrolled, y + ascent);
    }
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(m_runGlyphs);
    run.setPositions(m_runPositions);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

void MonitorView::resizeEvent(QResizeEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    // Taken before the range is refitted to the new height, so that a view at the end stays there.
    const bool atEnd = bar->value() >= bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars(atEnd);
}

// A position above the viewport, as in a drag, counts as its top row, and one below the last line
// as the last line. An empty listing gives -1, which Select ignores.
long long MonitorView::RowAt(int y) const {
    const long long row = verticalScrollBar()->value() + std::max(0, y) / LineHeight();
    return std::min<long long>(row, static_cast<long long>(m_listing.Size()) - 1);
}

// Without extend, or with no selection yet, the row becomes both ends; otherwise the anchor stays
// and the end moves. Scrolling goes just far enough to show the row: with row 20 at the top and 10
// in sight, selecting row 30 moves the top to 21.
void MonitorView::Select(long long row, bool extend) {
    if (row < 0) {
        return;
    }
    if (!extend || m_anchor < 0) {
        m_anchor = row;
    }
    m_end = row;
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value()) {
        bar->setValue(static_cast<int>(row));
    } else if (row >= bar->value() + RowsInSight()) {
        bar->setValue(static_cast<int>(row) - RowsInSight() + 1);
    }
    viewport()->update();
}

void MonitorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Select(RowAt(event->position().toPoint().y()),
               event->modifiers().testFlag(Qt::ShiftModifier));
    }
}

void MonitorView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons().testFlag(Qt::LeftButton)) {
        Select(RowAt(event->position().toPoint().y()), true);
    }
}

void MonitorView::keyPressEvent(QKeyEvent* event) {
    const auto size = static_cast<long long>(m_listing.Size());
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // With nothing selected, movement counts from the top row in sight: with row 40 there, Down
    // selects 41.
    const long long at = m_end >= 0 ? m_end : verticalScrollBar()->value();
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedText());
    } else if (event->matches(QKeySequence::SelectAll) && size > 0) {
        m_anchor = 0;
        m_end = size - 1;
        viewport()->update();
    } else if (size > 0 && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                            event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown ||
                            event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        const long long page = RowsInSight();
        long long row = at;
        switch (event->key()) {
            case Qt::Key_Up:
                row = at - 1;
                break;
            case Qt::Key_Down:
                row = at + 1;
                break;
            case Qt::Key_PageUp:
                row = at - page;
                break;
            case Qt::Key_PageDown:
                row = at + page;
                break;
            case Qt::Key_Home:
                row = 0;
                break;
            default:
                row = size - 1;
                break;
        }
        // Steps past either end stop at the first or last row, so Page Up from row 3 lands on 0.
        // The size test above keeps the upper bound from falling below the lower one.
        Select(std::clamp(row, 0LL, size - 1), shift);
    } else if (event->key() == Qt::Key_Escape && m_anchor >= 0) {
        m_anchor = m_end = -1;
        viewport()->update();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// The row `to` is not included. Rows the listing no longer holds are left out, and the time mode
// is asked once so that the lines of one copy agree.
QString MonitorView::Lines(std::size_t from, std::size_t to) const {
    const MonitorTime time = m_time();
    QString text;
    for (std::size_t row = from; row < to && row < m_listing.Size(); ++row) {
        if (m_listing.Held(row)) {
            text += QString::fromStdString(m_listing.Text(row, time)) + QLatin1Char('\n');
        }
    }
    return text;
}

QString MonitorView::SelectedText() const {
    if (m_anchor < 0) {
        return AllText();
    }
    // A selection made upwards has its end before its anchor, hence the ordering; the 1 is added
    // because Lines stops before its second argument.
    return Lines(static_cast<std::size_t>(std::min(m_anchor, m_end)),
                 static_cast<std::size_t>(std::max(m_anchor, m_end)) + 1);
}

QString MonitorView::AllText() const {
    return Lines(0, m_listing.Size());
}

}  // namespace wexley
