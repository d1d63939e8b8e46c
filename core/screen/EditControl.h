// A model of a multi-line edit control: the terminal screen's text, selection and scroll
// position, with the semantics the screen emulation relies on.
//
// Text is bytes; a line break is the pair CR LF, and indexes count CR and LF as one character
// each. A lone CR or LF (never produced by the emulation) is kept as an ordinary byte. The
// caret never rests between the CR and the LF of a line break: such an index moves to just
// before the CR, the end of the line.
//
// The model keeps an index of line starts, so line lookups are a binary search and appending
// text costs only the bytes appended.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wexley {

// What changed since the last TakeChanges(), so that a view repaints only that.
struct EditChanges {
    static constexpr int kToEnd = INT_MAX;

    int firstLine = -1;       // first line whose text changed; -1 when no text changed
    int lastLine = -1;        // last such line, or kToEnd when lines were added or removed
    bool scrolled = false;    // the first visible line moved
    bool caretMoved = false;  // the selection or caret moved

    bool TextChanged() const { return firstLine >= 0; }
    bool Any() const { return TextChanged() || scrolled || caretMoved; }
};

// Result of CharFromPos: the character nearest a screen cell and its line.
struct EditCharPos {
    int index;
    int line;
};

// Result of PosFromChar: a character's screen row (relative to the first visible line; may be
// negative or beyond the visible rows) and column.
struct EditRowCol {
    int row;
    int col;
};

class EditControl {
public:
    static constexpr int kDefaultVisibleRows = 25;

    EditControl();

    // Selection start and end, start <= end.
    void GetSel(int& start, int& end) const {
        start = m_selStart;
        end = m_selEnd;
    }
    int SelStart() const { return m_selStart; }
    int SelEnd() const { return m_selEnd; }
    // Where the caret is: the end given to the last SetSel, or the end of a replacement.
    int Caret() const { return m_caret; }

    // Selects start..end; the caret goes to `end`. A negative start leaves the caret where it
    // is with nothing selected; a negative end, or an index past the text, means the end of
    // the text. Never scrolls.
    void SetSel(int start, int end) {
        if (start >= 0) {
            end = Snap(end);
            start = start == end ? end : Snap(start);
            m_caret = end;
            m_caretLine = LineOf(end);
            m_selStart = start < end ? start : end;
            m_selEnd = start < end ? end : start;
        } else {
            m_selStart = m_selEnd = m_caret;
        }
        m_changes.caretMoved = true;
    }

    // Replaces the selection by `text` (inserts at the caret when nothing is selected); the
    // caret ends just after the inserted text, and its line is brought into view.
    void ReplaceSel(std::string_view text) {
        const int from = m_selStart;
        m_caretLine = Replace(from, m_selEnd, text);
        m_selStart = m_selEnd = m_caret = Snap(from + static_cast<int>(text.size()));
        m_changes.caretMoved = true;
        BringCaretIntoView();
    }

    // Deletes the selection; the caret ends where it began, and its line is brought into view.
    void Clear();

    // The caret keys of a view.
    enum class CaretMove { Left, Right, Up, Down, PageUp, PageDown, Home, End };

    // Moves the caret as its key does, leaving nothing selected, and brings its line into
    // view. Left and Right step over a line break whole; Up, Down and the page moves (the
    // visible rows less one) keep the column, or stop at the end of a shorter line.
    void MoveCaret(CaretMove move);

    // The Delete key: deletes the selection, or with none the character after the caret; at
    // a line's end that is the whole line break, which joins the next line.
    void DeleteForward();

    // Scrolls only as far as needed to show the caret's line within the visible rows.
    void ScrollCaret() { BringCaretIntoView(); }

    // First character of `line`; -1 when the line does not exist. -1 means the caret's line.
    int LineIndex(int line) const {
        if (line == -1) {
            return m_lineStarts[m_caretLine];
        }
        if (line < 0 || line >= GetLineCount()) {
            return -1;
        }
        return m_lineStarts[line];
    }

