/*
 * Runs MovedEntries over a table of maps before and after a change and compares the list it
 * returns with the one wanted.
 */
#include "DeviceMap.h"

#include <gtest/gtest.h>

namespace wexley {
namespace {

TEST(DeviceMap, MovedEntriesAreNumbersWhosePathIsGoneFromTheMap) {
    const std::string a = "rfc2217://host:7001";
    const std::string b = "rfc2217://host:7002";
    const std::string c = "/tmp/bus";
    struct Case {
        const char* what;
        DeviceMap before;
        DeviceMap after;
        // Number, old path, new path.
        std::vector<MovedEntry> want;
    };
    // When 5 and 6 swap paths, both paths are still in the new map, so no entry is reported
    // although both numbers changed theirs.
    const Case cases[] = {
        {"unchanged", {{5, a}}, {{5, a}}, {}},
        {"moved", {{5, a}, {6, c}}, {{5, b}, {6, c}}, {{5, a, b}}},
        {"two moved", {{5, a}, {6, c}}, {{5, b}, {6, c + "2"}}, {{5, a, b}, {6, c, c + "2"}}},
        {"removed, another added", {{5, a}}, {{6, b}}, {}},
        {"added", {}, {{5, a}}, {}},
        {"swapped", {{5, a}, {6, b}}, {{5, b}, {6, a}}, {}},
        {"renumbered, its number given to another", {{5, a}}, {{5, b}, {7, a}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MovedEntries(c.before, c.after), c.want) << c.what;
    }
}

}  // namespace
}  // namespace wexley
