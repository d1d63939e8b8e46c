/*
 * Turns the two directions of a line into time-stamped text lines in a file. Bytes passes each
 * entry to Take, which gathers it in one partial line per direction; Cut ends a partial and hands
 * it to Line, which rotates the file if needed and writes. Entry numbers, not clock times, decide
 * which partial goes first. An open file is what makes the log active, so a failed write closes it
 * and every later step checks for that.
 */
#include "SessionLog.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Cp1252.h"

namespace wexley {

namespace {

std::string Two(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string Stamp(const WallTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

// A byte of the line as UTF-8 text: Windows-1252 as the screen shows it, control bytes as
// \xHH so nothing is invisible.
void AppendByte(std::string& text, std::uint8_t byte) {
    // The backslash is escaped too, as \x5C, so a typed "\x41" cannot be mistaken for an escaped
    // byte.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
        text += static_cast<char>(byte);
        return;
    }
    // 0xA0 and up are always printable here; 0x80 to 0x9F only where the code page has a character
    // for them. 0x80, the euro sign U+20AC, becomes E2 82 AC; 0xE9 becomes C3 A9.
    if (byte >= 0xA0 || (byte >= 0x80 && DisplayChar(byte) >= 0x100)) {
        const char16_t ch = DisplayChar(byte);
        if (ch < 0x800) {
            text += static_cast<char>(0xC0 | (ch >> 6));
        } else {
            text += static_cast<char>(0xE0 | (ch >> 12));
            text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        }
        text += static_cast<char>(0x80 | (ch & 0x3F));
        return;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    text += hex;
}

// A name with its part number before the extension: "a.log", 3 → "a-3.log".
std::string Numbered(const std::string& name, int part) {
    if (part <= 1) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    const std::string suffix = "-" + std::to_string(part);
    // A leading dot is not taken for an extension: ".log" with part 2 gives ".log-2".
    return dot == std::string::npos || dot == 0 ? name + suffix
                                                : name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

std::string ExpandLogName(const std::string& nameTemplate, const WallTime& t,
                          const std::string& port) {
    std::string name;
    for (std::size_t i = 0; i < nameTemplate.size(); ++i) {
        const char c = nameTemplate[i];
        // A '%' at the very end has no letter after it and is kept as it is.
        if (c != '%' || i + 1 == nameTemplate.size()) {
            name += c;
            continue;
        }
        switch (nameTemplate[++i]) {
            case 'Y':
                name += std::to_string(t.year);
                break;
            case 'm':
                name += Two(t.month);
                break;
            case 'd':
                name += Two(t.day);
                break;
            case 'H':
                name += Two(t.hour);
                break;
            case 'M':
                name += Two(t.minute);
                break;
            case 'S':
                name += Two(t.second);
                break;
            case 'p':
                name += port;
                break;
            case '%':
                name += '%';
                break;
            default:
                name += '%';
                name += nameTemplate[i];
                break;
        }
    }
    // One file in the chosen folder, never another folder's.
    for (char& c : name) {
        // Done after the expansion so that it covers the port as well: "/dev/ttyUSB0" gives
        // "_dev_ttyUSB0".
        c = c == '/' || c == '\0' ? '_' : c;
    }
    if (name.find_first_not_of('.') == std::string::npos) {
        return "session.log";
    }
    return name;
}

bool SessionLog::Start(const SessionLogSettings& settings, const std::string& port) {
    // A log still running writes out its partial lines under its old settings and file first.
    Stop();
    m_settings = settings;
    m_port = port;
    m_part = 1;
    m_written.clear();
    m_error.clear();
    if (!Open(m_clock.LocalTime(m_clock.WallMs()))) {
        return false;
    }
    // Subscribed only once the file is open, so a failed start leaves nothing to undo.
    m_record.Subscribe(*this);
    return true;
}

bool SessionLog::Open(const WallTime& now) {
    m_file.Close();
    const std::string name = ExpandLogName(m_settings.nameTemplate, now, m_port);
    const std::string folder = m_settings.folder.empty() ? std::string(".") : m_settings.folder;
    // A folder named in the settings but not there yet is made, as a first log expects.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        m_error = folder + ": " + made.message();
        return false;
    }
    bool keep = false;
    // Finds the first part with room. When appending with a 10 MiB limit, a full "a.log" and a 3
    // MiB "a-2.log", it opens "a-2.log". The bound of 10000 ends the search even if every part is
    // full.
    for (;;) {
        m_path = folder + (folder.back() == '/' ? "" : "/") + Numbered(name, m_part);
        // Replacing takes what was there before the log started, never what it wrote itself.
        keep = m_settings.append || m_written.count(m_path) > 0;
        struct stat st {};
        const bool exists = ::stat(m_path.c_str(), &st) == 0;
        // Starts from what the file already holds when it is kept, so the limit counts earlier
        // sessions too.
        m_size = keep && exists ? static_cast<std::uint64_t>(st.st_size) : 0;
        // Past the size limit already: the next part, as if it had grown there.
        if (m_settings.rotation == SessionLogSettings::Rotation::Size &&
            m_size >= m_settings.maxBytes && m_part < 10000) {
            ++m_part;
            continue;
        }
        break;
    }
    if (!m_file.Open(CaptureFile::Target(m_path), keep)) {
        m_error = m_path + ": " + m_file.ErrorText();
        return false;
    }
    m_written.insert(m_path);
    m_opened = now;
    return true;
}

void SessionLog::Stop() {
    if (!Active()) {
        return;
    }
    // A failure in either step has already closed the log through Fail, so Close runs here only if
    // both succeed.
    if (CutBoth() && Flush()) {
        Close();
    }
}

void SessionLog::Close() {
    m_record.Unsubscribe(*this);
    m_file.Close();
    // Drops partial text and the CR flag, so that nothing of this log leaks into the next one.
    m_rx = Partial{'<'};
    m_tx = Partial{'>'};
}

bool SessionLog::Fail() {
    m_error = m_path + ": " + m_file.ErrorText();
    Close();
    if (m_failed) {
        // Called last, when the log is already closed and m_error set, so the callback finds both
        // in their final state.
        m_failed();
    }
    return false;
}

bool SessionLog::Rotate(const WallTime& now) {
    using Rotation = SessionLogSettings::Rotation;
    // The time is that of the line's first byte: a line begun at 23:59:59 and ended after midnight
    // still goes into the old day's file.
    const bool newDay = m_settings.rotation == Rotation::Daily && !now.SameDay(m_opened);
    const bool full = m_settings.rotation == Rotation::Size && m_size >= m_settings.maxBytes;
    if (!newDay && !full) {
        return true;
    }
    // Flushed while m_path still names the old file, so an error is reported against the right
    // one.
    if (!m_file.Flush()) {
        return Fail();
    }
    m_part = newDay ? 1 : m_part + 1;
    if (!Open(now)) {
        Close();  // Open said why in m_error
        if (m_failed) {
            m_failed();
        }
        return false;
    }
    return true;
}

bool SessionLog::Line(char mark, const std::string& exchange, const std::string& text,
                      std::int64_t wallMs) {
    if (!Active()) {
        return false;
    }
    const WallTime at = m_clock.LocalTime(wallMs);
    // The limit is checked before the line, not after, so a file may pass it by one line: at 990
    // of 1000 bytes, a 50-byte line still goes in and the next one opens a new part.
    if (!Rotate(at)) {
        return false;
    }
    std::string line = Stamp(at) + " " + mark + " ";
    if (!exchange.empty()) {
        line += "[" + exchange + "] ";
    }
    line += text + "\n";
    m_size += line.size();
    if (!m_file.Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())) {
        return Fail();
    }
    return true;
}

bool SessionLog::Cut(Partial& partial, Partial& other) {
    // The recursion goes one level deep at most: in the inner call the roles are swapped, and the
    // line it writes is the older one.
    if (other.order != 0 && (partial.order == 0 || other.order < partial.order) &&
        !Cut(other, partial)) {
        return false;
    }
    if (partial.order == 0) {
        return Active();
    }
    // Moved out and reset before writing, because a failure in Line closes the log and resets both
    // partials.
    const Partial line = std::move(partial);
    partial = Partial{line.mark};
    return Line(line.mark, line.exchange, line.text, line.start.wallMs);
}

void SessionLog::Take(Partial& partial, Partial& other, const std::uint8_t* data, std::size_t count,
                      const std::string& exchange, const LineTime& time) {
    // One number per call, shared by all its bytes; it starts at 1, as 0 means that no line is
    // begun.
    const std::uint64_t entry = ++m_entry;
    // Another exchange, or the other direction has begun a line since this one's last byte.
    const bool turned = other.order != 0 && partial.last < other.order;
    // If received bytes come as entry 5, sent ones as 6 and received ones again as 7, then 5 is
    // older than 6: the received line is cut there and 7 begins a new one.
    if (partial.order != 0 && (partial.exchange != exchange || turned) && !Cut(partial, other)) {
        return;
    }
    for (std::size_t i = 0; i < count && Active(); ++i) {
        const std::uint8_t byte = data[i];
        // The flag outlives the call, so a CR ending one entry and an LF starting the next still
        // count as one line end.
        const bool lfAfterCr = byte == '\n' && partial.afterCr;
        partial.afterCr = byte == '\r';
        if (lfAfterCr) {
            continue;
        }
        const bool lineEnd = byte == '\r' || byte == '\n';
        // The length is that of the escaped text, in which a control byte takes four characters.
        if (lineEnd || partial.text.size() >= kLongestLine) {
            // Cut replaces the partial and its flag with it, so the flag is saved here and put
            // back below.
            const bool afterCr = partial.afterCr;
            const bool written =
                partial.order != 0
                    ? Cut(partial, other)
                    // An empty line: what the other direction began is earlier.
                    : Cut(other, partial) && Line(partial.mark, exchange, {}, time.wallMs);
            partial.afterCr = afterCr;
            // A line end is not part of the text; a byte that only found the line full goes on to
            // begin the next one.
            if (!written || lineEnd) {
                continue;
            }
        }
        if (partial.order == 0) {
            partial.order = entry;
            partial.start = time;
            partial.exchange = exchange;
        }
        partial.last = entry;
        AppendByte(partial.text, byte);
    }
}

void SessionLog::Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
                       const std::string& exchange, const LineTime& time) {
    if (direction == LineDirection::Received) {
        Take(m_rx, m_tx, data, count, exchange, time);
    } else {
        Take(m_tx, m_rx, data, count, exchange, time);
    }
}

void SessionLog::Event(LineEvent, const std::string& text, const LineTime& time) {
    // Both partials go first, since their bytes crossed before the event. An event without text
    // cuts nothing.
    if (!text.empty() && CutBoth()) {
        Line('*', {}, text, time.wallMs);
    }
}

bool SessionLog::Note(const std::string& text) {
    // Also false when no log is running, as Cut then reports an inactive log.
    return CutBoth() && Line('*', {}, text, m_clock.WallMs());
}

bool SessionLog::Flush() {
    // Only finished lines are flushed; a partial stays in memory until something cuts it.
    if (Active() && !m_file.Flush()) {
        return Fail();
    }
    return true;
}

}  // namespace wexley
