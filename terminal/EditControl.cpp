/*
 * Holds a text with CR LF line breaks beside a sorted index of line starts, plus a selection, a
 * caret and the first visible line. Edits go through Replace, which brings the index back in step
 * with the text but leaves selection and caret to its caller. Lookups between character, line and
 * screen cell work from the index and not from the text. What an edit, a caret move or a scroll
 * touched gathers in m_changes until TakeChanges hands it over and starts afresh.
 */
#include "terminal/EditControl.h"

#include <algorithm>
#include <cstring>

namespace wexley {

namespace {

// A CR or LF alone is ordinary text; the length test comes first, so a CR as the last byte never
// reads past the end.
bool IsBreakAt(std::string_view text, std::size_t k) {
    return k + 1 < text.size() && text[k] == '\r' && text[k + 1] == '\n';
}

}  // namespace

EditControl::EditControl() = default;

void EditControl::GetSel(int& start, int& end) const {
    start = m_selStart;
    end = m_selEnd;
}

int EditControl::Snap(int index) const {
    const int length = Length();
    // A negative index means the end of the text, as does one beyond it, so SetSel(0, -1) selects
    // everything.
    if (index < 0 || index > length) {
        index = length;
    }
    // An index between CR and LF would split the line break: use the end of the line.
    if (index > 0 && index < length && m_text[index - 1] == '\r' && m_text[index] == '\n') {
        --index;
    }
    return index;
}

void EditControl::SetSel(int start, int end) {
    const int oldStart = m_selStart;
    const int oldEnd = m_selEnd;
    const int oldCaret = m_caret;
    if (start < 0) {
        // A negative start drops the selection where the caret stands, and end is ignored.
        m_selStart = m_selEnd = m_caret;
    } else {
        start = Snap(start);
        end = Snap(end);
        // The caret goes to the end as passed, before the two are put in order: SetSel(5, 2)
        // selects 2 to 5 with the caret at 2.
        m_caret = end;
        m_selStart = std::min(start, end);
        m_selEnd = std::max(start, end);
    }
    if (m_selStart != oldStart || m_selEnd != oldEnd || m_caret != oldCaret) {
        m_changes.caretMoved = true;
    }
}

void EditControl::ReplaceSel(std::string_view text) {
    const int from = m_selStart;
    Replace(from, m_selEnd, text);
    // Snap matters when the new text ends in CR and the byte after it is LF: the two now form a
    // break, and the caret goes before it.
    m_selStart = m_selEnd = m_caret = Snap(from + static_cast<int>(text.size()));
    m_changes.caretMoved = true;
    BringCaretIntoView();
}

void EditControl::Clear() {
    const int from = m_selStart;
    if (m_selEnd > from) {
        Replace(from, m_selEnd, {});
    }
    m_selStart = m_selEnd = m_caret = from;
    m_changes.caretMoved = true;
    BringCaretIntoView();
}

void EditControl::ScrollCaret() { BringCaretIntoView(); }

void EditControl::BringCaretIntoView() {
    const int line = LineOf(m_caret);
    if (line < m_firstVisible) {
        SetFirstVisible(line);
    } else if (line >= m_firstVisible + m_visibleRows) {
        SetFirstVisible(line - m_visibleRows + 1);
    }
}

void EditControl::SetFirstVisible(int line) {
    if (line != m_firstVisible) {
        m_firstVisible = line;
        m_changes.scrolled = true;
    }
}

void EditControl::ClampFirstVisible() {
    // Needed after an edit that removes lines, which may leave the first visible line beyond the
    // last one.
    if (m_firstVisible > GetLineCount() - 1) {
        SetFirstVisible(GetLineCount() - 1);
    }
}

int EditControl::LineIndex(int line) const {
    // Here -1 asks for the caret's line, while other numbers outside the text give -1 back.
    if (line == -1) {
        return m_lineStarts[LineOf(m_caret)];
    }
    if (line < 0 || line >= GetLineCount()) {
        return -1;
    }
    return m_lineStarts[line];
}

int EditControl::LineEnd(int line) const {
    // The 2 leaves out the CR LF that ends each line but the last.
    return line + 1 < GetLineCount() ? m_lineStarts[line + 1] - 2 : Length();
}

int EditControl::LineLength(int index) const {
    if (index < 0) {
        if (m_selStart == m_selEnd) {
            const int line = LineOf(m_caret);
            return LineEnd(line) - m_lineStarts[line];
        }
        const int first = LineOf(m_selStart);
        const int last = LineOf(m_selEnd);
        // With a selection, a negative index counts what is unselected on the lines it touches: in
        // "abcdef" with 2 to 4 selected, 2 before and 2 after give 4.
        return (m_selStart - m_lineStarts[first]) + (LineEnd(last) - m_selEnd);
    }
    const int line = LineOf(index);
    return LineEnd(line) - m_lineStarts[line];
}

int EditControl::LineFromChar(int index) const {
    return LineOf(index < 0 ? m_selStart : index);
}

int EditControl::LineOf(int index) const {
    index = std::clamp(index, 0, Length());
    const int count = GetLineCount();
    // The hint may be older than the last edit, so it is used only while it is still a line
    // number.
    const int hint = m_lineHint < count ? m_lineHint : 0;
    // Output lands on or just after the last line looked at: try those before searching.
    for (int h = hint; h < hint + 2 && h < count; ++h) {
        if (m_lineStarts[h] <= index && (h + 1 == count || index < m_lineStarts[h + 1])) {
            m_lineHint = h;
            return h;
        }
    }
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    m_lineHint = static_cast<int>(it - m_lineStarts.begin()) - 1;
    return m_lineHint;
}

// Copies at most max bytes and adds no terminating zero, so the caller has to use the returned
// count.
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
    // The view points into m_text and is good only until the next edit.
    return std::string_view(m_text).substr(static_cast<std::size_t>(start),
                                           static_cast<std::size_t>(LineEnd(line) - start));
}

