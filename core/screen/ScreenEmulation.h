// The terminal screen emulation: turns the bytes the cards send into text on the screen
// model. It understands CR, LF, TAB, BS, BEL, NUL and ESC E/H/I/J/K/Y (cursor addressing on
// an 80 x 25 screen counted from the first visible line); every other byte is shown as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "EditControl.h"

namespace wexley {

// What the emulation needs from the window around it.
class ScreenHooks {
public:
    virtual ~ScreenHooks() = default;
    // BEL: the simple beep.
    virtual void Beep() {}
    // ESC E and the Clear Screen command give the screen the keyboard focus.
    virtual void FocusScreen() {}
};

class ScreenEmulation {
public:
    enum class EscState {
        Normal,
        AfterEsc,
        ColumnExpected,
        RowExpected,
        AfterCr,
    };

    static constexpr int kTextLimit = 26000;
    static constexpr int kLinesTrimmed = 24;
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    static constexpr int kTabWidth = 8;
    static constexpr int kEscOffset = 32;

    ScreenEmulation(EditControl& screen, ScreenHooks* hooks = nullptr);

    // Interprets `count` received bytes; sequences may be split anywhere between calls.
    void ShowReceived(const std::uint8_t* data, std::uint32_t count);
    void ShowReceived(std::string_view bytes) {
        ShowReceived(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                     static_cast<std::uint32_t>(bytes.size()));
    }

    // Text the program writes itself, at the caret: not interpreted, not captured, and later
    // output goes on below it rather than over it.
    void InsertText(std::string_view text);

    // Empties the screen and forgets any sequence in progress.
    void ClearScreen();

    EscState State() const { return m_nEscState; }

    // Lines longer than 80 columns: broken in two (wrap), cut (truncate), or left as they are.
    // The two options exclude each other: turning one on turns the other off, turning the
    // one in force off leaves long lines as they are.
    enum class LongLines { Wrap, Truncate, Keep };
    bool Wrap80() const { return m_longLines == LongLines::Wrap; }
    void SetWrap80(bool on) { SetRule(LongLines::Wrap, on); }
    bool Truncate80() const { return m_longLines == LongLines::Truncate; }
    void SetTruncate80(bool on) { SetRule(LongLines::Truncate, on); }

    // Where received text goes next: the caret as the last chunk left it, or as inserted text
    // left it, so that later output goes on after that text.
    int SelStart() const { return m_nSelStart; }
    int SelEnd() const { return m_nSelEnd; }

private:
    void SetRule(LongLines rule, bool on) {
        if (on) {
            m_longLines = rule;
        } else if (m_longLines == rule) {
            m_longLines = LongLines::Keep;
        }
    }

    void WriteRun(std::string_view run);
    void Trim();
    void ApplyColumnRule(int lineStart);
    void ActNormal(std::uint8_t byte);
    void ActAfterEsc(std::uint8_t byte);
    void LineFeedAfterCr();
    void CursorAddress();
    void Tab();
    void Backspace();
    // Replaces the text from `from` to the end of the caret's line with a line break.
    void EraseToLineEnd(int from);

    EditControl& m_editScreen;
    EscState m_nEscState = EscState::Normal;
    int m_nEscRow = 0;
    int m_nEscCol = 0;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    LongLines m_longLines = LongLines::Wrap;
    ScreenHooks* m_hooks;
};

}  // namespace wexley
