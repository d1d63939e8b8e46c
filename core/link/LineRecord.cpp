/*
 * Passes each entry about the line to the current subscribers, in the order they subscribed. The
 * list holds plain pointers and owns nothing, so a subscriber must unsubscribe before it is
 * destroyed.
 */
#include "LineRecord.h"

#include <algorithm>

namespace wexley {

void LineRecord::Subscribe(LineSubscriber& subscriber) {
    // A second subscription is ignored; otherwise one subscriber would hear each entry twice.
    if (std::find(m_subscribers.begin(), m_subscribers.end(), &subscriber) != m_subscribers.end()) {
        return;
    }
    m_subscribers.push_back(&subscriber);
    ++m_count;
}

void LineRecord::Unsubscribe(LineSubscriber& subscriber) {
    const auto found = std::find(m_subscribers.begin(), m_subscribers.end(), &subscriber);
    if (found == m_subscribers.end()) {
        return;
    }
    // Lowered at once, even when the slot is only nulled, so the count can be smaller than the
    // list during a telling.
    --m_count;
    if (m_telling > 0) {
        *found = nullptr;  // the loop telling them skips it; removed once it is over
    } else {
        m_subscribers.erase(found);
    }
}

LineTime LineRecord::Now() {
    return {m_clock.Ticks(), m_clock.WallMs()};
}

// A subscriber may cause another entry while being told one, which nests this call. Nulled slots
// go only when the outermost call ends, since erasing earlier would shift the indexes of a loop
// still running.
template <typename Tell>
void LineRecord::Each(Tell tell) {
    ++m_telling;
    // By index: a subscriber added meanwhile is appended and hears it too.
    for (std::size_t i = 0; i < m_subscribers.size(); ++i) {
        if (m_subscribers[i] != nullptr) {
            tell(*m_subscribers[i]);
        }
    }
    if (--m_telling == 0) {
        m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), nullptr),
                            m_subscribers.end());
    }
}

void LineRecord::Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
                       const std::string& exchange) {
    if (m_count == 0 || count == 0) {
        return;
    }
    // Taken once, so all subscribers see the same time for this entry.
    const LineTime time = Now();
    Each([&](LineSubscriber& s) { s.Bytes(direction, data, count, exchange, time); });
}

void LineRecord::Event(LineEvent kind, const std::string& text) {
    if (m_count == 0) {
        return;
    }
    const LineTime time = Now();
    Each([&](LineSubscriber& s) { s.Event(kind, text, time); });
}

}  // namespace wexley