    // Length without the line break of the line holding character `index`. -1 gives the
    // caret line's length when nothing is selected, otherwise the number of unselected
    // characters on the lines the selection touches.
    int LineLength(int index) const {
        if (index < 0) {
            return SelectionLineLength();
        }
        const int line = LineOf(index);
        return LineEnd(line) - m_lineStarts[line];
    }

    // Line holding character `index`; -1 means the line where the selection starts. An index
    // past the text gives the last line.
    int LineFromChar(int index) const;

    // Number of lines; an empty text has one.
    int GetLineCount() const { return static_cast<int>(m_lineStarts.size()); }

    int GetFirstVisibleLine() const { return m_firstVisible; }

    // Copies at most `max` characters of `line` (no line break, no terminator); returns the
    // count copied, 0 when the line does not exist.
    int GetLine(int line, char* buffer, int max) const;

    // The text of `line` without its line break; empty when the line does not exist.
    std::string_view Line(int line) const;

    // The character at a screen cell (row from the first visible line, column from the start
    // of the line), clamped to the text: a cell past a line's end gives the line's end.
    EditCharPos CharFromPos(int row, int col) const;

    // The screen cell of character `index` (clamped to the text).
    EditRowCol PosFromChar(int index) const;

    // Replaces the whole text; selection and first visible line go back to 0.
    void SetWindowText(std::string_view text);

    std::string_view Text() const { return std::string_view(m_buffer).substr(m_head); }
    int Length() const { return static_cast<int>(m_buffer.size() - m_head); }

    // How many rows the view shows (at least 1).
    void SetVisibleRows(int rows);
    int VisibleRows() const { return m_visibleRows; }

    // The operator's scrolling: makes `line` the first visible line, clamped to the lines.
    void ScrollTo(int line);

    // Returns what changed since the last call and forgets it.
    EditChanges TakeChanges();

    // Checks the internal consistency of the model; on failure describes it in `why`.
    bool CheckInvariants(std::string* why = nullptr) const;

private:
    int Replace(int from, int to, std::string_view text);
    void ReplaceBytes(int from, int to, std::string_view text);
    char At(int index) const { return m_buffer[m_head + static_cast<std::size_t>(index)]; }
    int LineOf(int index) const {
        // Most look-ups are for the line looked at last: check it before searching.
        const int h = m_lineHint;
        if (index >= m_lineStarts[h] && (h + 1 == GetLineCount() || index < m_lineStarts[h + 1]) &&
            index <= Length()) {
            return h;
        }
        return SearchLine(index);
    }
    int SearchLine(int index) const;
    int LineEnd(int line) const {
        return line + 1 < GetLineCount() ? m_lineStarts[line + 1] - 2 : Length();
    }
    int SelectionLineLength() const;
    // Clamps an index to the text and moves it off the middle of a line break.
    int Snap(int index) const {
        const int length = Length();
        if (index < 0 || index > length) {
            return length;
        }
        if (index > 0 && index < length && At(index - 1) == '\r' && At(index) == '\n') {
            return index - 1;
        }
        return index;
    }
    void BringCaretIntoView() {
        const int line = m_caretLine;
        if (line < m_firstVisible) {
            SetFirstVisible(line);
        } else if (line >= m_firstVisible + m_visibleRows) {
            SetFirstVisible(line - m_visibleRows + 1);
        }
    }
    void ClampFirstVisible();
    void SetFirstVisible(int line);
    void MarkLines(int first, int last);

    // The text is m_buffer from m_head on: dropping the oldest lines only moves m_head, and
    // the buffer is compacted once the dropped part outgrows the text.
    std::string m_buffer;
    std::size_t m_head = 0;
    std::vector<int> m_lineStarts{0};  // first index of every line, ascending
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_caret = 0;
    int m_caretLine = 0;  // line of m_caret, kept so caret queries need no search
    int m_firstVisible = 0;
    int m_visibleRows = kDefaultVisibleRows;
    mutable int m_lineHint = 0;  // last line found by LineOf, tried first
    EditChanges m_changes;
};

}  // namespace wexley
