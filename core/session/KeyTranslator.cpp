#include "KeyTranslator.h"

#include "Cp1252.h"

namespace wexley {

namespace {

bool ControlOnly(const KeyFacts& key) {
    return key.ctrl && !key.alt;
}

bool NoModifiers(const KeyFacts& key) {
    return !key.ctrl && !key.alt && !key.shift && !key.meta && !key.keypad;
}

// The main window's New, Open and Paste. Shift sets them apart from the card's Ctrl+N,
// Ctrl+O and Ctrl+V, which the menu cannot have.
bool WindowKey(const KeyFacts& key) {
    // Ctrl+Tab and Ctrl+Shift+Tab go to the next and previous window; the cards have no byte
    // for them.
    if (key.ctrl && !key.alt && !key.meta &&
        (key.code == KeyCode::Tab || key.code == KeyCode::Backtab)) {
        return true;
    }
    return key.ctrl && key.shift && !key.alt && !key.meta && key.code == KeyCode::Letter &&
           (key.letter == 'N' || key.letter == 'O' || key.letter == 'V');
}

// These type a character too, but on the screen they move the caret or delete.
bool Navigation(KeyCode code) {
    return code == KeyCode::Tab || code == KeyCode::Backtab || code == KeyCode::Escape ||
           code == KeyCode::Delete;
}

}  // namespace

bool ClaimsShortcut(const KeyFacts& key) {
    return ControlOnly(key) && !WindowKey(key);
}

KeyBytes TranslateKey(const KeyFacts& key) {
    using Kind = KeyBytes::Kind;
    if (WindowKey(key)) {
        return {Kind::NotForCard, {}};
    }
    if (ControlOnly(key)) {
        // From whichever control has the focus; nothing else acts while Ctrl is held.
        if (key.pressed && key.code == KeyCode::Letter && key.letter >= 'A' && key.letter <= 'Z') {
            return {Kind::Control, std::string(1, static_cast<char>(key.letter - 0x40))};
        }
        return {Kind::Swallowed, {}};
    }
    if (key.code == KeyCode::Space && NoModifiers(key)) {
        // Space never presses a button or types an address.
        return key.pressed ? KeyBytes{Kind::Typed, " "} : KeyBytes{Kind::Swallowed, {}};
    }
    // Alt with a key is a mnemonic or an accelerator, never a character for the card.
    const bool plain = !key.alt && !key.meta;
    if (!key.onScreen || !key.pressed || !plain || key.text.empty() || Navigation(key.code)) {
        return {Kind::NotForCard, {}};
    }
    KeyBytes typed{Kind::Typed, {}};
    for (const char16_t ch : key.text) {
        const std::uint8_t byte = ByteForChar(ch);
        if (byte != 0 || ch == 0) {
            typed.bytes += static_cast<char>(byte);
        }
    }
    return typed;
}

}  // namespace wexley
