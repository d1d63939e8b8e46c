/*
 * Cuts the bytes and events of a line into timed frames and renders frames as text or CSV. Bytes
 * builds m_current through Begin and Close, which moves it into m_frames and lets Trim enforce the
 * bounds. A silence is noticed either by the next Bytes call or by Tick, so a quiet line needs
 * Tick to be called. Frame numbers follow from m_closed, which Trim and Clear leave alone.
 */
#include "LineMonitor.h"

#include <algorithm>
#include <cstdio>

namespace wexley {

namespace {

// A flood with no line end and no pause still comes in frames of a readable size.
constexpr std::size_t kMaxFrameBytes = 4096;

// 1234 ms gives "+1.234"; the fraction is padded to three digits.
std::string Seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "+%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

// A relative time with no frame to measure from shows as +0.000. Wall time leaves the switch and
// splits dayMs: 3723004 gives 01:02:03.004.
std::string TimeOf(const MonitorFrame& frame, MonitorTime time, const MonitorFrame* previous,
                   const MonitorFrame* first) {
    switch (time) {
        case MonitorTime::Wall:
            break;
        case MonitorTime::SinceFirst:
            return Seconds(first != nullptr ? TickDiff(frame.ticks, first->ticks) : 0);
        case MonitorTime::SincePrevious:
            return Seconds(previous != nullptr ? TickDiff(frame.ticks, previous->ticks) : 0);
    }
    const std::int32_t ms = frame.dayMs;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char two[4];
    for (const char c : bytes) {
        // The cast to unsigned char stops a signed char from being sign-extended: byte E9 would
        // otherwise format as FFFFFFE9 and be cut to fit the buffer.
        std::snprintf(two, sizeof two, "%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += (hex.empty() ? "" : " ") + std::string(two);
    }
    return hex;
}

// One character out per byte in, so the text has the same length as the frame.
std::string Text(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        text += c >= 0x20 && c < 0x7F ? c : '.';
    }
    return text;
}

const char* Arrow(LineDirection direction) {
    return direction == LineDirection::Sent ? "\u2192" : "\u2190";
}

}  // namespace

void LineMonitor::SetGapMs(int ms) {
    m_gapMs = std::clamp(ms, 1, 10000);
}

void LineMonitor::Begin(const LineTime& time, LineDirection direction,
                        const std::string& exchange) {
    // Local time moves with the wall clock within a minute: converted once a minute, not
    // once a frame (a flood makes hundreds of thousands of frames a second).
    const std::int64_t minute = time.wallMs - (time.wallMs % 60000 + 60000) % 60000;
    // The double remainder above rounds down even for times before 1970: -1 belongs to minute
    // -60000. The starting value -1 is no multiple of 60000, so the first frame converts.
    if (minute != m_minuteMs) {
        const WallTime local = m_clock.LocalTime(minute);
        m_minuteMs = minute;
        m_minuteDayMs = (local.hour * 60 + local.minute) * 60000;
    }
    m_current = MonitorFrame{};
    m_current.ticks = time.ticks;
    m_current.wallMs = time.wallMs;
    // The offset into the minute is added to the cached start: 13:45 is 49500000, and 2.5 s later
    // is 49502500.
    m_current.dayMs = m_minuteDayMs + static_cast<std::int32_t>(time.wallMs - minute);
    m_current.direction = direction;
    m_current.exchange = exchange;
    m_open = true;
}

void LineMonitor::Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
                        const std::string& exchange, const LineTime& time) {
    const std::uint32_t now = time.ticks;
    // The gap is measured between calls, since all bytes of one call share one time. These tests
    // come before the loop because none of them can change within it.
    if (m_open && (direction != m_current.direction || exchange != m_current.exchange ||
                   TickDiff(now, m_lastByte) >= m_gapMs)) {
        Close();
    }
    // With "A\r\nB" the CR leaves the frame open, the LF joins and closes it, and B begins
    // another. In "A\rB" it is B that closes the first frame. The size limit isn't tested right
    // after a CR, so a frame of 4096 bytes ending in CR can still take its LF.
    for (std::size_t i = 0; i < count; ++i) {
        const char byte = static_cast<char>(data[i]);
        // CR LF is one line end: the LF stays with its CR.
        if (m_open && (m_lineEnded ? byte != '\n' : m_current.bytes.size() >= kMaxFrameBytes)) {
            Close();
        }
        if (!m_open) {
            Begin(time, direction, exchange);
        }
        m_current.bytes += byte;
        if (byte == '\n') {
            Close();
        } else {
            m_lineEnded = byte == '\r';
        }
    }
    // Stored only after the gap test above has used the earlier arrival time.
    m_lastByte = now;
}

