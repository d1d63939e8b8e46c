// The session log: a text file of time-stamped lines beside the byte-exact capture, written
// from the line's record. What the cards sent, line by line; what was sent to them, marked,
// with the program's own exchanges named; and what happened to the line and the window
// (bound, gone, reconnected, rate changed, search and download results, capture, paste).
//   2026-12-18 01:30:05.123 < Card 00 Ts-Plexo4 v4.02: show 00 stopped
//   2026-12-18 01:30:07.480 > [status request to card 1A] i1A
//   2026-12-18 01:30:09.002 * Reconnected to /dev/ttyUSB0 (COM33); the cards answer at ...
// Each line is stamped with the time its first byte crossed, and the bytes are in the order
// they crossed: a line still open when the other direction has begun one since its last
// byte, when another exchange or an event comes, is written as far as it got and goes on in a
// line of its own (a card's echo of typed keys makes short lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "CaptureFile.h"
#include "Clock.h"
#include "LineRecord.h"

namespace wexley {

struct SessionLogSettings {
    enum class Rotation { None, Daily, Size };
    static constexpr const char* kDefaultTemplate = "%Y-%m-%d_%p.log";
    std::string folder;                           // where the files go
    std::string nameTemplate = kDefaultTemplate;  // see ExpandLogName
    // An existing file grows; else what it held before the log started is replaced (never
    // what this log wrote: a new day's or a new part's file that is the same file grows).
    bool append = true;
    Rotation rotation = Rotation::Daily;  // a new file each day, or past maxBytes
    std::uint64_t maxBytes = 10 * 1024 * 1024;
};

// A file name from a template: %Y, %m, %d, %H, %M and %S the date and time, %p the port
// ("COM3"), %% a per cent sign; any other % sequence stays as it is. What the template makes
// is one file name: a '/' (in the template or the port) becomes '_', and a name of dots only,
// or nothing, becomes "session.log".
std::string ExpandLogName(const std::string& nameTemplate, const WallTime& time,
                          const std::string& port);

class SessionLog final : public LineSubscriber {
public:
    static constexpr std::size_t kLongestLine = 1024;
    // Told once when a write failed: the log has stopped and ErrorText says why.
    using Failed = std::function<void()>;

    SessionLog(LineRecord& record, Clock& clock, Failed failed = {})
        : m_record(record), m_clock(clock), m_failed(std::move(failed)) {}
    ~SessionLog() override { Stop(); }
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Opens the file the settings name for `port` and records the line from now on; false
    // (ErrorText says why) when it cannot.
    bool Start(const SessionLogSettings& settings, const std::string& port);
    // Writes out the lines begun and closes the file.
    void Stop();
    bool Active() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_path; }

    // The log's own lines (its opening and closing), stamped now. False when the write failed.
    bool Note(const std::string& text);
    // Lines are held back until Flush (or a full block). False when a write failed.
    bool Flush();
    std::size_t Pending() const { return m_file.Pending(); }
    std::string ErrorText() const { return m_error; }

    void Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
               const std::string& exchange, const LineTime& time) override;
    void Event(LineEvent kind, const std::string& text, const LineTime& time) override;

private:
    // A line of one direction, begun and not yet written.
    struct Partial {
        explicit Partial(char lineMark) : mark(lineMark) {}
        char mark;
        std::string text;
        std::string exchange;
        LineTime start;           // when its first byte crossed
        std::uint64_t order = 0;  // the entry of its first byte; 0: nothing begun
        std::uint64_t last = 0;   // the entry of its last byte
        bool afterCr = false;     // a CR ended the last line: an LF right after it is its end too
    };
    void Take(Partial& partial, Partial& other, const std::uint8_t* data, std::size_t count,
              const std::string& exchange, const LineTime& time);
    // Writes what `partial` holds as a line of its own, when it holds anything; a line of
    // `other` begun before it goes first.
    bool Cut(Partial& partial, Partial& other);
    bool CutBoth() { return Cut(m_rx, m_tx) && Cut(m_tx, m_rx); }
    bool Line(char mark, const std::string& exchange, const std::string& text, std::int64_t wallMs);
    // Before a line: the next file when the day has changed or the size is past the limit.
    bool Rotate(const WallTime& now);
    bool Open(const WallTime& now);
    bool Fail();
    void Close();

    LineRecord& m_record;
    Clock& m_clock;
    Failed m_failed;
    SessionLogSettings m_settings;
    std::string m_port;
    CaptureFile m_file;
    std::string m_path;
    std::string m_error;
    WallTime m_opened;
    std::uint64_t m_size = 0;         // the file's size, ours included
    int m_part = 1;                   // the file's number within its day, past the size limit
    std::set<std::string> m_written;  // the files this log has written since it started
    std::uint64_t m_entry = 0;        // entries of the record taken so far
    Partial m_rx{'<'};
    Partial m_tx{'>'};
};

}  // namespace wexley
