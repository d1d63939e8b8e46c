/*
 * Checks the plan made from pasted text before anything is sent: the chunks of bytes with the
 * pause after each, and the totals drawn from them. The first test compares whole plans, field by
 * field, over a table of texts and pacings. The second takes the questions asked of a finished
 * plan, whether to confirm it and how long it will run, and the text conversions beside it.
 */
#include "PastePlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexley {
namespace {

TEST(PastePlan, TextBecomesTheCardsBytesWithThePacingsPauses) {
    struct Case {
        const char* name;
        std::u16string text;
        PastePacing pacing;
        std::vector<PasteChunk> chunks;
        // A line end closes a line and opens none: "a\nb\n" counts 2, "a\n\nb" counts 3, and empty
        // text 0.
        int lines;
        // The sum of the chunks' pauses. The last chunk has none, as nothing follows it.
        std::int64_t pauseMs;
        // Whole code points, each once, in the order first met; a surrogate pair is one entry.
        std::u32string leftOut;
    };
    // With {10, 500}, "ab\ncd" pauses 10 after a, b and c and 500 after the line end, which makes
    // 530. Without delays the text stays a single chunk, line ends included.
    const Case cases[] = {
        {"one line, no pacing: one write", u"i1A", {}, {{"i1A", 0}}, 1, 0, U""},
        {"every kind of line end is one, sent as CR",
         u"a\r\nb\nc\rd",
         {0, 300, LineEnd::Cr},
         {{"a\r", 300}, {"b\r", 300}, {"c\r", 300}, {"d", 0}},
         4,
         900,
         U""},
        {"CR LF chosen, and no pause after the last line end",
         u"a\nb\n",
         {0, 300, LineEnd::CrLf},
         {{"a\r\n", 300}, {"b\r\n", 0}},
         2,
         300,
         U""},
        {"LF chosen; a blank line counts",
         u"a\n\nb",
         {0, 0, LineEnd::Lf},
         {{"a\n\nb", 0}},
         3,
         0,
         U""},
        {"a pause after each character, the line end's own after it",
         u"ab\ncd",
         {10, 500, LineEnd::Cr},
         {{"a", 10}, {"b", 10}, {"\r", 500}, {"c", 10}, {"d", 0}},
         2,
         530,
         U""},
        {"Windows-1252 as typed keys; the rest left out and named once",
         u"\u20AC5 \u00E9t\u00E9 \u4E2D\U0001F600\u4E2D",
         {},
         {{"\x80"
           "5 \xE9t\xE9 ",
           0}},
         1,
         0,
         U"\u4E2D\U0001F600"},
        {"NUL is never sent", std::u16string(u"a\0b", 3), {}, {{"ab", 0}}, 1, 0, U""},
        {"delays out of range are brought into it",
         u"ab\nc",
         {1000, 99999, LineEnd::Cr},
         {{"a", 100}, {"b", 100}, {"\r", 2000}, {"c", 0}},
         2,
         2200,
         U""},
        {"negative delays are none", u"ab", {-5, -5, LineEnd::Cr}, {{"ab", 0}}, 1, 0, U""},
        {"nothing", u"", {}, {}, 0, 0, U""},
        {"a lone surrogate is left out",
         std::u16string(1, char16_t{0xD83D}) + u"x",
         {},
         {{"x", 0}},
         1,
         0,
         U"\xD83D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PastePlan plan = PlanPaste(c.text, c.pacing);
        EXPECT_EQ(plan.chunks, c.chunks);
        EXPECT_EQ(plan.lines, c.lines);
        // Counted over the expected chunks, so it measures what goes out and not the text: a euro
        // sign is one byte, a CR LF two.
        std::size_t bytes = 0;
        for (const PasteChunk& chunk : c.chunks) {
            bytes += chunk.bytes.size();
        }
        EXPECT_EQ(plan.bytes, bytes);
        EXPECT_EQ(plan.pauseMs, c.pauseMs);
        EXPECT_EQ(plan.leftOut, c.leftOut);
    }
}

TEST(PastePlan, WhatIsWorthAskingAndHowLongItTakes) {
    EXPECT_FALSE(PlanPaste(u"status", {}).NeedsConfirmation());
    EXPECT_FALSE(PlanPaste(std::u16string(256, u'x'), {}).NeedsConfirmation());
    EXPECT_TRUE(PlanPaste(std::u16string(257, u'x'), {}).NeedsConfirmation());
    EXPECT_TRUE(PlanPaste(u"a\nb", {}).NeedsConfirmation());
    EXPECT_TRUE(PlanPaste(u"\u4E2D", {}).NeedsConfirmation()) << "what is left out is named";
    EXPECT_FALSE(PlanPaste(u"ab\n", {}).NeedsConfirmation()) << "one line with its end";

    // Seven characters: a to e pause 10 ms each, the line end 500, and f, being last, not at all.
    // A speed of 0 adds no time for the bytes; at 9600 the 7.3 ms are rounded up to 8.
    const PastePlan plan = PlanPaste(u"abc\ndef", {10, 500, LineEnd::Cr});
    EXPECT_EQ(plan.DurationMs(0), 5 * 10 + 500);
    EXPECT_EQ(plan.DurationMs(9600), 5 * 10 + 500 + 8) << "7 bytes take 7.3 ms at 9600 bit/s";
    EXPECT_EQ(CodePointName(U'\U0001F600'), "U+1F600");
    EXPECT_EQ(Utf16FromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(Utf16FromUtf8("\xE9t\xC0\xAF\xED\xA0\x80"), u"\uFFFDt\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")
        << "Latin-1 byte, overlong, surrogate: each byte replaced";
    EXPECT_EQ(CodePointName(U'\u4E2D'), "U+4E2D");
}

}  // namespace
}  // namespace wexley
