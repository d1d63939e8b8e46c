/*
 * Feeds typed and clicked keys to ConfigRecognizer one at a time and compares the event each
 * gives, so a case fixes both which event comes and at which key. Clicks and typed keys take
 * separate calls because they are treated differently.
 */
#include "ConfigRecognizer.h"

#include <gtest/gtest.h>

#include <string>

namespace wexley {
namespace {

using Event = ConfigRecognizer::Event;

// What the recogniser makes of keys in order: the events, one letter each ('.' none,
// 'E' enter, 'L' leave). Typed keys are lower case here; a click is written as "^k".
std::string Events(const std::string& keys) {
    // A new recogniser for each string, so no case starts in a state left by another.
    ConfigRecognizer recognizer;
    std::string events;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A "^" at the very end has no key to click and counts as typed.
        const bool click = keys[i] == '^' && i + 1 < keys.size();
        const auto key = static_cast<std::uint8_t>(keys[click ? ++i : i]);
        const Event event = click ? recognizer.Clicked(key) : recognizer.Typed(key);
        events += event == Event::EnterConfig ? 'E' : event == Event::LeaveConfig ? 'L' : '.';
    }
    return events;
}

TEST(ConfigRecognizer, FollowsTheConfigureMessageAndItsEnd) {
    struct Case {
        const char* name;
        std::string keys;
        std::string events;
    };
    // There is one event letter for each key, and "^k" is one key. In "mTmTq9#1F" the second m
    // starts the message again, so the E comes at the ninth key. In "xaxxn" the a cancels the
    // first x, and the third x still waits for its n.
    const Case cases[] = {
        {"the configure message", "mTq9#1F", "......E"},
        {"either case", "MTq9#ab", "......E"},
        {"the guard is case-sensitive", "mtq9#1F", "......."},
        {"a wrong guard character", "mTq8#1F", "......."},
        {"a second digit that is not hex", "mTq9#1G", "......."},
        {"a first digit that is not hex", "mTq9#G1", "......."},
        {"m starts over", "mTmTq9#1F", "........E"},
        {"only once per message", "mTq9#1F2", "......E."},
        {"x then n or y", "xnXYxNXy", ".L.L.L.L"},
        {"x then anything else", "xaxxn", "....L"},
        {"x inside the message", "mTq9#1xn", ".......L"},
        {"a click of x ends from idle", "^x^n", ".L"},
        {"a click of m does nothing", "^mTq9#1F", "......."},
        {"a click of x inside the message", "mT^x^y", "...."},
        {"a typed x, then a click", "x^Y", ".L"},
        {"a click of n with nothing before", "^n", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Events(c.keys), c.events);
    }
}

}  // namespace
}  // namespace wexley
