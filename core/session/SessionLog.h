// The session log: a text file of time-stamped lines beside the byte-exact capture. What the
// cards sent, line by line; what was sent to them, marked; and what happened to the window
// (bound, gone, reconnected, rate changed, search and download results, capture, paste).
//   2026-12-18 01:30:05.123 < Card 00 Ts-Plexo4 v4.02: show 00 stopped
//   2026-12-18 01:30:07.480 > i1A
//   2026-12-18 01:30:09.002 * Reconnected to /dev/ttyUSB0 (COM33); the cards answer at ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "CaptureFile.h"

namespace wexley {

// Local time, to the millisecond.
struct WallTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool SameDay(const WallTime& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
};

// The system's local time now.
WallTime LocalTimeNow();

struct SessionLogSettings {
    enum class Rotation { None, Daily, Size };
    static constexpr const char* kDefaultTemplate = "%Y-%m-%d_%p.log";
    std::string folder;                           // where the files go
    std::string nameTemplate = kDefaultTemplate;  // see ExpandLogName
    bool append = true;                           // an existing file grows; else it is replaced
    Rotation rotation = Rotation::Daily;          // a new file each day, or past maxBytes
    std::uint64_t maxBytes = 10 * 1024 * 1024;
};

// A file name from a template: %Y, %m, %d, %H, %M and %S the date and time, %p the port
// ("COM3"), %% a per cent sign; any other % sequence stays as it is. What the template makes
// is one file name: a '/' (in the template or the port) becomes '_', and a name of dots only,
// or nothing, becomes "session.log".
std::string ExpandLogName(const std::string& nameTemplate, const WallTime& time,
                          const std::string& port);

class SessionLog {
public:
    using Clock = std::function<WallTime()>;
    static constexpr std::size_t kLongestLine = 1024;

    explicit SessionLog(Clock now = LocalTimeNow) : m_now(std::move(now)) {}

    // Opens the file the settings name for `port`; false (ErrorText says why) when it cannot.
    bool Start(const SessionLogSettings& settings, const std::string& port);
    // Writes out the lines begun and closes the file.
    void Stop();
    bool Active() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_path; }

    // Each is false when a write failed: the log has stopped and ErrorText says why. Lines
    // are held back until Flush (or a full block).
    bool Received(const std::uint8_t* data, std::size_t count);
    bool Sent(const std::uint8_t* data, std::size_t count);
    bool Event(const std::string& text);
    bool Flush();
    std::size_t Pending() const { return m_file.Pending(); }
    std::string ErrorText() const { return m_error; }

private:
    // A line of text being gathered from one direction.
    struct Partial {
        std::string text;
        bool afterCr = false;  // a CR ended the last line: an LF right after it is its end too
    };
    bool Take(Partial& partial, char mark, const std::uint8_t* data, std::size_t count);
    bool Line(char mark, const std::string& text);
    // Before a line: the next file when the day has changed or the size is past the limit.
    bool Rotate(const WallTime& now);
    bool Open(const WallTime& now, bool next);
    bool Fail();

    Clock m_now;
    SessionLogSettings m_settings;
    std::string m_port;
    CaptureFile m_file;
    std::string m_path;
    std::string m_error;
    WallTime m_opened;
    std::uint64_t m_size = 0;  // the file's size, ours included
    int m_part = 1;            // the file's number within its day, past the size limit
    Partial m_rx;
    Partial m_tx;
};

}  // namespace wexley
