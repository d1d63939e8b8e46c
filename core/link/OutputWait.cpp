#include <algorithm>
#include <limits>

#include "AMiniTessel.h"

namespace wexley {

namespace {

// Between looks at the queue: the time half of it takes to leave at the line's rate, so a slow
// line is not asked a thousand times a second for news it cannot have; at least 1 ms, and
// short enough for Cancel and the window's repaint.
int QueuePauseMs(std::size_t queued, int rate) {
    constexpr std::size_t kBitsPerByte = 10;  // 8N1
    constexpr int kLongestMs = 10;
    if (rate <= 0) {
        return 1;
    }
    const std::size_t halfMs = queued * kBitsPerByte * 1000 / static_cast<std::size_t>(rate) / 2;
    return static_cast<int>(std::clamp<std::size_t>(halfMs, 1, kLongestMs));
}

}  // namespace

std::size_t AMiniTessel::Unsent() {
    std::size_t queued = 0;
    if (!m_bOpen || !m_device.IsOpen() || !m_device.OutputQueueCount(queued)) {
        return 0;
    }
    return queued;
}

void AMiniTessel::DiscardUnsent() {
    const std::size_t unsent = Unsent();
    if (unsent > 0 && m_device.DiscardOutput()) {
        Recorded(LineEvent::Discarded,
                 std::to_string(unsent) + " bytes the card held back were thrown away unsent.");
    }
}

// Polls the output queue as often as the line can change it. The line may be slow (1200
// bit/s) or paused by a card's XOFF for a while; only a queue that has not gone down for the
// write bound counts as stuck. A count that cannot be read counts as no progress.
OutputWait AMiniTessel::WaitUntilSent(ProgressWindow* progress) {
    const int rate = LineRate();
    std::size_t lowest = std::numeric_limits<std::size_t>::max();
    std::uint32_t stuckAt = m_clock.Ticks() + kWriteBoundMs;
    for (;;) {
        std::size_t queued = 0;
        const bool known = m_device.OutputQueueCount(queued);
        if (known && queued == 0) {
            return OutputWait::Sent;
        }
        if (!known && m_device.Gone()) {
            m_bGone = true;
            return OutputWait::Gone;
        }
        if (known && queued < lowest) {
            lowest = queued;
            stuckAt = m_clock.Ticks() + kWriteBoundMs;
        } else if (TickDiff(m_clock.Ticks(), stuckAt) >= 0) {
            return OutputWait::Stuck;
        }
        if (progress != nullptr) {
            progress->Pump();
            if (progress->Cancelled()) {
                return OutputWait::Cancelled;
            }
        }
        // The bound of no progress is kept to the millisecond.
        const int untilStuck = static_cast<int>(TickDiff(stuckAt, m_clock.Ticks()));
        m_clock.MilliSleep(
            std::clamp(QueuePauseMs(known ? queued : 0, rate), 1, std::max(1, untilStuck)));
    }
}

}  // namespace wexley
