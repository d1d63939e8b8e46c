// The terminal screen on the desktop: paints the screen model in a fixed-pitch font, scrolls
// it, moves its caret with the keys that make no character and with clicks, deletes with
// Delete, and offers Copy and Select All. It repaints only what the model says changed.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QRawFont>
#include <QRegion>
#include <array>
#include <string_view>

#include "EditControl.h"
#include "PaintPacer.h"

namespace wexley {

class ScreenWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    explicit ScreenWidget(EditControl& model, QWidget* parent = nullptr);

    // Brings the widget up to date with the model: scroll bar, caret, changed lines. `turn`
    // says whether the reader's gathering timer found the change, or found the stream over.
    void Sync(StreamTurn turn = StreamTurn::Unknown);
    // The screen cell at a point of the viewport.
    QPoint CellAt(const QPoint& point) const;
    // The text of the screen as shown (line breaks as "\n").
    QString DisplayText() const;
    // The selected bytes as text, for the clipboard.
    QString SelectedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QRect LineRect(int line) const;
    void UpdateScrollBar();
    void FollowCaretHorizontally();
    // Repaints are paced (PaintPacer): a change after a quiet spell, a key's echo, is shown at
    // once; a busy line, which changes the screen a thousand times a second, is gathered into
    // frames, 20 a second (a stream is unreadable at any rate, and each frame costs a full
    // repaint), and shown as soon as it stops; the scroll bar follows every kScrollBarMs then.
    void Invalidate(const QRegion& region, StreamTurn turn = StreamTurn::Unknown);
    void Flush(bool quiet);
    void LoadGlyphs();
    void DrawLine(QPainter& painter, int y, std::string_view bytes);

    static constexpr int kScrollBarMs = 200;

    EditControl& m_model;
    int m_charWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;
    int m_firstColumn = 0;  // horizontal scroll, in columns
    int m_anchor = 0;       // where a mouse selection started
    int m_lastCaretLine = 0;
    bool m_syncing = false;
    QRegion m_dirty;
    PaintPacer m_pacer;
    QElapsedTimer m_clock;  // the pacer's time
    QBasicTimer m_paint;
    QElapsedTimer m_scrollBarShown;
    // The screen font's glyph for each byte, so lines are drawn without text shaping; a byte
    // the font lacks (index 0) sends its line through drawText and the font fallback.
    QRawFont m_rawFont;
    std::array<quint32, 256> m_glyphs{};
    QList<quint32> m_runGlyphs;
    QList<QPointF> m_runPositions;
};

}  // namespace wexley