EditCharPos EditControl::CharFromPos(int row, int col) const {
    // The sum is made in long and clamped to the lines there are, so a row above or below the text
    // lands on the first or last line.
    const long wanted = static_cast<long>(m_firstVisible) + row;
    const int line = static_cast<int>(std::clamp(wanted, 0L, static_cast<long>(GetLineCount() - 1)));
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
    // Replace leaves the old selection as it was, and it could lie beyond the new text.
    m_selStart = m_selEnd = m_caret = 0;
    m_changes.caretMoved = true;
    SetFirstVisible(0);
    MarkLines(0, EditChanges::kToEnd);
}

void EditControl::SetVisibleRows(int rows) { m_visibleRows = std::max(rows, 1); }

void EditControl::ScrollTo(int line) { SetFirstVisible(std::clamp(line, 0, GetLineCount() - 1)); }

EditChanges EditControl::TakeChanges() {
    EditChanges changes = m_changes;
    m_changes = EditChanges{};
    return changes;
}

void EditControl::MarkLines(int first, int last) {
    // A negative firstLine means nothing is marked yet; otherwise the marked range grows to take
    // in both.
    if (m_changes.firstLine < 0 || first < m_changes.firstLine) {
        m_changes.firstLine = first;
    }
    m_changes.lastLine = std::max(m_changes.lastLine, last);
}

// Replaces text[from, to) and keeps the line-start index in step. Only line breaks that
// touch the replaced range can appear or vanish: those whose LF lies in [from, to] (the pair
// that straddles `from` included) are dropped, starts after the range are shifted, and the
// new text plus one byte either side is scanned for breaks.
void EditControl::Replace(int from, int to, std::string_view text) {
    const int inserted = static_cast<int>(text.size());
    const int delta = inserted - (to - from);
    const int oldLineCount = GetLineCount();
    // Has to be looked up before the index is changed below.
    const int firstLine = LineOf(from);

    // A line starts one past its LF, so an LF in [from, to] means a start in [from + 1, to + 1].
    // The start 0 is never in that range and stays.
    const auto lo = std::lower_bound(m_lineStarts.begin(), m_lineStarts.end(), from + 1);
    const auto hi = std::upper_bound(lo, m_lineStarts.end(), to + 1);
    const auto pos = m_lineStarts.erase(lo, hi);
    const std::size_t at = static_cast<std::size_t>(pos - m_lineStarts.begin());

    m_text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);

    if (delta != 0) {
        for (std::size_t j = at; j < m_lineStarts.size(); ++j) {
            m_lineStarts[j] += delta;
        }
    }

    // A CR at k makes a break when an LF follows; k from the byte before the insertion up to
    // the last inserted byte (whose LF would be the first byte after it).
    const std::size_t scanFrom = from > 0 ? static_cast<std::size_t>(from - 1) : 0;
    // A CR at this position lies behind the new text, and its break, if it has one, is already in
    // the shifted starts.
    const std::size_t scanTo = static_cast<std::size_t>(from + inserted);  // exclusive
    int found[64];
    int nFound = 0;
    std::size_t insertAt = at;
    const char* base = m_text.data();
    std::size_t k = scanFrom;
    while (k < scanTo) {
        const void* cr = std::memchr(base + k, '\r', scanTo - k);
        if (cr == nullptr) {
            break;
        }
        k = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        if (IsBreakAt(m_text, k)) {
            found[nFound++] = static_cast<int>(k + 2);
            // Breaks are put into the index 64 at a time, which spares moving its tail for each
            // one. They are found in rising order and insertAt moves past each batch, so the index
            // stays sorted.
            if (nFound == 64) {
                m_lineStarts.insert(m_lineStarts.begin() + static_cast<long>(insertAt), found,
                                    found + nFound);
                insertAt += static_cast<std::size_t>(nFound);
                nFound = 0;
            }
        }
        ++k;
    }
    if (nFound > 0) {
        m_lineStarts.insert(m_lineStarts.begin() + static_cast<long>(insertAt), found,
                            found + nFound);
    }

    // A changed line count moves the lines below up or down, so they count as changed too;
    // otherwise the change ends with the inserted text.
    if (GetLineCount() != oldLineCount) {
        MarkLines(firstLine, EditChanges::kToEnd);
    } else {
        MarkLines(firstLine, LineOf(from + inserted));
    }
    m_lineHint = std::min(m_lineHint, GetLineCount() - 1);
    ClampFirstVisible();
}

// Builds the line index anew from the whole text and compares, so its cost grows with the text.
// The first broken rule goes into why, which may be null.
bool EditControl::CheckInvariants(std::string* why) const {
    auto fail = [why](const char* what) {
        if (why != nullptr) {
            *why = what;
        }
        return false;
    };
    // Even an empty text has one line, starting at 0.
    std::vector<int> expected{0};
    for (std::size_t k = 0; k + 1 < m_text.size(); ++k) {
        if (IsBreakAt(m_text, k)) {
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
    if (m_firstVisible < 0 || m_firstVisible >= GetLineCount()) {
        return fail("first visible line outside the lines");
    }
    return true;
}

}  // namespace wexley
