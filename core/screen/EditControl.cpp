/*
 * Keeps a byte text together with an index of where its lines start, and a selection, caret and
 * scroll position that refer to both. Text edits go through Replace, which changes the bytes,
 * repairs the index and returns the caret's new line; callers then set the selection themselves.
 * Line look-ups share a remembered line that must stay a valid position in the index. Edits, caret
 * moves and scrolling also add to one change record, which a view collects with TakeChanges.
 */
#include "EditControl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wexley {

namespace {

// A CR that is the last byte is no break yet; it becomes one when an LF is appended.
bool IsBreakAt(std::string_view text, std::size_t k) {
    return k + 1 < text.size() && text[k] == '\r' && text[k + 1] == '\n';
}

constexpr std::size_t kCompactAt = 1 << 16;

// Index of the first CR in text[from, to), or `to`. Eight bytes a step: inserted text is
// mostly short runs without any CR, where calling memchr would cost more than the scan.
std::size_t FindCr(std::string_view text, std::size_t from, std::size_t to) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const char* data = text.data();
    while (to - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data + from, sizeof word);
        // The XOR turns each CR byte into zero, and the test below is nonzero exactly when the
        // word holds a zero byte. It only says that a CR is among the eight; the byte loop finds
        // which, so byte order does not matter.
        const std::uint64_t x = word ^ (kOnes * '\r');
        if (((x - kOnes) & ~x & kHighs) != 0) {
            break;
        }
        from += 8;
    }
    while (from < to && data[from] != '\r') {
        ++from;
    }
    return from;
}

}  // namespace

EditControl::EditControl() = default;

void EditControl::Clear() {
    // The selection start does not move when the text after it goes, so it serves as the caret
    // index afterwards.
    const int from = m_selStart;
    if (m_selEnd > from) {
        m_caretLine = Replace(from, m_selEnd, {});
    } else {
        m_caretLine = LineOf(from);
    }
    m_selStart = m_selEnd = m_caret = from;
    m_changes.caretMoved = true;
    BringCaretIntoView();
}

void EditControl::MoveCaret(CaretMove move) {
    const int line = LineOf(m_caret);
    const int column = m_caret - m_lineStarts[line];
    const int lineLength = LineEnd(line) - m_lineStarts[line];
    // The caret's column on another line, or that line's end when it is shorter.
    const auto onLine = [&](int target) {
        target = std::clamp(target, 0, GetLineCount() - 1);
        return m_lineStarts[target] + std::min(column, LineEnd(target) - m_lineStarts[target]);
    };
    const int page = std::max(1, m_visibleRows - 1);
    int index = m_caret;
    switch (move) {
        case CaretMove::Left:
            // At column 0 the two bytes before the caret are CR and LF, so both are stepped over:
            // in "ab", CR, LF, "cd" the caret goes from 4 to 2.
            index = std::max(0, m_caret - (column == 0 && m_caret > 0 ? 2 : 1));
            break;
        case CaretMove::Right:
            // On the last line there is no break to cross, but SetSel brings an index past the
            // text back to its end.
            index = m_caret + (column == lineLength ? 2 : 1);
            break;
        case CaretMove::Up:
            index = onLine(line - 1);
            break;
        case CaretMove::Down:
            index = onLine(line + 1);
            break;
        case CaretMove::PageUp:
            index = onLine(line - page);
            break;
        case CaretMove::PageDown:
            index = onLine(line + page);
            break;
        case CaretMove::Home:
            index = m_lineStarts[line];
            break;
        case CaretMove::End:
            index = m_lineStarts[line] + lineLength;
            break;
    }
    // SetSel never scrolls, so the view has to follow in a separate step.
    SetSel(index, index);
    BringCaretIntoView();
}

void EditControl::DeleteForward() {
    if (m_selStart == m_selEnd) {
        // The end of the last line counts as a break here too; SetSel then clamps the end to the
        // text, the selection stays empty and Clear deletes nothing.
        const bool atBreak = m_caret == LineEnd(LineOf(m_caret));
        SetSel(m_selStart, m_selStart + (atBreak ? 2 : 1));
    }
    Clear();
}

void EditControl::SetFirstVisible(int line) {
    if (line != m_firstVisible) {
        m_firstVisible = line;
        m_changes.scrolled = true;
    }
}

void EditControl::ClampFirstVisible() {
    if (m_firstVisible > GetLineCount() - 1) {
        SetFirstVisible(GetLineCount() - 1);
    }
}

int EditControl::SelectionLineLength() const {
    if (m_selStart == m_selEnd) {
        return LineEnd(m_caretLine) - m_lineStarts[m_caretLine];
    }
    const int first = LineOf(m_selStart);
    const int last = LineOf(m_selEnd);
    // Counts what lies before the selection on its first line and after it on its last. With
    // "abc", CR, LF, "def" and 1 to 6 selected, that is 1 + 2 = 3.
    return (m_selStart - m_lineStarts[first]) + (LineEnd(last) - m_selEnd);
}

