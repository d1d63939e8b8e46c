/*
 * Holds bytes a link will not take yet and writes them out oldest first: Send appends and then
 * runs Flush, so new bytes cannot overtake those already waiting.
 */
#include "SendQueue.h"

#include "AMiniTessel.h"

namespace wexley {

SendQueue::Result SendQueue::Send(AMiniTessel& link, const std::uint8_t* data, std::size_t length) {
    if (m_bytes.size() + length > kLimit) {
        // The device may have taken some of what waits meanwhile: make room first.
        Flush(link);
        // With 4000 bytes waiting and 200 new ones, the flush must free at least 104 for them to
        // fit.
        if (m_bytes.size() + length > kLimit) {
            return Result::Refused;
        }
    }
    m_bytes.append(reinterpret_cast<const char*>(data), length);
    return Flush(link) ? Result::Sent : Result::Waiting;
}

bool SendQueue::Flush(AMiniTessel& link) {
    if (m_bytes.empty()) {
        return true;
    }
    int written = 0;
    const bool ok = link.TryWrite(reinterpret_cast<const std::uint8_t*>(m_bytes.data()),
                                  static_cast<int>(m_bytes.size()), written);
    if (!ok) {
        m_bytes.clear();
        return true;
    }
    m_bytes.erase(0, static_cast<std::size_t>(written));
    // Counts only what a successful TryWrite took; bytes cleared on failure or dropped by
    // DropNewest are left out.
    m_taken += static_cast<std::uint64_t>(written);
    return m_bytes.empty();
}

std::size_t SendQueue::DropNewest(std::size_t count) {
    const std::size_t dropped = count < m_bytes.size() ? count : m_bytes.size();
    m_bytes.resize(m_bytes.size() - dropped);
    return dropped;
}

}  // namespace wexley
