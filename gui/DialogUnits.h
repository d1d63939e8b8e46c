// Dialog units to pixels for a font, as the dialog templates are laid out: a horizontal unit
// is a quarter of the font's average character width, a vertical one an eighth of its height.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>

namespace wexley {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        m_x = (width / 26 + 1) / 2;
        m_y = metrics.height();
    }
    int X(int dlu) const { return dlu * m_x / 4; }
    int Y(int dlu) const { return dlu * m_y / 8; }
    QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
    QSize Size(int w, int h) const { return {X(w), Y(h)}; }

private:
    int m_x;
    int m_y;
};

}  // namespace wexley
