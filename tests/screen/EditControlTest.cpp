#include "EditControl.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace wexley {
namespace {

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        text += "line" + std::to_string(i);
    }
    return text;
}

TEST(EditControl, LineQueriesCountCrAndLf) {
    EditControl edit;
    edit.SetWindowText("ab\r\n\r\ncdef");
    EXPECT_EQ(edit.GetLineCount(), 3);
    struct Case {
        int line;
        int index;
        int length;
    };
    for (const Case c : {Case{0, 0, 2}, Case{1, 4, 0}, Case{2, 6, 4}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(edit.LineIndex(c.line), c.index);
        EXPECT_EQ(edit.LineLength(c.index), c.length);
        EXPECT_EQ(edit.LineFromChar(c.index), c.line);
        EXPECT_EQ(edit.Line(c.line).size(), static_cast<std::size_t>(c.length));
    }
    EXPECT_EQ(edit.LineIndex(3), -1);
    EXPECT_EQ(edit.LineIndex(-2), -1);
    EXPECT_EQ(edit.LineFromChar(3), 0);   // the CR belongs to line 0
    EXPECT_EQ(edit.LineFromChar(99), 2);  // past the text: the last line
    EXPECT_EQ(edit.LineLength(2), 2);     // index 2 is the CR of line 0

    EditControl empty;
    EXPECT_EQ(empty.GetLineCount(), 1);
    EXPECT_EQ(empty.LineIndex(0), 0);
    EXPECT_EQ(empty.LineLength(-1), 0);
}

TEST(EditControl, MinusOneMeansTheCaret) {
    EditControl edit;
    edit.SetWindowText("ab\r\ncdef\r\ng");
    edit.SetSel(6, 6);
    EXPECT_EQ(edit.LineIndex(-1), 4);
    EXPECT_EQ(edit.LineFromChar(-1), 1);
    EXPECT_EQ(edit.LineLength(-1), 4);
    // With a selection, -1 gives the unselected characters of the touched lines.
    edit.SetSel(1, 6);
    EXPECT_EQ(edit.LineLength(-1), 1 + 2);
}

TEST(EditControl, SetSelNormalisesItsArguments) {
    struct Case {
        const char* name;
        int start;
        int end;
        int wantStart;
        int wantEnd;
        int wantCaret;
    };
    // Text "ab\r\ncd" (length 6), caret at 1 before each case.
    const Case cases[] = {
        {"plain", 2, 5, 2, 5, 5},
        {"reversed", 5, 2, 2, 5, 2},
        {"end -1 is the end", 0, -1, 0, 6, 6},
        {"past the text is the end", 50, 70, 6, 6, 6},
        {"start -1 leaves the caret", -1, 4, 1, 1, 1},
        {"between CR and LF goes before the CR", 3, 3, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditControl edit;
        edit.SetWindowText("ab\r\ncd");
        edit.SetSel(1, 1);
        edit.SetSel(c.start, c.end);
        EXPECT_EQ(edit.SelStart(), c.wantStart);
        EXPECT_EQ(edit.SelEnd(), c.wantEnd);
        EXPECT_EQ(edit.Caret(), c.wantCaret);
    }
}

TEST(EditControl, ReplaceAndClearMoveTheCaret) {
    EditControl edit;
    edit.SetWindowText("hello world");
    edit.SetSel(6, 11);
    edit.ReplaceSel("there\r\nnext");
    EXPECT_EQ(edit.Text(), "hello there\r\nnext");
    EXPECT_EQ(edit.Caret(), 17);
    EXPECT_EQ(edit.GetLineCount(), 2);

    edit.SetSel(2, 8);
    edit.Clear();
    EXPECT_EQ(edit.Text(), "heere\r\nnext");
    EXPECT_EQ(edit.SelStart(), 2);
    EXPECT_EQ(edit.SelEnd(), 2);

    // Deleting across a line break joins the lines.
    edit.SetSel(4, 8);
    edit.Clear();
    EXPECT_EQ(edit.Text(), "heerext");
    EXPECT_EQ(edit.GetLineCount(), 1);
}

// The caret keys and Delete as a view sends them: a line break counts as one step.
TEST(EditControl, CaretKeysAndDeleteForward) {
    using Move = EditControl::CaretMove;
    constexpr std::nullopt_t kDelete = std::nullopt;
    constexpr const char* kSame = nullptr;
    // Lines start at 0 "ab", 4 "cdef", 10 "" and 12 "g"; the text ends at 13.
    constexpr std::string_view kText = "ab\r\ncdef\r\n\r\ng";
    struct Case {
        int selFrom;
        int selTo;  // where the caret is
        std::optional<Move> key;
        int caret;
        const char* text;  // after the key; kSame: unchanged
        int firstVisible;  // of 3 visible rows
    };
    const Case cases[] = {
        {4, 4, Move::Left, 2, kSame, 0},  // back over the line break
        {0, 0, Move::Left, 0, kSame, 0},
        {12, 12, Move::Left, 10, kSame, 0},
        {2, 2, Move::Right, 4, kSame, 0},
        {10, 10, Move::Right, 12, kSame, 1},  // off an empty line, scrolled into view
        {13, 13, Move::Right, 13, kSame, 1},
        {7, 7, Move::Up, 2, kSame, 0},  // a shorter line: its end
        {1, 1, Move::Up, 1, kSame, 0},
        {7, 7, Move::Down, 10, kSame, 0},
        {13, 13, Move::Down, 13, kSame, 1},
        {1, 1, Move::PageDown, 10, kSame, 0},  // a page is the visible rows less one
        {13, 13, Move::PageUp, 5, kSame, 0},
        {6, 6, Move::Home, 4, kSame, 0},
        {5, 5, Move::End, 8, kSame, 0},
        {1, 6, Move::Left, 5, kSame, 0},  // a selection: the step is from the caret
        {6, 1, Move::Right, 2, kSame, 0},
        {0, 0, kDelete, 0, "b\r\ncdef\r\n\r\ng", 0},
        {2, 2, kDelete, 2, "abcdef\r\n\r\ng", 0},  // the whole line break: lines join
        {10, 10, kDelete, 10, "ab\r\ncdef\r\ng", 0},
        {13, 13, kDelete, 13, kSame, 1},
        {1, 6, kDelete, 1, "aef\r\n\r\ng", 0},  // a selection goes, and nothing more
        {6, 1, kDelete, 1, "aef\r\n\r\ng", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selFrom << ".." << c.selTo << " key "
                                        << (c.key ? static_cast<int>(*c.key) : -1));
        EditControl edit;
        edit.SetWindowText(kText);
        edit.SetVisibleRows(3);
        edit.SetSel(c.selFrom, c.selTo);
        if (c.key) {
            edit.MoveCaret(*c.key);
        } else {
            edit.DeleteForward();
        }
        EXPECT_EQ(edit.Text(), c.text != kSame ? std::string_view(c.text) : kText);
        EXPECT_EQ(edit.Caret(), c.caret);
        EXPECT_EQ(edit.SelStart(), c.caret);
        EXPECT_EQ(edit.SelEnd(), c.caret);
        EXPECT_EQ(edit.GetFirstVisibleLine(), c.firstVisible);
        EXPECT_TRUE(edit.CheckInvariants());
    }
}

// The first visible line moves only by ScrollCaret, by a replacement or deletion (which
// bring the caret's line into view), by the operator, by SetWindowText, and by clamping.
TEST(EditControl, FirstVisibleLineRules) {
    EditControl edit;
    edit.SetVisibleRows(5);
    edit.SetWindowText(Lines(20));
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0);

    edit.SetSel(edit.LineIndex(12), edit.LineIndex(12));
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0) << "SetSel never scrolls";
    edit.ScrollCaret();
    EXPECT_EQ(edit.GetFirstVisibleLine(), 8) << "only as far as needed: caret on the last row";
    edit.ScrollCaret();
    EXPECT_EQ(edit.GetFirstVisibleLine(), 8);

    edit.SetSel(edit.LineIndex(6), edit.LineIndex(6));
    edit.ScrollCaret();
    EXPECT_EQ(edit.GetFirstVisibleLine(), 6) << "caret above: it becomes the top row";

    edit.ScrollTo(0);
    edit.SetSel(edit.LineIndex(15), edit.LineIndex(15));
    edit.ReplaceSel("x");
    EXPECT_EQ(edit.GetFirstVisibleLine(), 11) << "a replacement shows the caret's line";

    edit.ScrollTo(3);
    edit.SetSel(edit.LineIndex(19), -1);
    edit.Clear();
    EXPECT_EQ(edit.GetFirstVisibleLine(), 15);

    edit.ScrollTo(100);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 19) << "the operator cannot scroll past the last line";

    // Removing text clamps the first visible line to the last line.
    edit.SetSel(edit.LineIndex(3), edit.LineIndex(3));
    edit.ScrollTo(19);
    edit.SetSel(edit.LineIndex(3), -1);
    edit.ReplaceSel({});
    EXPECT_EQ(edit.GetLineCount(), 4);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 3);

    edit.SetWindowText(Lines(30));
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0);
}

