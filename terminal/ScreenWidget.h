// The terminal screen on the desktop: paints the screen model in a fixed-pitch font, scrolls
// it, moves its caret with the keys that make no character and with clicks, deletes with
// Delete, and offers Copy and Select All. It repaints only what the model says changed.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QRegion>

#include "terminal/EditControl.h"

namespace wexley {

class ScreenWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    explicit ScreenWidget(EditControl& model, QWidget* parent = nullptr);

    // Brings the widget up to date with the model: scroll bar, caret, changed lines.
    void Sync();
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
    void MoveCaret(int index);
    // Repaints are gathered and done at most every kRepaintMs: a busy line changes the
    // screen a thousand times a second, far more often than anyone can see.
    void Invalidate(const QRegion& region);

    static constexpr int kRepaintMs = 16;

    EditControl& m_model;
    int m_charWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;
    int m_firstColumn = 0;  // horizontal scroll, in columns
    int m_anchor = 0;       // where a mouse selection started
    int m_lastCaretLine = 0;
    bool m_syncing = false;
    QRegion m_dirty;
    QBasicTimer m_repaint;
};

}  // namespace wexley
