// Bytes on their way from the far end, each with the virtual time it arrives; a fake device
// hands out only those whose time has come.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>

#include "Clock.h"

namespace wexley::test {

class ArrivingBytes {
public:
    struct Arrival {
        std::uint32_t at;
        std::uint8_t byte;
    };

    // Bytes arriving at `at` behind everything already on its way, as on one wire: none of
    // them arrives before the bytes ahead of it.
    void Append(std::string_view bytes, std::uint32_t at) {
        for (const char c : bytes) {
            m_bytes.push_back({at, static_cast<std::uint8_t>(c)});
        }
    }
    // Bytes arriving at `at`, after every byte that arrives at or before that time.
    void Insert(std::string_view bytes, std::uint32_t at) {
        auto where = std::find_if(m_bytes.begin(), m_bytes.end(),
                                  [&](const Arrival& a) { return TickDiff(a.at, at) > 0; });
        for (const char c : bytes) {
            where = m_bytes.insert(where, {at, static_cast<std::uint8_t>(c)}) + 1;
        }
    }

    bool Empty() const { return m_bytes.empty(); }
    const Arrival& Next() const { return m_bytes.front(); }
    bool Due(std::uint32_t now) const { return !Empty() && TickDiff(Next().at, now) <= 0; }

    // Moves the bytes that have arrived by `now` into `buffer`, up to `capacity` of them.
    std::size_t Take(std::uint8_t* buffer, std::size_t capacity, std::uint32_t now) {
        std::size_t count = 0;
        while (count < capacity && Due(now)) {
            buffer[count++] = m_bytes.front().byte;
            m_bytes.pop_front();
        }
        return count;
    }

    // Removes, in order of arrival, each byte arrived by `now` that `consume` takes (true).
    template <typename Fn>
    void Consume(std::uint32_t now, Fn consume) {
        for (auto it = m_bytes.begin(); it != m_bytes.end() && TickDiff(it->at, now) <= 0;) {
            it = consume(*it) ? m_bytes.erase(it) : it + 1;
        }
    }

private:
    std::deque<Arrival> m_bytes;
};

}  // namespace wexley::test
