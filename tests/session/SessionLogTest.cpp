/*
 * Checks the session log by writing real files in a scratch folder and reading them back. Bytes
 * and events go into a line record, the log hears them from there and stamps them from a wall
 * clock the tests set by hand, so the expected files can be written out to the millisecond. The
 * tests cover the file name, the layout of the lines, the change from one file to the next and the
 * way the log ends when it cannot write. Files are read after the log has stopped, when what it
 * held back has been written too.
 */
#include "SessionLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FileSizeLimit.h"
#include "VirtualClock.h"

namespace wexley {
namespace {

namespace fs = std::filesystem;

// The month is fixed to December 2026, so the tests differ in day and time alone.
WallTime At(int day, int hour, int minute, int second, int ms = 0) {
    return {2026, 12, day, hour, minute, second, ms};
}

// A scratch folder, gone with the test.
struct Folder {
    // The process id keeps test programs running side by side apart; whatever an earlier run with
    // the same id left is cleared first.
    Folder() : path(fs::temp_directory_path() / ("wexley-log-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    // A copy would delete the folder when it went, under the one still using it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // A file that is not there reads as empty text.
    std::string Read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path path;
};

TEST(SessionLog, NamesFromTheTemplateStayInTheFolder) {
    // Single-digit hour, minute and second show the padding: 7:05:03 becomes 070503.
    const WallTime t{2026, 12, 8, 7, 5, 3, 0};
    const struct {
        const char* nameTemplate;
        const char* port;
        const char* name;
    } cases[] = {
        {"%Y-%m-%d_%p.log", "COM3", "2026-12-08_COM3.log"},
        {"%H%M%S-%p", "COM120", "070503-COM120"},
        {"100%% %p %q %", "COM3", "100% COM3 %q %"},
        {"../%p/x.log", "COM3", ".._COM3_x.log"},
        {"%p.log", "a/b", "a_b.log"},
        {"", "COM3", "session.log"},
        {"..", "COM3", "session.log"},
    };
    // Slashes turn into underscores, whether they come from the template or the port, so
    // "../%p/x.log" yields one plain name. An unknown "%q" and a lone "%" at the end stay as they
    // are, while an empty name and ".." become session.log.
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandLogName(c.nameTemplate, t, c.port), c.name) << c.nameTemplate;
    }
}

// A log on a record, fed as the link and the window feed it, on a wall clock set by the test.
struct LogRig {
    explicit LogRig(const WallTime& at) { clock.SetWall(at); }
    void Feed(LineDirection direction, std::string_view bytes, const std::string& exchange = {}) {
        record.Bytes(direction, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                     exchange);
    }
    void Rx(std::string_view bytes) { Feed(LineDirection::Received, bytes); }
    void Tx(std::string_view bytes, const std::string& exchange = {}) {
        Feed(LineDirection::Sent, bytes, exchange);
    }
    // The order of these members matters: the record is built on the clock and the log on both,
    // and they go in reverse.
    test::VirtualClock clock;
    LineRecord record{clock};
    int failures = 0;
    // The callback keeps the rig's own address, so a rig must stay where it was built.
    SessionLog log{record, clock, [this] { ++failures; }};
};

// Each line carries the time its first byte crossed, the bytes stay in the order they crossed,
// and a line is cut where the other direction began one since its last byte, or another
// exchange or an event comes.
TEST(SessionLog, LinesOfBothDirectionsAndEventsInTheOrderTheyCrossed) {
    Folder folder;
    LogRig rig(At(18, 1, 30, 5, 123));
    SessionLogSettings settings;
    settings.folder = folder.path.string();
    ASSERT_TRUE(rig.log.Start(settings, "COM3")) << rig.log.ErrorText();
    // Neither a name template nor append was set, so this also pins the default name: date, then
    // port.
    EXPECT_EQ(rig.log.Path(), (folder.path / "2026-12-18_COM3.log").string());
    // What crossed, when: '<' received, '>' sent (with its exchange), '*' an event.
    const struct {
        int second, ms;
        char kind;
        const char* bytes;
        const char* exchange;
    } steps[] = {
        {5, 123, '<',
         "Card 00 Ts-Plexo4\r\n\x07"
         "caf\xE9 \x81\\\rpart",
         ""},
        {5, 480, '>', "i1A\r", "status request to card 1A"},
        {5, 480, '*', "Bound to /dev/ttyUSB0 (COM33).", ""},
        {5, 600, '>', "ab", ""},
        {5, 700, '<', "Card 1A", ""},
        {5, 800, '>', "c", ""},
        {5, 800, '>', "i00\r", "status request to card 00"},
        {5, 900, '<', " ready\r\n", ""},
        // A prompt without a line end, answered: each in its place.
        {6, 0, '>', "?", ""},
        {6, 10, '<', "Value: ", ""},
        {6, 500, '>', "5", ""},
        {6, 510, '<', "OK\r\n", ""},
        {7, 0, '>', "u", ""},
    };
    // The first step leaves "part" open; the sent command cuts it, and it keeps the stamp of its
    // own first byte, 05.123. Later "c" and "i00" share a direction and a time but not an
    // exchange, so they make two lines. In the file \xE9 becomes UTF-8, while the bell, \x81 and
    // the backslash itself are escaped, which lets a reader tell an escape from text.
    for (const auto& step : steps) {
        // Set before the bytes are fed, because the log takes its stamps from this clock.
        rig.clock.SetWall(At(18, 1, 30, step.second, step.ms));
        if (step.kind == '*') {
            rig.record.Event(LineEvent::Bound, step.bytes);
        } else if (step.kind == '<') {
            rig.Rx(step.bytes);
        } else {
            rig.Tx(step.bytes, step.exchange);
        }
    }
    // The note cuts the open "u", which is written ahead of it. It bears 07.000 as the clock still
    // stands at the last step.
    rig.log.Note("Session log closed.");
    rig.log.Stop();
    EXPECT_FALSE(rig.record.Active());
    EXPECT_EQ(folder.Read("2026-12-18_COM3.log"),
              "2026-12-18 01:30:05.123 < Card 00 Ts-Plexo4\n"
              "2026-12-18 01:30:05.123 < \\x07caf\xC3\xA9 \\x81\\x5C\n"
              "2026-12-18 01:30:05.123 < part\n"
              "2026-12-18 01:30:05.480 > [status request to card 1A] i1A\n"
              "2026-12-18 01:30:05.480 * Bound to /dev/ttyUSB0 (COM33).\n"
              "2026-12-18 01:30:05.600 > ab\n"
              "2026-12-18 01:30:05.700 < Card 1A\n"
              "2026-12-18 01:30:05.800 > c\n"
              "2026-12-18 01:30:05.800 > [status request to card 00] i00\n"
              "2026-12-18 01:30:05.900 <  ready\n"
              "2026-12-18 01:30:06.000 > ?\n"
              "2026-12-18 01:30:06.010 < Value: \n"
              "2026-12-18 01:30:06.500 > 5\n"
              "2026-12-18 01:30:06.510 < OK\n"
              "2026-12-18 01:30:07.000 > u\n"
              "2026-12-18 01:30:07.000 * Session log closed.\n");
    EXPECT_EQ(rig.failures, 0);
}

// Replacing takes what was there before the log started, never what this log wrote: not at
// midnight with a name without the date, not a part of another session's.
TEST(SessionLog, AppendOrReplaceAndANewFileEachDayOrPastTheSize) {
    Folder folder;
    LogRig rig(At(18, 23, 59, 59));
    SessionLog& log = rig.log;
    SessionLogSettings settings;
    settings.folder = folder.path.string();
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the log opens the file.
    std::ofstream(folder.path / "2026-12-18_COM3.log") << "before\n";

    ASSERT_TRUE(log.Start(settings, "COM3"));
    log.Note("one");
    // Moving the clock changes nothing by itself; the next note finds the new day and goes to the
    // new file.
    rig.clock.SetWall(At(19, 0, 0, 1));
    log.Note("two");
    log.Stop();
    EXPECT_EQ(folder.Files(),
              (std::vector<std::string>{"2026-12-18_COM3.log", "2026-12-19_COM3.log"}));
    EXPECT_EQ(folder.Read("2026-12-18_COM3.log"), "before\n2026-12-18 23:59:59.000 * one\n");

    // The file of the 19th holds "two" from the run above, and replacing drops it.
    settings.append = false;
    ASSERT_TRUE(log.Start(settings, "COM3"));
    log.Note("three");
    log.Stop();
    EXPECT_EQ(folder.Read("2026-12-19_COM3.log"), "2026-12-19 00:00:01.000 * three\n");

    // A new day, the same file: it grows.
    settings.nameTemplate = "%p.log";
    std::ofstream(folder.path / "COM3.log") << "an old session\n";
    rig.clock.SetWall(At(19, 23, 59, 59));
    ASSERT_TRUE(log.Start(settings, "COM3"));
    log.Note("before midnight");
    // The name comes out the same on the new day. Although append is off, the file must not be
    // emptied a second time, or the note from before midnight would be lost.
    rig.clock.SetWall(At(20, 0, 0, 1));
    log.Note("after midnight");
    log.Stop();
    EXPECT_EQ(folder.Read("COM3.log"),
              "2026-12-19 23:59:59.000 * before midnight\n"
              "2026-12-20 00:00:01.000 * after midnight\n");

    settings.rotation = SessionLogSettings::Rotation::Size;
    // The size is looked at before a line is written, so a file may end past the limit: the second
    // line finds 28 bytes and brings it to 56.
    settings.maxBytes = 50;
    settings.append = true;
    settings.nameTemplate = "size.log";
    ASSERT_TRUE(log.Start(settings, "COM3"));
    for (const char* text : {"a", "b", "c"}) {
        log.Note(text);  // 28 bytes a line: the third finds 56, past 50
    }
    log.Stop();
    EXPECT_EQ(folder.Read("size.log"),
              "2026-12-20 00:00:01.000 * a\n2026-12-20 00:00:01.000 * b\n");
    EXPECT_EQ(folder.Read("size-2.log"), "2026-12-20 00:00:01.000 * c\n");
    // Appending starts at the first part with room left: size.log has 56 bytes and is full,
    // size-2.log has 28.
    ASSERT_TRUE(log.Start(settings, "COM3"));
    EXPECT_EQ(log.Path(), (folder.path / "size-2.log").string()) << "the full one is passed";
    log.Stop();

    // Replacing: the first part and the next are this session's alone.
    settings.append = false;
    // With append off the full first part is emptied instead of passed. The "c" in size-2.log goes
    // as well, once "f" moves on to that part.
    ASSERT_TRUE(log.Start(settings, "COM3"));
    for (const char* text : {"d", "e", "f"}) {
        log.Note(text);
    }
    log.Stop();
    EXPECT_EQ(folder.Read("size.log"),
              "2026-12-20 00:00:01.000 * d\n2026-12-20 00:00:01.000 * e\n");
    EXPECT_EQ(folder.Read("size-2.log"), "2026-12-20 00:00:01.000 * f\n");
    EXPECT_EQ(rig.failures, 0);
}

TEST(SessionLog, AFailedWriteStopsTheLogAndSaysWhy) {
    Folder folder;
    LogRig rig(At(18, 1, 0, 0));
    SessionLog& log = rig.log;
    SessionLogSettings settings;
    std::ofstream(folder.path / "plain") << "a file, not a folder\n";
    // A folder below a plain file cannot be made, which brings the system's "Not a directory".
    // This failure is told by the return value and the error text; the callback count further down
    // shows that it was not called.
    settings.folder = (folder.path / "plain" / "logs").string();
    EXPECT_FALSE(log.Start(settings, "COM3"));
    EXPECT_NE(log.ErrorText().find("Not a directory"), std::string::npos) << log.ErrorText();
    EXPECT_FALSE(rig.record.Active());

    settings.folder = (folder.path / "new" / "logs").string();
    EXPECT_TRUE(log.Start(settings, "COM3")) << "a folder not there yet is made";
    log.Stop();

    settings.folder = folder.path.string();
    ASSERT_TRUE(log.Start(settings, "COM3"));
    {
        // Four bytes are fewer than a stamp alone, so the line cannot be written whole. The block
        // keeps the limit to the event and the flush.
        test::FileSizeLimit disk(4);
        rig.record.Event(LineEvent::Note, "too long for the disk");
        // The flush brings the failure out here at the latest, in case the line was still held
        // back.
        EXPECT_FALSE(log.Flush());
    }
    EXPECT_FALSE(log.Active());
    EXPECT_FALSE(rig.record.Active()) << "a stopped log hears nothing more";
    // One call covers the event and the flush together, and the failed start above added none.
    EXPECT_EQ(rig.failures, 1) << "said once";
    EXPECT_NE(log.ErrorText().find("2026-12-18_COM3.log: File too large"), std::string::npos)
        << log.ErrorText();
    EXPECT_FALSE(log.Note("after")) << "nothing more is written";
}

}  // namespace
}  // namespace wexley