int EditControl::LineFromChar(int index) const {
    if (index < 0) {
        return m_selStart == m_caret ? m_caretLine : LineOf(m_selStart);
    }
    return LineOf(index);
}

int EditControl::SearchLine(int index) const {
    index = std::clamp(index, 0, Length());
    const int count = GetLineCount();
    const int next = m_lineHint + 1;
    // Trying the line after the remembered one lets a walk down the text go on without a binary
    // search.
    if (next < count && m_lineStarts[next] <= index &&
        (next + 1 == count || index < m_lineStarts[next + 1])) {
        m_lineHint = next;
        return next;
    }
    // Finds the first start beyond the index; the line is the one before it. There is one, since
    // the first start stays 0 and the index is not negative.
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    m_lineHint = static_cast<int>(it - m_lineStarts.begin()) - 1;
    return m_lineHint;
}

int EditControl::GetLine(int line, char* buffer, int max) const {
    const std::string_view text = Line(line);
    const int count = std::min(static_cast<int>(text.size()), std::max(max, 0));
    if (count > 0) {
        std::memcpy(buffer, text.data(), static_cast<std::size_t>(count));
    }
    return count;
}

std::string_view EditControl::Line(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        return {};
    }
    const int start = m_lineStarts[line];
    return Text().substr(static_cast<std::size_t>(start),
                         static_cast<std::size_t>(LineEnd(line) - start));
}

EditCharPos EditControl::CharFromPos(int row, int col) const {
    const long wanted = static_cast<long>(m_firstVisible) + row;
    const int line =
        static_cast<int>(std::clamp(wanted, 0L, static_cast<long>(GetLineCount() - 1)));
    const int start = m_lineStarts[line];
    return {start + std::clamp(col, 0, LineEnd(line) - start), line};
}

EditRowCol EditControl::PosFromChar(int index) const {
    index = std::clamp(index, 0, Length());
    const int line = LineOf(index);
    return {line - m_firstVisible, index - m_lineStarts[line]};
}

void EditControl::SetWindowText(std::string_view text) {
    Replace(0, Length(), text);
    // Replace leaves the remembered line and its result at the end of the new text, while the
    // caret goes to the start, so both are set back.
    m_lineHint = 0;
    m_caretLine = 0;
    m_selStart = m_selEnd = m_caret = 0;
    m_changes.caretMoved = true;
    SetFirstVisible(0);
    MarkLines(0, EditChanges::kToEnd);
}

void EditControl::SetVisibleRows(int rows) {
    m_visibleRows = std::max(rows, 1);
}

void EditControl::ScrollTo(int line) {
    SetFirstVisible(std::clamp(line, 0, GetLineCount() - 1));
}

EditChanges EditControl::TakeChanges() {
    EditChanges changes = m_changes;
    m_changes = EditChanges{};
    return changes;
}

void EditControl::MarkLines(int first, int last) {
    if (m_changes.firstLine < 0 || first < m_changes.firstLine) {
        m_changes.firstLine = first;
    }
    m_changes.lastLine = std::max(m_changes.lastLine, last);
}

void EditControl::ReplaceBytes(int from, int to, std::string_view text) {
    if (from == 0 && text.empty() && to == Length()) {
        m_buffer.clear();
        m_head = 0;
    } else if (from == 0 && text.empty()) {
        m_head += static_cast<std::size_t>(to);
        // Compacting waits until the dropped part is at least as long as the text left, so the
        // erase moves no more bytes than were dropped since the last one.
        if (m_head >= kCompactAt && m_head >= m_buffer.size() - m_head) {
            m_buffer.erase(0, m_head);
            m_head = 0;
        }
    } else if (from == to && from == Length()) {
        m_buffer.append(text);
    } else {
        // Indexes count from the start of the text, so the dropped part has to be added to reach
        // the buffer.
        m_buffer.replace(m_head + static_cast<std::size_t>(from),
                         static_cast<std::size_t>(to - from), text);
    }
}

