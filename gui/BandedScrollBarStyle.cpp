/*
 * Cuts the painting of a long scroll bar into passes: in each the base style draws the whole
 * control, but the clip lets one band through. Other controls, and bars no longer than one band,
 * go to the base style in a single call.
 */
#include "BandedScrollBarStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace wexley {

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    const QRect area = option->rect;
    // A horizontal bar's lines run along it: it is cut in columns as a vertical one in rows.
    const bool tall = area.height() >= area.width();
    const int length = tall ? area.height() : area.width();
    if (control != CC_ScrollBar || length <= kBandRows) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    for (int from = 0; from < length; from += kBandRows) {
        // Without the save and restore, the next band would be intersected with this one and come
        // out empty.
        painter->save();
        painter->setClipRect(tall ? QRect(area.left(), area.top() + from, area.width(), kBandRows)
                                  : QRect(area.left() + from, area.top(), kBandRows, area.height()),
                             Qt::IntersectClip);
        // A bar of 150 rows is drawn three times, from rows 0, 64 and 128.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
    }
}

}  // namespace wexley
