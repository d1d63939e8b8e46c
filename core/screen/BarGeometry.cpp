/*
 * Turns a percentage into the pixel rectangle it fills, and reports a new position as a change
 * only when that rectangle differs.
 */
#include "BarGeometry.h"

#include <algorithm>

namespace wexley {

bool GetBarRect(double percent, int width, int height, BarRect& rect) {
    if (percent < 0.0 || percent > 100.0) {
        return false;
    }
    rect.left = 3;
    rect.top = 4;
    rect.bottom = height - 3;
    rect.right = rect.left + static_cast<int>(static_cast<double>(width - 6) * (percent / 100.0));
    return true;
}

bool BarPosition::Set(double percent, int width, int height) {
    percent = std::clamp(percent, 0.0, 100.0);
    if (percent == m_position) {
        return false;
    }
    // Whole pixels decide: at width 106, going from 50 to 50.4 keeps right at 53, so nothing is
    // redrawn.
    BarRect before;
    BarRect after;
    GetBarRect(m_position, width, height, before);
    m_position = percent;
    GetBarRect(m_position, width, height, after);
    return !(before == after);
}

}  // namespace wexley
