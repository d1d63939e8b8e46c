/*
 * Checks how device paths are read from a settings file that QSettings wrote: first the unescaping
 * of single values, then the choice of entries from a whole file.
 */
#include "DeviceMapFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace wexley {
namespace {

// Values as QSettings writes them into the INI file.
TEST(DeviceMapFile, ValuesAsQSettingsWritesThem) {
    struct Case {
        const char* raw;
        bool text;
        const char* value;
    };
    // An unquoted comma makes a list and is turned down, while the quoted one is part of the text.
    // The escape \x20ac is one character, the euro sign, and comes out as three UTF-8 bytes.
    for (const Case c :
         {Case{"/tmp/bus", true, "/tmp/bus"}, Case{"\"/tmp/my bus, 1\"", true, "/tmp/my bus, 1"},
          Case{"\"/a;b\\\"c\\\\d \"", true, "/a;b\"c\\d "}, Case{"tab\\there", true, "tab\there"},
          Case{"\\x1f\\x41x", true,
               "\x1f"
               "Ax"},
          Case{"/d/\xc3\xa9", true, "/d/\xc3\xa9"}, Case{"\\x20ac", true, "\xe2\x82\xac"},
          Case{"@@at", true, "@at"}, Case{"  /spaced  ", true, "/spaced"}, Case{"a,b", false, ""},
          Case{"@Variant(\\0\\0\\0\\x7f)", false, ""}, Case{"@Invalid()", false, ""},
          Case{"\"open", true, "open"}, Case{"end\\", true, "end"}}) {
        std::string value = "junk";
        EXPECT_EQ(UnescapeValue(c.raw, value), c.text) << c.raw;
        if (c.text) {
            EXPECT_EQ(value, c.value) << c.raw;
        }
    }
}

TEST(DeviceMapFile, OnlyTheDevicesSectionsPorts) {
    // Port 7 shows that key case does not matter, and port 120 that a CR is stripped. Zero,
    // negative and overflowing numbers are skipped, as are empty values.
    std::istringstream file(
        "[Ports]\nCOM=5\nCOM5=/not/here\n"
        "[Devices]\r\nCOM120=/tmp/bus\r\ncom7=\"/x, y\"\n; COM8=/comment\nCOMx=/bad\n"
        "COM0=/zero\nCOM-4=/minus\nCOM99999999999=/big\nCOM9=\nCOM10=a,b\nCOM11\n"
        "[Recent File List]\nCOM12=/no\n");
    const std::map<int, std::string> want{{120, "/tmp/bus"}, {7, "/x, y"}};
    EXPECT_EQ(ReadDeviceMap(file), want);
}

}  // namespace
}  // namespace wexley
