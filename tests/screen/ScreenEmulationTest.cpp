/*
 * Feeds byte streams to a terminal emulation that writes into an edit control, then compares the
 * control's lines, caret and beep count with the expected ones. Screen bundles one control, one
 * hook recorder and one emulation; Cases() pairs streams with results, and Check() holds a Screen
 * against one of them. The same table runs whole, cut in two and byte by byte, because an escape
 * sequence or a CR LF may be divided between two writes. Later tests change settings or scroll
 * between writes, clear the screen, and pass the 26000-character limit.
 */
#include "ScreenEmulation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace wexley {
namespace {

// Counts the calls instead of acting on them, so a test can check that a stream beeped exactly as
// often as it should, with none lost or repeated when it is split.
class RecordingHooks : public ScreenHooks {
public:
    void Beep() override { ++beeps; }
    void FocusScreen() override { ++focuses; }
    int beeps = 0;
    int focuses = 0;
};

struct Screen {
    explicit Screen(bool wrap = false, bool truncate = false) {
        emulation.SetWrap80(wrap);
        emulation.SetTruncate80(truncate);
    }
    void Feed(std::string_view bytes) { emulation.ShowReceived(bytes); }
    // Copies the control's lines without their breaks. A text that ends in CR LF yields a last
    // empty line: "abc\r\n" gives "abc" and "".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < edit.GetLineCount(); ++i) {
            lines.emplace_back(edit.Line(i));
        }
        return lines;
    }
    EditControl edit;
    RecordingHooks hooks;
    // Built from edit and hooks, so it must stay declared after them: members are constructed in
    // declaration order and destroyed in reverse.
    ScreenEmulation emulation{edit, &hooks};
};

