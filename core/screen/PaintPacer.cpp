#include "PaintPacer.h"

#include <algorithm>

namespace wexley {

std::int64_t PaintPacer::StopUs() const {
    if (m_gathered) {
        return kFrameUs;  // the reader says when it ends; this only bounds a reader gone quiet
    }
    // Twice the usual gap, or half again the longest one lately: a stream's reads jitter.
    return std::clamp(std::max(2 * m_gapUs, m_maxGapUs + m_maxGapUs / 2), kMinStopUs,
                      kQuietSpellUs);
}

std::int64_t PaintPacer::Changed(std::int64_t nowUs, StreamTurn turn) {
    const bool quietBefore = !m_changedBefore || (turn != StreamTurn::Continues &&
                                                  nowUs - m_lastChange >= kQuietSpellUs);
    m_gathered = turn == StreamTurn::Continues && !quietBefore;
    if (quietBefore) {
        m_gapKnown = false;  // a new stream, or a lone change: nothing known of its pace yet
        m_gapUs = 0;
        m_maxGapUs = 0;
    } else if (!m_gapKnown || m_paintEnded <= m_lastChange) {
        // A gap with a paint in it is the program's time, not the stream's pace; it only
        // serves while nothing better is known.
        const std::int64_t gap = nowUs - m_lastChange;
        m_gapUs = m_gapKnown ? (3 * m_gapUs + gap) / 4 : gap;
        m_maxGapUs = std::max(gap, m_maxGapUs - m_maxGapUs / 16);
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

bool PaintPacer::Ended(std::int64_t nowUs) {
    m_gathered = false;
    if (!m_pending) {
        return false;
    }
    Shown(nowUs);
    return true;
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
