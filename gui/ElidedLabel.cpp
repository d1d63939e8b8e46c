#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace wexley {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Paths and addresses are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // As wide as the bar allows (the text gives way), never higher than a line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::SetText(const QString& text) {
    setText(text);
    setToolTip(text);
}

int ElidedLabel::LineHeight() const {
    const QMargins frame = contentsMargins();
    return fontMetrics().height() + frame.top() + frame.bottom() + 2 * margin();
}

// A framed field keeps half an x clear on each side, as QLabel does.
int ElidedLabel::Side() const {
    return margin() + (frameWidth() > 0 ? fontMetrics().horizontalAdvance('x') / 2 : 0);
}

QSize ElidedLabel::sizeHint() const {
    const QMargins frame = contentsMargins();
    return {fontMetrics().horizontalAdvance(text().simplified()) + 2 * Side() + frame.left() +
                frame.right(),
            LineHeight()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, LineHeight()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(Side(), margin(), -Side(), -margin());
    const QString line = text().simplified();
    // elidedText() measures a little wider than horizontalAdvance(), which sizeHint() gives:
    // a text given its own width would be cut.
    const QFontMetrics metrics = fontMetrics();
    const QString shown = metrics.horizontalAdvance(line) <= room.width()
                              ? line
                              : metrics.elidedText(line, Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room,
                          static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace wexley