std::string Esc(std::string_view rest) {
    // ESC stands in a literal of its own because a hex escape takes all the hex digits that follow
    // it: "\x1bE" would be read as one escape, not as ESC and E.
    return "\x1b" + std::string(rest);
}
// ESC Y with a zero-based row and column.
std::string At(int row, int col) {
    // Both values are sent with 32 added, so At(3, 10) ends in the bytes 35 and 42, '#' and '*'.
    // The range is not checked here; the streams for row 25 and column 80 spell out their bytes
    // instead.
    return Esc("Y") + static_cast<char>(row + 32) + static_cast<char>(col + 32);
}
std::string Repeat(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// The 80-column rule a case runs under. The tests turn it into the two constructor flags of
// Screen, at most one of which is then true.
enum Columns { NoRule, Wrap, Truncate };

struct Case {
    const char* name;
    // A std::string rather than a C string, so that a stream can contain NUL; such a literal needs
    // its length given, as in std::string("a\0b", 3).
    std::string input;
    std::vector<std::string> lines;
    // Index into the whole text, with a line break counted as two characters. For ESC Y to row 3,
    // column 10 after "ab" that is 2 + 3 * 2 + 10 = 18.
    int caret;
    Columns columns = NoRule;
    int beeps = 0;
};

// Every case gives the same screen however the stream is split into chunks.
const std::vector<Case>& Cases() {
    // Some carets need tracing. In "ab\r\n\bX" the caret is at 4 after the CR LF; BS jumps over
    // both break characters to 2, and X takes it to 3. In "abcd\b\b\n" it goes back to 2, and the
    // inserted break moves it to 4. The TAB at column 78 writes two spaces up to column 80: the
    // first replaces the 79th x, the second lengthens the line. Byte 0x39 after ESC Y is row 57 -
    // 32 = 25, one past the last valid row, 24.
    static const std::vector<Case> cases = {
        {"text then CR LF", "abc\r\n", {"abc", ""}, 5},
        {"CR LF onto an existing line erases nothing", "a\r\nb" + Esc("H") + "\r\n", {"a", "b"}, 3},
        {"LF alone splits the line at the caret", "abcd\b\b\n", {"ab", "cd"}, 4},
        {"CR then text overwrites from the line start", "abc\rX", {"Xbc"}, 1},
        {"CR CR LF ends the last line like CR LF", "ab\r\r\nc", {"ab", "c"}, 5},
        {"CR CR LF moves to an existing next line",
         "ab\r\ncd" + Esc("H") + "\r\r\n",
         {"ab", "cd"},
         4},
        {"CR CR then text overwrites from the line start", "abc\r\rX", {"Xbc"}, 1},
        {"NUL leaves no trace", std::string("a\0b", 3), {"ab"}, 2},
        {"BEL beeps and is not shown", "a\ab\a", {"ab"}, 2, NoRule, 2},
        {"BS at index 0 stays", "\b\bX", {"X"}, 1},
        {"BS moves back without erasing", "abc\bX", {"abX"}, 3},
        {"BS at a line start lands at the previous line's end", "ab\r\n\bX", {"abX", ""}, 3},
        {"TAB at column 0", "\tX", {Repeat(' ', 8) + "X"}, 9},
        {"TAB at column 5", "abcde\tX", {"abcde   X"}, 9},
        {"TAB at column 8", "abcdefgh\tX", {"abcdefgh" + Repeat(' ', 8) + "X"}, 17},
        {"TAB at column 78 of a 79-character line with a line below",
         Repeat('x', 79) + "\r\nyy" + At(0, 78) + "\t",
         {Repeat('x', 78) + "  ", "yy"},
         80},
        {"ESC E clears", "abc\r\ndef" + Esc("E") + "g", {"g"}, 1},
        {"ESC H goes to the first visible line", "ab\r\ncd" + Esc("H") + "X", {"Xb", "cd"}, 1},
        {"ESC I empties the line and adds one", "abc\r\ndef" + Esc("I") + "X", {"abc", "", "X"}, 8},
        {"ESC J deletes to the end", "abc\r\ndef" + Esc("H") + "a" + Esc("J") + "Z", {"aZ"}, 2},
        {"ESC J at the end changes nothing", "ab" + Esc("J"), {"ab"}, 2},
        {"ESC K at the end of the last line adds a line", "ab" + Esc("K"), {"ab", ""}, 4},
        {"ESC K erases the rest of the line", "abcdef\b\b\b" + Esc("K") + "XY", {"abc", "XY"}, 7},
        {"ESC with another byte drops both",
         "a" + Esc("Z") + "b" + Esc("e") + "c" + Esc("\x1b") + "d",
         {"abcd"},
         4},
        {"ESC Y row 3 column 10 pads", "ab" + At(3, 10), {"ab", "", "", Repeat(' ', 10)}, 18},
        {"ESC Y onto a long line moves only", "abcdef" + At(0, 2) + "X", {"abXdef"}, 3},
        {"ESC Y row 25 is ignored", "ab" + Esc("Y") + "\x39\x20" + "c", {"abc"}, 3},
        {"ESC Y column 80 is ignored", "ab" + Esc("Y") + "\x20\x70" + "c", {"abc"}, 3},
        {"ESC Y with high bytes is ignored", "ab" + Esc("Y") + "\x80\x20" + "c", {"abc"}, 3},
        {"ESC Y takes control bytes as values", "ab" + Esc("Y") + "\r\n" + "c", {"abc"}, 3},
        {"a run longer than the rest lengthens its line",
         "abc\r\ndef" + Esc("H") + "WXYZ",
         {"WXYZ", "def"},
         4},
        {"bytes 0x80-0xFF and other controls are shown",
         "\x01\x7f\x80\xff\x0c",
         {"\x01\x7f\x80\xff\x0c"},
         5},
        {"wrap: 100 characters make 80 and 20",
         Repeat('a', 100),
         {Repeat('a', 80), Repeat('a', 20)},
         102,
         Wrap},
        {"truncate: 100 characters keep 80", Repeat('a', 100), {Repeat('a', 80)}, 80, Truncate},
        {"neither: 100 characters stay one line", Repeat('a', 100), {Repeat('a', 100)}, 100},
    };
    return cases;
}

// Equal SelStart and SelEnd mean that nothing is left selected. The emulation reports a caret of
// its own, which has to agree with the control's, so an operation that moves only one of the two
// fails here.
void Check(const Screen& screen, const Case& c) {
    EXPECT_EQ(screen.Lines(), c.lines);
    EXPECT_EQ(screen.edit.SelStart(), c.caret);
    EXPECT_EQ(screen.edit.SelEnd(), c.caret);
    EXPECT_EQ(screen.emulation.SelStart(), c.caret);
    EXPECT_EQ(screen.hooks.beeps, c.beeps);
    std::string why;
    EXPECT_TRUE(screen.edit.CheckInvariants(&why)) << why;
}

TEST(ScreenEmulation, StreamsGiveTheirScreenInOneChunk) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Screen screen(c.columns == Wrap, c.columns == Truncate);
        screen.Feed(c.input);
        Check(screen, c);
    }
}

