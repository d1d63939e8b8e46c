/*
 * Checks how a key event is sorted into bytes for the card, a key that is swallowed, or one left
 * to the window. Facts() builds the event, TranslateKey gives the kind and the bytes, and
 * ClaimsShortcut tells whether the key must be kept from the window's shortcuts. The two answers
 * have to fit together: a key the window is to have is neither claimed nor translated.
 */
#include "KeyTranslator.h"

#include <gtest/gtest.h>

#include <string>

namespace wexley {
namespace {

using Kind = KeyBytes::Kind;

// Modifier letters: c Ctrl, a Alt, s Shift, m Meta, k keypad.
KeyFacts Facts(KeyCode code, char letter, std::u16string text, const std::string& mods,
               bool onScreen, bool pressed = true) {
    // An onScreen of false stands for a key pressed in an input field, where fewer keys go to the
    // card. The letter is the key's capital whatever Shift does, and is 0 for keys that are not
    // letters; the text holds what the key would type.
    KeyFacts facts;
    facts.code = code;
    facts.letter = letter;
    facts.text = std::move(text);
    facts.onScreen = onScreen;
    facts.pressed = pressed;
    facts.ctrl = mods.find('c') != std::string::npos;
    facts.alt = mods.find('a') != std::string::npos;
    facts.shift = mods.find('s') != std::string::npos;
    facts.meta = mods.find('m') != std::string::npos;
    facts.keypad = mods.find('k') != std::string::npos;
    return facts;
}

TEST(KeyTranslator, DecidesWhichKeysAreTheCardsAndWhatTheySend) {
    constexpr bool kScreen = true;
    constexpr bool kField = false;
    constexpr bool kReleased = false;
    const KeyCode letter = KeyCode::Letter;
    const KeyCode other = KeyCode::Other;
    struct Case {
        const char* name;
        KeyFacts key;
        Kind kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"Ctrl+C", Facts(letter, 'C', u"\x03", "c", kScreen), Kind::Control, "\x03"},
        {"Ctrl+C in a field", Facts(letter, 'C', u"\x03", "c", kField), Kind::Control, "\x03"},
        {"Ctrl+Shift+A", Facts(letter, 'A', u"\x01", "cs", kScreen), Kind::Control, "\x01"},
        {"Ctrl+Z", Facts(letter, 'Z', u"\x1a", "c", kScreen), Kind::Control, "\x1a"},
        {"Ctrl+C released", Facts(letter, 'C', u"\x03", "c", kScreen, kReleased), Kind::Swallowed,
         ""},
        {"Ctrl+1", Facts(other, 0, u"1", "c", kScreen), Kind::Swallowed, ""},
        {"Ctrl+Tab is the next window", Facts(KeyCode::Tab, 0, u"\t", "c", kField),
         Kind::NotForCard, ""},
        {"Ctrl+Shift+Tab the previous", Facts(KeyCode::Backtab, 0, u"\t", "cs", kScreen),
         Kind::NotForCard, ""},
        {"Ctrl+Alt+C is a character of the layout", Facts(letter, 'C', u"\u00a9", "ca", kScreen),
         Kind::NotForCard, ""},
        {"Space in a field", Facts(KeyCode::Space, 0, u" ", "", kField), Kind::Typed, " "},
        {"Space released", Facts(KeyCode::Space, 0, u" ", "", kField, kReleased), Kind::Swallowed,
         ""},
        {"Shift+Space on the screen", Facts(KeyCode::Space, 0, u" ", "s", kScreen), Kind::Typed,
         " "},
        {"Shift+Space in a field", Facts(KeyCode::Space, 0, u" ", "s", kField), Kind::NotForCard,
         ""},
        {"a", Facts(letter, 'A', u"a", "", kScreen), Kind::Typed, "a"},
        {"Shift+a", Facts(letter, 'A', u"A", "s", kScreen), Kind::Typed, "A"},
        {"a in a field", Facts(letter, 'A', u"a", "", kField), Kind::NotForCard, ""},
        {"a released", Facts(letter, 'A', u"a", "", kScreen, kReleased), Kind::NotForCard, ""},
        {"Alt+a", Facts(letter, 'A', u"a", "a", kScreen), Kind::NotForCard, ""},
        {"Meta+a", Facts(letter, 'A', u"a", "m", kScreen), Kind::NotForCard, ""},
        {"keypad 5", Facts(other, 0, u"5", "k", kScreen), Kind::Typed, "5"},
        {"Enter", Facts(other, 0, u"\r", "", kScreen), Kind::Typed, "\r"},
        {"Backspace", Facts(other, 0, u"\b", "", kScreen), Kind::Typed, "\b"},
        {"Tab moves", Facts(KeyCode::Tab, 0, u"\t", "", kScreen), Kind::NotForCard, ""},
        {"Backtab moves", Facts(KeyCode::Backtab, 0, u"\t", "s", kScreen), Kind::NotForCard, ""},
        {"Escape", Facts(KeyCode::Escape, 0, u"\x1b", "", kScreen), Kind::NotForCard, ""},
        {"Delete deletes", Facts(KeyCode::Delete, 0, u"\x7f", "", kScreen), Kind::NotForCard, ""},
        {"an arrow", Facts(other, 0, u"", "", kScreen), Kind::NotForCard, ""},
        {"e acute", Facts(other, 0, u"\u00e9", "", kScreen), Kind::Typed, "\xe9"},
        {"euro sign", Facts(other, 0, u"\u20ac", "", kScreen), Kind::Typed, "\x80"},
        {"no byte for it", Facts(other, 0, u"\u4e2d", "", kScreen), Kind::Typed, ""},
        {"a NUL", Facts(other, 0, std::u16string(1, u'\0'), "", kScreen), Kind::Typed,
         std::string(1, '\0')},
        {"composed text", Facts(other, 0, u"a\u4e2d\u00fc", "", kScreen), Kind::Typed, "a\xfc"},
    };
    for (const Case& c : cases) {
        const KeyBytes result = TranslateKey(c.key);
        // The kind and the bytes are compared separately because a Typed key can have no bytes,
        // which is a different result from NotForCard.
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.bytes, c.bytes) << c.name;
    }
}

