// What a line monitor window lists: the record's frames that pass its filter, by number,
// taken in as they close. A viewer formats only the lines it shows, so a fast line costs
// the listing a number per frame, not a line of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "LineMonitor.h"

namespace wexley {

struct MonitorFilter {
    bool received = true;
    bool sent = true;
    std::string card;  // two hex digits, or empty for every card

    bool Shows(const MonitorFrame& frame) const;
};

class MonitorListing {
public:
    explicit MonitorListing(const LineMonitor& monitor) : m_monitor(monitor) {}

    // Lists the record's frames again under `filter`.
    void SetFilter(const MonitorFilter& filter);
    const MonitorFilter& Filter() const { return m_filter; }

    // What an update did: lines gone from the top (the record dropped their frames) and
    // lines added at the end.
    struct Change {
        std::size_t removed = 0;
        std::size_t added = 0;
    };
    // Takes in the frames closed since the last update; `takeNew` false (paused) only lets
    // go of the frames the record dropped.
    Change Update(bool takeNew = true);

    std::size_t Size() const { return m_lines.size(); }
    // Whether the record still holds line `line`'s frame: it may drop it before the next
    // update, and only a held line may be asked for its frame or text.
    bool Held(std::size_t line) const { return m_lines[line] >= m_monitor.FirstNumber(); }
    const MonitorFrame& Frame(std::size_t line) const;
    // Line `line` as text: its time (measured from the listed line before it, or from the
    // record's first frame), arrow, hex and text, exchange.
    std::string Text(std::size_t line, MonitorTime time, bool hex = true) const;
    // The widest line listed, in characters (a bound, for a horizontal scroll bar).
    std::size_t Widest() const { return m_widest; }

private:
    void Take(std::uint64_t number);

    const LineMonitor& m_monitor;
    MonitorFilter m_filter;
    std::deque<std::uint64_t> m_lines;  // the frames' numbers in the record
    std::uint64_t m_taken = 0;          // frames closed before this number were looked at
    std::size_t m_widest = 0;
};

}  // namespace wexley
