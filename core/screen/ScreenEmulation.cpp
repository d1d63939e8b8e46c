/*
 * Plays received bytes onto an edit control: plain bytes are gathered into runs that overwrite the
 * text at the caret, while control bytes and escape sequences move the caret or edit the text.
 * ShowReceived drives a state machine whose state outlives the call, so a sequence cut between two
 * chunks resumes with the next one. The selection is kept here between calls, restored before the
 * first byte and saved after the last. Each run is written before the byte that ends it takes
 * effect, since that byte may move the caret.
 */
#include "ScreenEmulation.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace wexley {

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kBs = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kEsc = 0x1B;

constexpr std::string_view kLineBreak = "\r\n";
// CursorAddress takes up to 79 of these and Tab up to 8; a shorter string would make substr
// quietly return fewer.
constexpr std::string_view kSpaces =
    "                                                                                ";

// Bytes the normal state acts on; every other byte joins the run.
constexpr std::array<bool, 256> MakeActedOn() {
    std::array<bool, 256> acted{};
    // A byte added here that is above ESC also needs a higher kFirstPlain, or SkipRun would jump
    // over words that hold it.
    for (std::uint8_t b : {kNul, kBel, kBs, kTab, kLf, kCr, kEsc}) {
        acted[b] = true;
    }
    return acted;
}
constexpr std::array<bool, 256> kActedOn = MakeActedOn();

// Every byte the normal state acts on is below ESC + 1; words holding none are skipped whole.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::uint64_t kFirstPlain = kEsc + 1;

// Tests eight bytes at once. 0x0D - 0x1C borrows and sets the high bit, a hit; 0x41 - 0x1C = 0x25
// leaves it clear. ~word rules out bytes from 0x80 up, so accented characters stay in the run.
bool HasByteBelowFirstPlain(std::uint64_t word) {
    return ((word - kOnes * kFirstPlain) & ~word & kHighs) != 0;
}

// The first byte at or after p that the normal state acts on, or end.
const std::uint8_t* SkipRun(const std::uint8_t* p, const std::uint8_t* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        // Copied because p need not be aligned for a 64-bit read.
        std::memcpy(&word, p, sizeof word);
        if (HasByteBelowFirstPlain(word)) {
            break;
        }
        p += 8;
    }
    // Finds the exact byte in the word that stopped the loop above, and handles the last few
    // bytes. A low byte that is not acted on, such as 0x01, also ends the fast loop but is passed
    // over here.
    while (p < end && !kActedOn[*p]) {
        ++p;
    }
    return p;
}

}  // namespace

ScreenEmulation::ScreenEmulation(EditControl& screen, ScreenHooks* hooks)
    : m_editScreen(screen), m_hooks(hooks) {}

void ScreenEmulation::ShowReceived(const std::uint8_t* data, std::uint32_t count) {
    EditControl& screen = m_editScreen;
    screen.SetSel(m_nSelStart, m_nSelEnd);
    screen.ScrollCaret();

    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + count;
    const std::uint8_t* run = p;  // the run is always the bytes run..p
    while (p < end) {
        switch (m_nEscState) {
            case EscState::Normal: {
                p = SkipRun(p, end);
                // The run reaches the end of the chunk; it is written after the loop.
                if (p == end) {
                    break;
                }
                WriteRun(std::string_view(reinterpret_cast<const char*>(run),
                                          static_cast<std::size_t>(p - run)));
                ActNormal(*p++);
                run = p;
                break;
            }
            case EscState::AfterEsc:
                // Reset first, because ESC Y sets RowExpected inside ActAfterEsc and that must
                // survive.
                m_nEscState = EscState::Normal;
                ActAfterEsc(*p++);
                run = p;
                break;
            case EscState::RowExpected:
                WriteRun({});
                // Space (32) means row 0 and '%' (37) row 5. The signed cast turns bytes from 0x80
                // up negative, so CursorAddress rejects them.
                m_nEscRow = static_cast<std::int8_t>(*p++) - kEscOffset;
                m_nEscState = EscState::ColumnExpected;
                run = p;
                break;
            case EscState::ColumnExpected:
                m_nEscCol = static_cast<std::int8_t>(*p++) - kEscOffset;
                m_nEscState = EscState::Normal;
                // Trims before the address is resolved, so the line indexes CursorAddress works
                // with are not shifted afterwards.
                WriteRun({});
                CursorAddress();
                run = p;
                break;
            case EscState::AfterCr:
                if (*p == kLf) {
                    ++p;
                    LineFeedAfterCr();
                    m_nEscState = EscState::Normal;
                    WriteRun({});
                } else if (*p == kCr) {
                    // CR CR LF must end a line like CR LF: moving to the line's start here
                    // would make the LF break the last line in front of its text.
                    ++p;
                    WriteRun({});
                } else {
                    // Back to the line's start; the byte is handled again in the normal state.
                    const int lineStart = screen.LineIndex(-1);
                    screen.SetSel(lineStart, lineStart);
                    screen.ScrollCaret();
                    m_nEscState = EscState::Normal;
                }
                run = p;
                break;
        }
    }
    WriteRun(
        std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)));
    screen.GetSel(m_nSelStart, m_nSelEnd);
}

