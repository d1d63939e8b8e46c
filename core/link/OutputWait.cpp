#include <limits>

#include "AMiniTessel.h"

namespace wexley {

// Polls the output queue every millisecond. The line may be slow (1200 bit/s) or paused by
// a card's XOFF for a while; only a queue that has not gone down for the write bound counts
// as stuck. A count that cannot be read counts as no progress.
OutputWait AMiniTessel::WaitUntilSent(ProgressWindow* progress) {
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
        m_clock.MilliSleep(1);
    }
}

}  // namespace wexley
