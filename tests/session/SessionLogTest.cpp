#include "SessionLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileSizeLimit.h"

namespace wexley {
namespace {

namespace fs = std::filesystem;

WallTime At(int day, int hour, int minute, int second, int ms = 0) {
    return {2026, 12, day, hour, minute, second, ms};
}

// A scratch folder, gone with the test.
struct Folder {
    Folder() : path(fs::temp_directory_path() / ("wexley-log-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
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
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path path;
};

TEST(SessionLog, NamesFromTheTemplateStayInTheFolder) {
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
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandLogName(c.nameTemplate, t, c.port), c.name) << c.nameTemplate;
    }
}

TEST(SessionLog, LinesOfBothDirectionsAndEventsWithTheirTimes) {
    Folder folder;
    WallTime now = At(18, 1, 30, 5, 123);
    SessionLog log([&] { return now; });
    SessionLogSettings settings;
    settings.folder = folder.path.string();
    ASSERT_TRUE(log.Start(settings, "COM3")) << log.ErrorText();
    EXPECT_EQ(log.Path(), (folder.path / "2026-12-18_COM3.log").string());
    const std::string rx =
        "Card 00 Ts-Plexo4\r\n\x07"
        "caf\xE9 \x81\\\rpart";
    EXPECT_TRUE(log.Received(reinterpret_cast<const std::uint8_t*>(rx.data()), rx.size()));
    now.millisecond = 480;
    EXPECT_TRUE(log.Sent(reinterpret_cast<const std::uint8_t*>("i1A\r"), 4));
    EXPECT_TRUE(log.Event("Bound to /dev/ttyUSB0 (COM33) at 9600 bit/s."));
    EXPECT_TRUE(log.Sent(reinterpret_cast<const std::uint8_t*>("u"), 1));
    log.Stop();
    EXPECT_EQ(folder.Read("2026-12-18_COM3.log"),
              "2026-12-18 01:30:05.123 < Card 00 Ts-Plexo4\n"
              "2026-12-18 01:30:05.123 < \\x07caf\xC3\xA9 \\x81\\x5C\n"
              "2026-12-18 01:30:05.480 > i1A\n"
              "2026-12-18 01:30:05.480 * Bound to /dev/ttyUSB0 (COM33) at 9600 bit/s.\n"
              "2026-12-18 01:30:05.480 < part\n"
              "2026-12-18 01:30:05.480 > u\n");
}

TEST(SessionLog, AppendOrReplaceAndANewFileEachDayOrPastTheSize) {
    Folder folder;
    WallTime now = At(18, 23, 59, 59);
    SessionLog log([&] { return now; });
    SessionLogSettings settings;
    settings.folder = folder.path.string();
    std::ofstream(folder.path / "2026-12-18_COM3.log") << "before\n";

    ASSERT_TRUE(log.Start(settings, "COM3"));
    log.Event("one");
    now = At(19, 0, 0, 1);
    log.Event("two");
    log.Stop();
    EXPECT_EQ(folder.Files(),
              (std::vector<std::string>{"2026-12-18_COM3.log", "2026-12-19_COM3.log"}));
    EXPECT_EQ(folder.Read("2026-12-18_COM3.log"), "before\n2026-12-18 23:59:59.000 * one\n");

    settings.append = false;
    ASSERT_TRUE(log.Start(settings, "COM3"));
    log.Event("three");
    log.Stop();
    EXPECT_EQ(folder.Read("2026-12-19_COM3.log"), "2026-12-19 00:00:01.000 * three\n");

    settings.rotation = SessionLogSettings::Rotation::Size;
    settings.maxBytes = 50;
    settings.append = true;
    settings.nameTemplate = "size.log";
    ASSERT_TRUE(log.Start(settings, "COM3"));
    for (const char* text : {"a", "b", "c"}) {
        log.Event(text);  // 28 bytes a line: the third finds 56, past 50
    }
    log.Stop();
    EXPECT_EQ(folder.Read("size.log"),
              "2026-12-19 00:00:01.000 * a\n2026-12-19 00:00:01.000 * b\n");
    EXPECT_EQ(folder.Read("size-2.log"), "2026-12-19 00:00:01.000 * c\n");
    ASSERT_TRUE(log.Start(settings, "COM3"));
    EXPECT_EQ(log.Path(), (folder.path / "size-2.log").string()) << "the full one is passed";
    log.Stop();
}

TEST(SessionLog, AFailedWriteStopsTheLogAndSaysWhy) {
    Folder folder;
    SessionLog log([] { return At(18, 1, 0, 0); });
    SessionLogSettings settings;
    std::ofstream(folder.path / "plain") << "a file, not a folder\n";
    settings.folder = (folder.path / "plain" / "logs").string();
    EXPECT_FALSE(log.Start(settings, "COM3"));
    EXPECT_NE(log.ErrorText().find("Not a directory"), std::string::npos) << log.ErrorText();

    settings.folder = (folder.path / "new" / "logs").string();
    EXPECT_TRUE(log.Start(settings, "COM3")) << "a folder not there yet is made";
    log.Stop();

    settings.folder = folder.path.string();
    ASSERT_TRUE(log.Start(settings, "COM3"));
    {
        test::FileSizeLimit disk(4);
        log.Event("too long for the disk");
        EXPECT_FALSE(log.Flush());
    }
    EXPECT_FALSE(log.Active());
    EXPECT_NE(log.ErrorText().find("2026-12-18_COM3.log: File too large"), std::string::npos)
        << log.ErrorText();
    EXPECT_FALSE(log.Event("after")) << "nothing more is written";
}

}  // namespace
}  // namespace wexley