TEST(KeyTranslator, CtrlWithoutAltIsKeptFromTheWindowsShortcuts) {
    // Shift and the keypad flag make no difference to the claim, but Alt cancels it, since
    // Ctrl+Alt may produce a character of the keyboard layout.
    const struct {
        const char* mods;
        bool claimed;
    } cases[] = {{"c", true}, {"cs", true}, {"ck", true}, {"ca", false},
                 {"", false}, {"a", false}, {"s", false}};
    for (const auto& c : cases) {
        const KeyFacts key = Facts(KeyCode::Letter, 'W', u"w", c.mods, true);
        EXPECT_EQ(ClaimsShortcut(key), c.claimed) << c.mods;
    }
}

// Ctrl+Shift+N, Ctrl+Shift+O and Ctrl+Shift+V are the main window's New, Open and Paste;
// Ctrl+N, Ctrl+O, Ctrl+V and every other Ctrl+Shift+letter stay the card's.
TEST(KeyTranslator, NewAndOpenWithShiftAreTheWindowsKeys) {
    // The release of Ctrl+Shift+N is NotForCard like its press, whereas the release of Ctrl+C is
    // swallowed: the window gets both halves of its own keys. Ctrl+Shift+M shows that Shift alone
    // does not hand a letter over.
    const struct {
        char letter;
        const char* mods;
        bool pressed;
        bool claimed;
        Kind kind;
        std::string bytes;
    } cases[] = {
        {'N', "cs", true, false, Kind::NotForCard, ""},
        {'O', "cs", true, false, Kind::NotForCard, ""},
        {'N', "cs", false, false, Kind::NotForCard, ""},
        {'N', "c", true, true, Kind::Control, "\x0e"},
        {'O', "c", true, true, Kind::Control, "\x0f"},
        {'V', "cs", true, false, Kind::NotForCard, ""},
        {'V', "c", true, true, Kind::Control, "\x16"},
        {'M', "cs", true, true, Kind::Control, "\x0d"},
    };
    for (const auto& c : cases) {
        // A control character is the capital's code less 0x40: 'N' is 0x4e and gives 0x0e, 'V' is
        // 0x56 and gives 0x16.
        const std::u16string text(1, static_cast<char16_t>(c.letter - 0x40));
        const KeyFacts key = Facts(KeyCode::Letter, c.letter, text, c.mods, true, c.pressed);
        const std::string name = std::string(1, c.letter) + " " + c.mods;
        EXPECT_EQ(ClaimsShortcut(key), c.claimed) << name;
        const KeyBytes result = TranslateKey(key);
        EXPECT_EQ(result.kind, c.kind) << name;
        EXPECT_EQ(result.bytes, c.bytes) << name;
    }
}

}  // namespace
}  // namespace wexley