TEST(EditControl, ScreenPositions) {
    EditControl edit;
    edit.SetVisibleRows(3);
    edit.SetWindowText("abc\r\nde\r\nfghij\r\nk");
    edit.ScrollTo(1);
    const EditCharPos inside = edit.CharFromPos(1, 2);
    EXPECT_EQ(inside.line, 2);
    EXPECT_EQ(inside.index, 11);
    const EditCharPos pastEnd = edit.CharFromPos(0, 40);
    EXPECT_EQ(pastEnd.line, 1);
    EXPECT_EQ(pastEnd.index, 7);
    EXPECT_EQ(edit.CharFromPos(10, 0).line, 3);
    const EditRowCol above = edit.PosFromChar(1);
    EXPECT_EQ(above.row, -1);
    EXPECT_EQ(above.col, 1);
    EXPECT_EQ(edit.PosFromChar(16).row, 2);

    char buffer[4];
    EXPECT_EQ(edit.GetLine(2, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "fghi");
    EXPECT_EQ(edit.GetLine(9, buffer, 4), 0);
}

TEST(EditControl, ChangesNameWhatToRepaint) {
    EditControl edit;
    edit.SetWindowText(Lines(10));
    edit.TakeChanges();

    edit.SetSel(edit.LineIndex(4) + 1, edit.LineIndex(4) + 3);
    edit.ReplaceSel("XYZ");
    EditChanges c = edit.TakeChanges();
    EXPECT_EQ(c.firstLine, 4);
    EXPECT_EQ(c.lastLine, 4);
    EXPECT_TRUE(c.caretMoved);
    EXPECT_FALSE(c.scrolled);

    edit.ReplaceSel("\r\n");
    c = edit.TakeChanges();
    EXPECT_EQ(c.firstLine, 4);
    EXPECT_EQ(c.lastLine, EditChanges::kToEnd) << "lines below moved";

    EXPECT_FALSE(edit.TakeChanges().Any());
    edit.ScrollTo(2);
    c = edit.TakeChanges();
    EXPECT_TRUE(c.scrolled);
    EXPECT_FALSE(c.TextChanged());
}

// Random edits, including ones that split, join or straddle CR LF pairs: the incremental
// line index must always equal a fresh scan of the text.
TEST(EditControl, LineIndexSurvivesRandomEdits) {
    std::mt19937 rng(12345);
    const std::string pieces[] = {"", "a", "\r\n", "\r", "\n", "xy\r\nz", "\n\r", "\r\n\r\n"};
    for (int round = 0; round < 40; ++round) {
        EditControl edit;
        edit.SetVisibleRows(1 + static_cast<int>(rng() % 6));
        for (int step = 0; step < 300; ++step) {
            const int length = edit.Length();
            const int a = static_cast<int>(rng() % static_cast<unsigned>(length + 2)) - 1;
            const int b = static_cast<int>(rng() % static_cast<unsigned>(length + 2)) - 1;
            switch (rng() % 5) {
                case 0:
                case 1:
                    edit.SetSel(a, b);
                    edit.ReplaceSel(pieces[rng() % std::size(pieces)]);
                    break;
                case 2:
                    edit.SetSel(a, b);
                    edit.Clear();
                    break;
                case 3:
                    edit.ScrollTo(a);
                    break;
                default:
                    edit.SetSel(a, b);
                    edit.ScrollCaret();
                    break;
            }
            std::string why;
            ASSERT_TRUE(edit.CheckInvariants(&why))
                << why << " at round " << round << " step " << step;
        }
    }
}

}  // namespace
}  // namespace wexley