void ScreenEmulation::ActNormal(std::uint8_t byte) {
    EditControl& screen = m_editScreen;
    switch (byte) {
        case kNul:
            break;
        case kBel:
            if (m_hooks != nullptr) {
                m_hooks->Beep();
            }
            break;
        case kBs:
            Backspace();
            break;
        case kTab:
            Tab();
            break;
        case kLf:
            screen.ReplaceSel(kLineBreak);
            break;
        case kCr:
            // CR leaves the caret alone for now: the next byte, perhaps in a later call, decides
            // between a line end and a return to the line's start.
            m_nEscState = EscState::AfterCr;
            break;
        case kEsc:
            m_nEscState = EscState::AfterEsc;
            break;
        default:
            break;
    }
}

void ScreenEmulation::ActAfterEsc(std::uint8_t byte) {
    EditControl& screen = m_editScreen;
    if (byte == 'H') {
        // Home acts before the trim, every other sequence after it.
        const int top = screen.LineIndex(screen.GetFirstVisibleLine());
        screen.SetSel(top, top);
        screen.ScrollCaret();
        WriteRun({});
        return;
    }
    WriteRun({});
    // Read after the trim, which may have shifted every index.
    int start = 0;
    int end = 0;
    screen.GetSel(start, end);
    switch (byte) {
        case 'E':
            ClearScreen();
            break;
        case 'I':
            EraseToLineEnd(screen.LineIndex(-1));
            break;
        case 'J':
            screen.SetSel(start, -1);
            screen.ReplaceSel({});
            break;
        case 'K':
            EraseToLineEnd(start);
            break;
        case 'Y':
            m_nEscState = EscState::RowExpected;
            break;
        default:
            break;  // dropped together with the ESC
    }
}

void ScreenEmulation::EraseToLineEnd(int from) {
    EditControl& screen = m_editScreen;
    const int lineStart = screen.LineIndex(-1);
    // The line's own break lies outside the selection, so the lines below move down by one.
    screen.SetSel(from, lineStart + screen.LineLength(lineStart));
    screen.ReplaceSel(kLineBreak);
}

// Only moves the caret; the character stays until later output overwrites it.
void ScreenEmulation::Backspace() {
    EditControl& screen = m_editScreen;
    // At index 0 this is SetSel(-1, -1), which leaves the caret where it is.
    const int p = screen.SelStart();
    screen.SetSel(p - 1, p - 1);
    screen.ScrollCaret();
}

void ScreenEmulation::Tab() {
    EditControl& screen = m_editScreen;
    const int p = screen.SelStart();
    const int lineStart = screen.LineIndex(-1);
    const int lineLength = screen.LineLength(lineStart);
    // Distance to the next tab stop, 1 to 8: column 10 gives 6, column 8 gives 8. The characters
    // passed over are replaced by spaces, but never the line break.
    const int k = kTabWidth - (p - lineStart) % kTabWidth;
    screen.SetSel(p, std::min(p + k, lineStart + lineLength));
    screen.ReplaceSel(kSpaces.substr(0, static_cast<std::size_t>(k)));
    screen.ScrollCaret();
}

void ScreenEmulation::LineFeedAfterCr() {
    EditControl& screen = m_editScreen;
    const int line = screen.LineFromChar(-1);
    const int lineStart = screen.LineIndex(line);
    const int next = screen.LineIndex(line + 1);
    // LineIndex gives -1 when there is no next line, so the last line gets a new break instead, at
    // the caret the CR left in place.
    if (next > lineStart) {
        screen.SetSel(next, next);
        screen.ScrollCaret();
    } else {
        screen.ReplaceSel(kLineBreak);
    }
}

