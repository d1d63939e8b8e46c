// The line monitor: both directions of a line cut into frames, each with its time, direction
// and the exchange of the program's it belongs to, and the line's events between them. A
// frame ends at a line end, a silence of the gap, a turn of direction, another exchange or an
// event. Bounded: the oldest frames go, counted, once it holds too many or too many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "Clock.h"
#include "LineRecord.h"

namespace wexley {

struct MonitorFrame {
    std::uint32_t ticks = 0;  // the clock's time at its first byte
    std::int64_t wallMs = 0;  // the wall clock's, in ms since 1970
    LineDirection direction = LineDirection::Received;
    std::string bytes;       // an event's: its text
    std::string exchange;    // empty: the operator's, or the cards' unasked
    bool event = false;      // what happened to the line (LineEvent), not bytes
    std::int32_t dayMs = 0;  // the wall clock's as local time of day, for the time stamp
};

// How a frame's time is shown.
enum class MonitorTime { Wall, SinceFirst, SincePrevious };

class LineMonitor final : public LineSubscriber {
public:
    static constexpr int kDefaultGapMs = 20;
    static constexpr std::size_t kMaxFrames = 100000;
    static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

    explicit LineMonitor(Clock& clock) : m_clock(clock) {}

    // Silence longer than this ends a frame (1 to 10000 ms).
    void SetGapMs(int ms);
    int GapMs() const { return m_gapMs; }
    // From the line's record. The window's news (LineEvent::Note) is not the line's: left out.
    void Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
               const std::string& exchange, const LineTime& time) override;
    void Event(LineEvent kind, const std::string& text, const LineTime& time) override;
    // Bytes crossing now.
    void Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
               const std::string& exchange) {
        Bytes(direction, data, count, exchange, {m_clock.Ticks(), m_clock.WallMs()});
    }
    // Closes the open frame once its gap has passed, so it can be shown; true when it did.
    bool Tick();
    // Closes the open frame now: the recording ends.
    void Finish() { Close(); }
    void Clear();

    // The closed frames, oldest first, and the one still open (when there is one).
    const std::deque<MonitorFrame>& Frames() const { return m_frames; }
    const MonitorFrame* Open() const { return m_open ? &m_current : nullptr; }
    // Frames dropped to keep the bounds, since the start or the last Clear.
    std::size_t Dropped() const { return m_dropped; }
    // Grows with every closed frame: a viewer shows what is new since it last looked.
    std::uint64_t Closed() const { return m_closed; }
    // Closed frames are numbered from 0 in the order they closed; the record holds the
    // numbers from FirstNumber() to Closed() - 1.
    std::uint64_t FirstNumber() const { return m_closed - m_frames.size(); }
    const MonitorFrame& Numbered(std::uint64_t number) const {
        return m_frames[static_cast<std::size_t>(number - FirstNumber())];
    }

private:
    void Close();
    void Begin(const LineTime& time, LineDirection direction, const std::string& exchange);
    // Keeps the bounds: the oldest frames go.
    void Trim();

    Clock& m_clock;
    int m_gapMs = kDefaultGapMs;
    std::deque<MonitorFrame> m_frames;
    std::size_t m_bytes = 0;
    std::size_t m_dropped = 0;
    std::uint64_t m_closed = 0;
    MonitorFrame m_current;
    bool m_open = false;
    bool m_lineEnded = false;  // the open frame ends with CR: an LF may still belong to it
    std::uint32_t m_lastByte = 0;
    std::int64_t m_minuteMs = -1;  // the wall clock's minute last converted to local time
    std::int32_t m_minuteDayMs = 0;
};

// Whether a frame is about card `address` (two hex digits): an exchange of the program's with
// it, a request to it ("i1A", a letter then its address) or an answer naming it ("Card 1A").
bool FrameConcernsCard(const MonitorFrame& frame, const std::string& address);

// One frame as a line of text: time, arrow, hex, the bytes as text (control bytes as '.'),
// and the exchange. `previous` is the frame before it, `first` the first one kept.
// Without `hex`, the text alone.
std::string FormatFrame(const MonitorFrame& frame, MonitorTime time, const MonitorFrame* previous,
                        const MonitorFrame* first, bool hex = true);
// The same as comma-separated fields: time,direction,hex,text,exchange (text quoted).
std::string FrameCsv(const MonitorFrame& frame, MonitorTime time, const MonitorFrame* previous,
                     const MonitorFrame* first);

}  // namespace wexley
