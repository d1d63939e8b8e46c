#include "BandedScrollBarStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace wexley {

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    const QRect area = option->rect;
    if (control != CC_ScrollBar || area.height() <= kBandRows) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        painter->save();
        painter->setClipRect(QRect(area.left(), top, area.width(), kBandRows), Qt::IntersectClip);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
    }
}

}  // namespace wexley
