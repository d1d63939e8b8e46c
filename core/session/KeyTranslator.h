// Which keys of a terminal window belong to the card, and the bytes they send. The window
// describes each key event in these terms; no toolkit type reaches the session.
#pragma once

#include <string>

namespace wexley {

// The keys that are decided on by name; every other key counts by the text it types.
enum class KeyCode { Other, Letter, Space, Tab, Backtab, Escape, Delete };

struct KeyFacts {
    KeyCode code = KeyCode::Other;
    char letter = 0;        // 'A'..'Z' for KeyCode::Letter
    std::u16string text;    // what the key types, as the keyboard layout gives it
    bool pressed = true;    // false for a release
    bool onScreen = false;  // the screen has the focus (not a field or a button)
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    bool keypad = false;  // a keypad key, or any other modifier the window reports
};

struct KeyBytes {
    enum class Kind {
        NotForCard,  // the window's own: fields, buttons, mnemonics, caret keys
        Swallowed,   // the card's, but it sends nothing (a release, Ctrl with a digit)
        Typed,       // characters for the card, which the configure recogniser also sees
        Control,     // a control byte (Ctrl with a letter)
    };
    Kind kind = Kind::NotForCard;
    std::string bytes;
};

// Ctrl without Alt belongs to the card, so the window's shortcuts (Ctrl+W, Ctrl+F4) must
// not take it first. Except Ctrl+Shift+N, Ctrl+Shift+O and Ctrl+Shift+V: the main window's
// New, Open and Paste, which are never the card's (Ctrl+N, Ctrl+O and Ctrl+V send its bytes),
// and Ctrl+Tab, Ctrl+Shift+Tab: the next and previous window.
bool ClaimsShortcut(const KeyFacts& key);

KeyBytes TranslateKey(const KeyFacts& key);

}  // namespace wexley