// Replaces text[from, to) and keeps the line-start index in step. Only line breaks that
// touch the replaced range can appear or vanish: those whose LF lies in [from, to] (the pair
// that straddles `from` included) are dropped, starts after the range are shifted, and the
// new text plus one byte either side is scanned for breaks. Returns the line of the index just
// after the new text.
int EditControl::Replace(int from, int to, std::string_view text) {
    const int inserted = static_cast<int>(text.size());
    const int delta = inserted - (to - from);
    // Must be looked up before the index and the bytes change, while the two still agree.
    const int firstLine = LineOf(from);

    // Starts after `from` begin at firstLine + 1; drop those up to to + 1.
    auto lo = m_lineStarts.begin() + firstLine + 1;
    auto hi = lo;
    // A line starts one past its LF, so an LF at `to` means a start at to + 1. Inserting at 3 in
    // "ab", CR, LF, "cd" splits the pair and drops the start at 4.
    while (hi != m_lineStarts.end() && *hi <= to + 1) {
        ++hi;
    }
    const bool removed = hi != lo;
    // Kept as a number because the erase below invalidates the iterators.
    const std::size_t at = static_cast<std::size_t>(firstLine + 1);
    m_lineStarts.erase(lo, hi);

    ReplaceBytes(from, to, text);

    if (delta != 0) {
        for (std::size_t j = at; j < m_lineStarts.size(); ++j) {
            m_lineStarts[j] += delta;
        }
    }

    // A CR at k makes a break when an LF follows; k from the byte before the insertion up to
    // the last inserted byte (whose LF would be the first byte after it).
    const std::string_view all = Text();
    // The byte before may be a CR waiting for its LF: appending LF to "ab", CR scans from 2 and
    // finds a line start at 4.
    const std::size_t scanFrom = from > 0 ? static_cast<std::size_t>(from - 1) : 0;
    const std::size_t scanTo = static_cast<std::size_t>(from + inserted);  // exclusive
    const int caretIndex = from + inserted;
    // Starts are collected and inserted in batches, so the later part of the index moves once for
    // up to 64 breaks, not once for each.
    int found[64];
    int nFound = 0;
    int added = 0;
    int beforeCaret = 0;
    std::size_t insertAt = at;
    std::size_t k = scanFrom;
    while (k < scanTo) {
        k = FindCr(all, k, scanTo);
        if (k == scanTo) {
            break;
        }
        if (IsBreakAt(all, k)) {
            const int start = static_cast<int>(k + 2);
            // A break made by the last new byte and an old LF after it starts beyond the caret, so
            // it does not count towards the caret's line.
            beforeCaret += start <= caretIndex ? 1 : 0;
            found[nFound++] = start;
            if (nFound == static_cast<int>(std::size(found))) {
                m_lineStarts.insert(m_lineStarts.begin() + static_cast<long>(insertAt), found,
                                    found + nFound);
                // Moving the insertion point past the batch keeps the index ascending.
                insertAt += static_cast<std::size_t>(nFound);
                added += nFound;
                nFound = 0;
            }
        }
        ++k;
    }
    if (nFound == 1 && insertAt == m_lineStarts.size()) {
        m_lineStarts.push_back(found[0]);  // a new last line: the usual case
        ++added;
    } else if (nFound > 0) {
        m_lineStarts.insert(m_lineStarts.begin() + static_cast<long>(insertAt), found,
                            found + nFound);
        added += nFound;
    }

    // Without a break gained or lost the other lines keep their rows, so one line is enough to
    // repaint.
    MarkLines(firstLine, removed || added > 0 ? EditChanges::kToEnd : firstLine);
    // The next look-up is almost always the caret's line, just after the new text.
    m_lineHint = firstLine + beforeCaret;
    // Needs the finished index, since removed breaks can leave the first visible line past the
    // last one.
    ClampFirstVisible();
    return m_lineHint;
}

bool EditControl::CheckInvariants(std::string* why) const {
    auto fail = [why](const char* what) {
        if (why != nullptr) {
            *why = what;
        }
        return false;
    };
    // Rebuilds the index from the whole text, so the cost grows with its length. The first 0 is
    // there because even an empty text has one line.
    std::vector<int> expected{0};
    const std::string_view text = Text();
    for (std::size_t k = 0; k + 1 < text.size(); ++k) {
        if (IsBreakAt(text, k)) {
            expected.push_back(static_cast<int>(k + 2));
        }
    }
    if (expected != m_lineStarts) {
        return fail("line index does not match the text");
    }
    if (m_selStart < 0 || m_selStart > m_selEnd || m_selEnd > Length()) {
        return fail("selection outside the text");
    }
    if (m_caret != m_selStart && m_caret != m_selEnd) {
        return fail("caret not at an end of the selection");
    }
    // The range tests come first because the later ones use m_caretLine to read the index.
    if (m_caretLine < 0 || m_caretLine >= GetLineCount() || m_lineStarts[m_caretLine] > m_caret ||
        (m_caretLine + 1 < GetLineCount() && m_lineStarts[m_caretLine + 1] <= m_caret)) {
        return fail("cached caret line is wrong");
    }
    if (m_firstVisible < 0 || m_firstVisible >= GetLineCount()) {
        return fail("first visible line outside the lines");
    }
    return true;
}

}  // namespace wexley
