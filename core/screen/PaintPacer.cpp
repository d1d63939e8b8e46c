#include "PaintPacer.h"

#include <algorithm>

namespace wexley {

std::int64_t PaintPacer::StopUs() const {
    return std::clamp(2 * m_gapUs, kMinStopUs, kQuietSpellUs);
}

std::int64_t PaintPacer::Changed(std::int64_t nowUs) {
    const bool quietBefore = !m_changedBefore || nowUs - m_lastChange >= kQuietSpellUs;
    if (quietBefore) {
        m_gapKnown = false;  // a new stream, or a lone change: nothing known of its pace yet
        m_gapUs = 0;
    } else {
        const std::int64_t gap = nowUs - m_lastChange;
        m_gapUs = m_gapKnown ? (3 * m_gapUs + gap) / 4 : gap;
        m_gapKnown = true;
    }
    m_changedBefore = true;
    m_lastChange = nowUs;
    if (quietBefore && !m_pending) {
        Shown(nowUs);
        return 0;
    }
    m_pending = true;
    const std::int64_t wait = Wait(nowUs);
    if (wait == 0) {
        Shown(nowUs);
    }
    return wait;
}

std::int64_t PaintPacer::Wait(std::int64_t nowUs) const {
    if (!m_pending) {
        return 0;
    }
    const std::int64_t stop = m_lastChange + StopUs();
    const std::int64_t frame = m_shownBefore ? m_lastShown + kFrameUs : nowUs;
    return std::max<std::int64_t>(0, std::min(stop, frame) - nowUs);
}

bool PaintPacer::Due(std::int64_t nowUs) {
    if (!m_pending || Wait(nowUs) > 0) {
        return false;
    }
    Shown(nowUs);
    return true;
}

void PaintPacer::Shown(std::int64_t nowUs) {
    m_pending = false;
    m_shownBefore = true;
    m_lastShown = nowUs;
}

}  // namespace wexley