void ScreenEmulation::CursorAddress() {
    const int row = m_nEscRow;
    const int col = m_nEscCol;
    if (row < 0 || row >= kRows || col < 0 || col >= kColumns) {
        return;
    }
    EditControl& screen = m_editScreen;
    // Read once, so that scrolling while lines are added cannot move the target row.
    const int top = screen.GetFirstVisibleLine();
    int index = screen.LineIndex(top + row);
    while (index == -1) {
        // Rows below the end of the text become empty lines.
        screen.SetSel(screen.Length(), screen.Length());
        screen.ScrollCaret();
        screen.ReplaceSel(kLineBreak);
        index = screen.LineIndex(top + row);
    }
    const int length = screen.LineLength(index);
    // A short line is padded up to the column: length 5 and column 12 insert 7 spaces, leaving the
    // caret behind them.
    if (length < col) {
        screen.SetSel(index + length, index + length);
        screen.ScrollCaret();
        screen.ReplaceSel(kSpaces.substr(0, static_cast<std::size_t>(col - length)));
    } else {
        screen.SetSel(index + col, index + col);
        screen.ScrollCaret();
    }
}

// Drops lines from the top in blocks until the text fits, moving the selection back by what was
// removed. With a cut of 1000, a caret at 25990 goes to 24990; one inside the removed part goes to
// 0.
void ScreenEmulation::Trim() {
    EditControl& screen = m_editScreen;
    while (screen.Length() > kTextLimit) {
        int start = 0;
        int end = 0;
        screen.GetSel(start, end);
        const int cut = screen.LineIndex(kLinesTrimmed);  // -1 with fewer lines: all goes
        screen.SetSel(0, cut);
        screen.ScrollCaret();
        screen.ReplaceSel({});
        screen.SetSel(std::max(0, start - cut), std::max(0, end - cut));
        screen.ScrollCaret();
    }
}

// Checks the limit before writing, so the text can exceed it by the latest run until the next
// call. An empty run is a request to trim only.
void ScreenEmulation::WriteRun(std::string_view run) {
    if (m_editScreen.Length() > kTextLimit) {
        Trim();
    }
    if (run.empty()) {
        return;
    }
    EditControl& screen = m_editScreen;
    const int p = screen.SelStart();
    const int lineStart = screen.LineIndex(-1);
    const int lineLength = screen.LineLength(lineStart);
    const int r = static_cast<int>(run.size());
    // Overwrite what follows the caret, never the line break; a longer run lengthens the line.
    screen.SetSel(p, std::min(p + r, lineStart + lineLength));
    screen.ScrollCaret();
    screen.ReplaceSel(run);
    ApplyColumnRule(lineStart);
}

void ScreenEmulation::ApplyColumnRule(int lineStart) {
    if (m_longLines == LongLines::Keep) {
        return;
    }
    EditControl& screen = m_editScreen;
    const int m = screen.LineLength(lineStart);
    if (m <= kColumns) {
        return;
    }
    const int cut = lineStart + kColumns;
    if (m_longLines == LongLines::Truncate) {
        // The caret ends up at column 80, so more text on this line is cut too until something
        // moves the caret.
        screen.SetSel(cut, lineStart + m);
        screen.ScrollCaret();
        screen.Clear();
        return;
    }
    // The caret stays after the character it followed: past the break it moves with it.
    const int caret = screen.SelStart();
    // Breaks once only: a line of 200 becomes 80 and 120, and a caret at its end moves on by the 2
    // characters of the break. A caret exactly at the cut stays on the first line.
    screen.SetSel(cut, cut);
    screen.ScrollCaret();
    screen.ReplaceSel(kLineBreak);
    const int kept = caret > cut ? caret + static_cast<int>(kLineBreak.size()) : caret;
    screen.SetSel(kept, kept);
    screen.ScrollCaret();
}

// Uses the control's current selection rather than the kept one, and applies neither the trim nor
// the column rule.
void ScreenEmulation::InsertText(std::string_view text) {
    m_editScreen.ReplaceSel(text);
    m_editScreen.GetSel(m_nSelStart, m_nSelEnd);
}

void ScreenEmulation::ClearScreen() {
    m_editScreen.SetWindowText({});
    if (m_hooks != nullptr) {
        m_hooks->FocusScreen();
    }
    // The kept selection must be reset with the text, or the next ShowReceived would restore
    // indexes from the old contents.
    m_nEscState = EscState::Normal;
    m_nSelStart = 0;
    m_nSelEnd = 0;
}

}  // namespace wexley