// The open frame is closed first so the event lands after the bytes that preceded it. An ignored
// event leaves that frame open. The direction passed to Begin is only a filler; readers go by the
// event flag.
void LineMonitor::Event(LineEvent kind, const std::string& text, const LineTime& time) {
    if (kind == LineEvent::Note || text.empty()) {
        return;
    }
    Close();
    Begin(time, LineDirection::Received, {});
    m_current.event = true;
    m_current.bytes = text;
    Close();
}

// Also finishes a frame ending in CR when no LF follows within the gap.
bool LineMonitor::Tick() {
    if (!m_open || TickDiff(m_clock.Ticks(), m_lastByte) < m_gapMs) {
        return false;
    }
    Close();
    return true;
}

// Does nothing without an open frame, so callers needn't check. m_closed rises with each frame
// stored, which keeps FirstNumber() equal to the number of the oldest one held.
void LineMonitor::Close() {
    if (!m_open) {
        return;
    }
    m_bytes += m_current.bytes.size();
    m_frames.push_back(std::move(m_current));
    m_current = MonitorFrame{};
    m_open = false;
    m_lineEnded = false;
    ++m_closed;
    Trim();
}

// m_bytes must fall by exactly what Close added for the frame. Numbers of the remaining frames
// don't shift: after 100001 small frames, number 0 is gone and FirstNumber() is 1.
void LineMonitor::Trim() {
    while (m_frames.size() > kMaxFrames || m_bytes > kMaxBytes) {
        m_bytes -= m_frames.front().bytes.size();
        m_frames.pop_front();
        ++m_dropped;
    }
}

// m_closed is kept, so FirstNumber() then equals Closed() and old numbers are not reused for new
// frames. An open frame is discarded without being counted.
void LineMonitor::Clear() {
    m_frames.clear();
    m_bytes = 0;
    m_dropped = 0;
    m_open = false;
    m_lineEnded = false;
    m_current = MonitorFrame{};
}

bool FrameConcernsCard(const MonitorFrame& frame, const std::string& address) {
    if (address.size() != 2) {
        return true;  // no filter
    }
    // Exchanges and frames are searched for upper-case digits, so "1a" is matched as "1A".
    std::string upper = address;
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (frame.event) {
        return true;  // the line's own: it concerns every card
    }
    const std::string& b = frame.bytes;
    // A frame begins with STX or SOH before the address, or a command letter.
    const bool request = b.size() >= 3 && (b.compare(1, 2, upper) == 0);
    return frame.exchange.find("card " + upper) != std::string::npos || request ||
           b.find("Card " + upper) != std::string::npos;
}

// A received "A" and CR in hex, 20 ms after the previous frame, reads "+0.020 ← 41 0D  |A.|  card
// 1A" when the exchange is "card 1A".
std::string FormatFrame(const MonitorFrame& frame, MonitorTime time, const MonitorFrame* previous,
                        const MonitorFrame* first, bool hex) {
    if (frame.event) {
        return TimeOf(frame, time, previous, first) + " * " + frame.bytes;
    }
    std::string line =
        TimeOf(frame, time, previous, first) + " " + Arrow(frame.direction) + " " +
        (hex ? Hex(frame.bytes) + "  |" + Text(frame.bytes) + "|" : Text(frame.bytes));
    if (!frame.exchange.empty()) {
        line += "  " + frame.exchange;
    }
    return line;
}

// Quotes in the text are doubled, as CSV requires, and Text has already turned line ends into
// dots, so the text field can't break the row. An event leaves the hex and exchange fields empty.
std::string FrameCsv(const MonitorFrame& frame, MonitorTime time, const MonitorFrame* previous,
                     const MonitorFrame* first) {
    std::string quoted;
    for (const char c : Text(frame.bytes)) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    if (frame.event) {
        return TimeOf(frame, time, previous, first) + ",event,,\"" + quoted + "\",\"\"";
    }
    return TimeOf(frame, time, previous, first) + "," +
           (frame.direction == LineDirection::Sent ? "sent" : "received") + "," + Hex(frame.bytes) +
           ",\"" + quoted + "\",\"" + frame.exchange + "\"";
}

}  // namespace wexley