TEST(ScreenEmulation, StreamsSplitAnywhereGiveTheSameScreen) {
    for (const Case& c : Cases()) {
        // Neither half is empty, and the cuts fall at each inner position: between CR and LF,
        // after ESC, and between the row and column bytes of ESC Y. The wrap and truncate cases
        // run here too, since their results hold for any single cut: 90 characters wrap to 80 and
        // 10, and the last 10 then fill the second line to 20.
        for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(cut));
            Screen screen(c.columns == Wrap, c.columns == Truncate);
            screen.Feed(std::string_view(c.input).substr(0, cut));
            screen.Feed(std::string_view(c.input).substr(cut));
            Check(screen, c);
        }
        SCOPED_TRACE(std::string(c.name) + ", byte by byte");
        if (c.columns != NoRule) {
            continue;  // the 80-column rule acts per write, so it depends on chunking
        }
        Screen screen;
        for (char byte : c.input) {
            // The view carries its length, so a NUL byte is passed on as one byte and not as an
            // empty string.
            screen.Feed(std::string_view(&byte, 1));
        }
        Check(screen, c);
    }
}

TEST(ScreenEmulation, WrapContinuesAfterTheRemainder) {
    Screen screen(/*wrap=*/true);
    screen.Feed(Repeat('a', 100));
    screen.Feed("bc");
    // The caret stays behind the 20 characters carried to the second line, so "bc" lengthens that
    // line to 22.
    EXPECT_EQ(screen.Lines(), (std::vector<std::string>{Repeat('a', 80), Repeat('a', 20) + "bc"}));

    // One write makes one break: a remainder over 80 is broken at the next write on it.
    Screen one(/*wrap=*/true);
    one.Feed(Repeat('x', 200));
    EXPECT_EQ(one.Lines(), (std::vector<std::string>{Repeat('x', 80), Repeat('x', 120)}));
    one.Feed("y");
    EXPECT_EQ(one.Lines(),
              (std::vector<std::string>{Repeat('x', 80), Repeat('x', 80), Repeat('x', 40) + "y"}));

    // A caret before column 80 of a long line stays where it was.
    Screen early;
    // The line grows to 100 characters while no rule is set, and CR returns the caret to its
    // start. The rule applies only at the next write, even though "ab" just overwrites two
    // characters near the front.
    early.Feed(Repeat('z', 100) + "\r");
    early.emulation.SetWrap80(true);
    early.Feed("ab");
    EXPECT_EQ(early.Lines(), (std::vector<std::string>{"ab" + Repeat('z', 78), Repeat('z', 20)}));
    EXPECT_EQ(early.edit.SelStart(), 2);
}

TEST(ScreenEmulation, TruncateLeavesTheCaretAfterColumn80) {
    Screen screen;
    screen.Feed(Repeat('z', 100) + "\r");
    screen.emulation.SetTruncate80(true);
    screen.Feed("ab");
    EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"ab" + Repeat('z', 78)}));
    // Unlike wrapping, which leaves the caret at 2 after the same input, truncating puts it at the
    // end of the shortened line.
    EXPECT_EQ(screen.edit.SelStart(), 80);
}

TEST(ScreenEmulation, CursorAddressingCountsFromTheFirstVisibleLine) {
    Screen screen;
    for (int i = 0; i < 40; ++i) {
        screen.Feed("l" + std::to_string(i / 10) + std::to_string(i % 10) + "\r\n");
    }
    // With 25 rows in view, 41 - 25 = 16 lines lie above the window.
    EXPECT_EQ(screen.edit.GetFirstVisibleLine(), 16);  // 41 lines, caret on the last
    screen.Feed(Esc("H"));
    EXPECT_EQ(screen.edit.LineFromChar(-1), 16);

    // The operator scrolls back; the caret's line is still in view, so output goes there.
    screen.edit.ScrollTo(10);
    screen.Feed(At(2, 1) + "X");
    EXPECT_EQ(screen.edit.Line(12), "lX2");
    EXPECT_EQ(screen.edit.GetFirstVisibleLine(), 10);
}

