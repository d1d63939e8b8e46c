// The line monitor's list: paints only the lines in sight, formatting each as it is painted,
// so a fast line costs a repaint a tenth of a second, not a line of text per frame. Whole
// lines are selected with the mouse or the keys and copied with Ctrl+C.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <functional>

#include "MonitorListing.h"

namespace wexley {

class MonitorView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using TimeMode = std::function<MonitorTime()>;
    MonitorView(const MonitorListing& listing, TimeMode time, QWidget* parent = nullptr);

    // The listing changed: lines went from its top, were added at its end, or (Reset) it
    // was listed anew. The view follows the end while it is at the end.
    void Changed(const MonitorListing::Change& change);
    void Reset();

    // The selected lines, or every line when none is, one per line of text.
    QString SelectedText() const;
    QString AllText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int LineHeight() const;
    int RowsInSight() const;
    void UpdateBars(bool followEnd);
    long long RowAt(int y) const;
    void Select(long long row, bool extend);
    QString Lines(std::size_t from, std::size_t to) const;
    void changeEvent(QEvent* event) override;
    void LoadFont();
    // Draws the columns of `text` in sight from their glyphs, shaping nothing.
    void DrawLine(QPainter& painter, int y, const QString& text);

    const MonitorListing& m_listing;
    TimeMode m_time;
    // The selection, from anchor to end (either order); -1 when there is none.
    long long m_anchor = -1;
    long long m_end = -1;
    QRawFont m_rawFont;
    QHash<char16_t, quint32> m_glyphs;  // 0: the font has no single glyph for it
    int m_charWidth = 1;
    QList<quint32> m_runGlyphs;
    QList<QPointF> m_runPositions;
};

}  // namespace wexley
