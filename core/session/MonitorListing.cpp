/*
 * Keeps the numbers of the monitor's frames that pass the filter, and looks the frames up only
 * when a line is asked for. Update first drops numbers the record no longer holds, then passes
 * newly closed frames through Take. Line indexes therefore shift whenever Update removes lines.
 */
#include "MonitorListing.h"

#include <algorithm>

namespace wexley {

bool MonitorFilter::Shows(const MonitorFrame& frame) const {
    const bool direction =
        frame.event || (frame.direction == LineDirection::Sent ? sent : received);
    return direction && FrameConcernsCard(frame, card);
}

void MonitorListing::SetFilter(const MonitorFilter& filter) {
    m_filter = filter;
    m_lines.clear();
    m_widest = 0;
    // Going back to the oldest held frame makes Update examine the whole record again.
    m_taken = m_monitor.FirstNumber();
    Update();
}

MonitorListing::Change MonitorListing::Update(bool takeNew) {
    Change change;
    const std::uint64_t first = m_monitor.FirstNumber();
    // Numbers are listed in ascending order, so checking the front is enough.
    while (!m_lines.empty() && m_lines.front() < first) {
        m_lines.pop_front();
        ++change.removed;
    }
    if (!takeNew) {
        // m_taken stays put while paused, so the next full update picks up the frames closed
        // meanwhile.
        return change;
    }
    const std::uint64_t end = m_monitor.Closed();
    const std::size_t before = m_lines.size();
    // Frames dropped before being looked at are skipped: with m_taken 10 and first 15, it starts
    // at 15.
    for (std::uint64_t number = std::max(m_taken, first); number < end; ++number) {
        Take(number);
    }
    m_taken = end;
    change.added = m_lines.size() - before;
    return change;
}

void MonitorListing::Take(std::uint64_t number) {
    const MonitorFrame& frame = m_monitor.Numbered(number);
    if (!m_filter.Shows(frame)) {
        return;
    }
    m_lines.push_back(number);
    // time, arrow, three columns a byte in hex, one as text, bars, the exchange
    m_widest = std::max(m_widest, 20 + 4 * frame.bytes.size() + 2 + frame.exchange.size());
}

const MonitorFrame& MonitorListing::Frame(std::size_t line) const {
    return m_monitor.Numbered(m_lines[line]);
}

std::string MonitorListing::Text(std::size_t line, MonitorTime time, bool hex) const {
    const auto& frames = m_monitor.Frames();
    // If the line before is no longer held, the time since it shows as +0.000.
    const MonitorFrame* previous = line > 0 && Held(line - 1) ? &Frame(line - 1) : nullptr;
    return FormatFrame(Frame(line), time, previous, frames.empty() ? nullptr : &frames.front(),
                       hex);
}

}  // namespace wexley