TEST(ScreenEmulation, ClearScreenResetsStateAndFocuses) {
    Screen screen;
    // Stops inside ESC Y, with row 2 given and the column still awaited. If ClearScreen kept that
    // state, the "d" fed later would be taken as column 100 - 32 = 68 and never appear.
    screen.Feed("abc" + Esc("Y") + "\x22");
    screen.emulation.ClearScreen();
    EXPECT_EQ(screen.emulation.State(), ScreenEmulation::EscState::Normal);
    EXPECT_EQ(screen.hooks.focuses, 1);
    screen.Feed("d");
    EXPECT_EQ(screen.Lines(), std::vector<std::string>{"d"});
}

// 325 lines of 78 characters and CR LF hold exactly the limit of 26000.
std::string FullScreen() {
    std::string text;
    for (int i = 0; i < 325; ++i) {
        char head[8];
        std::snprintf(head, sizeof head, "%03d", i);
        // Three digits, 75 dots and CR LF make 80 characters, and 325 * 80 = 26000. The number in
        // front tells which line comes first after a trim.
        text += head + Repeat('.', 75) + "\r\n";
    }
    return text;
}

TEST(ScreenEmulation, TrimDropsTheFirst24LinesPastTheLimit) {
    Screen screen;
    screen.Feed(FullScreen() + "Z");
    EXPECT_EQ(screen.edit.Length(), 26001) << "the limit is checked before a write, not after";
    // A NUL shows nothing but still counts as a write, so it sets off the trim without changing
    // the text itself.
    screen.Feed(std::string(1, '\0'));
    EXPECT_EQ(screen.edit.Length(), 26001 - 24 * 80);
    EXPECT_EQ(screen.edit.Line(0).substr(0, 3), "024");
    EXPECT_EQ(screen.edit.SelStart(), 26001 - 24 * 80);
    EXPECT_EQ(screen.edit.GetFirstVisibleLine(), screen.edit.GetLineCount() - 25);
}

TEST(ScreenEmulation, TrimMovesACaretInsideTheRemovedLinesToZero) {
    Screen screen;
    screen.edit.SetVisibleRows(400);  // keeps line 0 in view, so ESC H goes there
    std::string lines;
    for (int i = 0; i < 30; ++i) {
        lines += "\r\n";
    }
    screen.Feed(lines + Esc("H") + Repeat('w', 26001));
    screen.Feed(std::string(1, '\0'));
    EXPECT_EQ(screen.edit.Length(), 12) << "lines 24 to 30 are left";
    EXPECT_EQ(screen.edit.SelStart(), 0);
}

TEST(ScreenEmulation, TrimOfFewerThan25LinesEmptiesTheScreen) {
    Screen screen;
    // One line holds the whole text, so there is no 25th line to start from and nothing is kept.
    screen.Feed(Repeat('q', 26001));
    screen.Feed("\a");
    EXPECT_EQ(screen.edit.Length(), 0);
    EXPECT_EQ(screen.edit.SelStart(), 0);
}

// With no 80-column rule and text under the limit, chunking never changes the screen.
TEST(ScreenEmulation, AnyChunkingMatchesOneChunk) {
    // Holds the bytes on both sides of the ESC Y limits: 0x38 is row 24 and 0x6f column 79, the
    // last valid ones, while 0x39 and 0x70 are one too high. It is a brace list, not a string, so
    // sizeof counts no terminator.
    const char alphabet[] = {'a',    'b',    ' ',    '\r',   '\n',   '\t',   '\b',   '\0',
                             '\a',   '\x1b', 'E',    'H',    'I',    'J',    'K',    'Y',
                             '\x20', '\x22', '\x38', '\x39', '\x6f', '\x70', '\x80', '\xff'};
    // The fixed seed, with % in place of a library distribution, gives the same streams on each
    // run, so a reported round number can be reproduced.
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        const int length = 1 + static_cast<int>(rng() % 600);
        for (int i = 0; i < length; ++i) {
            stream += alphabet[rng() % sizeof alphabet];
        }
        Screen whole;
        whole.Feed(stream);
        Screen pieces;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t size = std::min<std::size_t>(1 + rng() % 40, stream.size() - at);
            pieces.Feed(std::string_view(stream).substr(at, size));
            at += size;
        }
        ASSERT_EQ(whole.edit.Text(), pieces.edit.Text()) << "round " << round;
        ASSERT_EQ(whole.edit.SelStart(), pieces.edit.SelStart()) << "round " << round;
        ASSERT_EQ(whole.edit.GetFirstVisibleLine(), pieces.edit.GetFirstVisibleLine());
    }
}

}  // namespace
}  // namespace wexley
