/*
 * Turns fields typed for the cards into messages, and turns such messages back into words for
 * display. ComposeShowCommand takes its letter from ShowCommandLetter, checks the fields and joins
 * the parts without separators. DescribeMessage goes the other way: it cuts a message into fields,
 * composes it again and compares, so the composing functions alone define the format.
 * kCommandButtons links each caption to a command and scope for both directions.
 */
#include "CardMessages.h"

#include <algorithm>

#include "EnumText.h"
#include "Hex.h"

namespace wexley {

constexpr EnumText<CardCheck> kCardCheckTexts[] = {
    {CardCheck::Ok, ""},
    {CardCheck::BadAddress, "Invalid card address"},
    {CardCheck::BadShowNumber, "Invalid show number"},
    {CardCheck::BadModifier,
     "Invalid command modifier.\nMust be one of: 0 1 2  A B C D E F G H\nOr nothing "
     "at all."},
    {CardCheck::NoSuchCommand, "The cards have no such command."},
};

// The empty fallback replaces TextOf's "?", so a value without a table entry shows no text.
const char* CardCheckText(CardCheck check) {
    return TextOf(kCardCheckTexts, check, "");
}

bool IsTwoHexDigits(std::string_view text) {
    return text.size() == 2 && IsHexDigit(static_cast<std::uint8_t>(text[0])) &&
           IsHexDigit(static_cast<std::uint8_t>(text[1]));
}

// The size test comes before text[0], which an empty text does not have. Case counts: "A" passes,
// "a" does not.
bool IsModifier(std::string_view text) {
    return text.empty() || (text.size() == 1 && std::string_view("012ABCDEFGH").find(text[0]) !=
                                                    std::string_view::npos);
}

std::string StatusMessage(std::string_view address) {
    return "i" + std::string(address);
}

std::string ConfigureMessage(std::string_view address) {
    return "m" + std::string(kConfigGuard) + std::string(address);
}

// PAUSE, RESUME and ECHO ON exist for one card only, ECHO OFF for all cards only; the missing
// scope gives 0, which callers must test before using the letter.
char ShowCommandLetter(ShowCommand command, bool allCards) {
    switch (command) {
        case ShowCommand::Play:
            return allCards ? 'u' : 't';
        case ShowCommand::Stop:
            return allCards ? 'y' : 'x';
        case ShowCommand::StopAtEnd:
            return allCards ? '&' : '%';
        case ShowCommand::Loop:
            return allCards ? '"' : '!';
        case ShowCommand::Pause:
            return allCards ? 0 : '<';
        case ShowCommand::Resume:
            return allCards ? 0 : '>';
        case ShowCommand::SelectShow:
            return allCards ? '*' : ')';
        case ShowCommand::EchoOn:
            return allCards ? 0 : 'a';
        case ShowCommand::EchoOff:
            return allCards ? 'b' : 0;
    }
    return 0;
}

CardCheck ComposeShowCommand(ShowCommand command, bool allCards, const ShowCommandFields& fields,
                             std::string& message) {
    // Cleared before any check, so each failing return leaves it empty. `message` must therefore
    // not be one of the strings in `fields`.
    message.clear();
    const char letter = ShowCommandLetter(command, allCards);
    if (letter == 0) {
        return CardCheck::NoSuchCommand;
    }
    // Goes out as the bare letter: no field is checked, so a bad modifier left in the dialog does
    // not stop it.
    if (command == ShowCommand::EchoOff) {
        message = "b";
        return CardCheck::Ok;
    }
    if (!allCards && !IsTwoHexDigits(fields.address)) {
        return CardCheck::BadAddress;
    }
    if (command == ShowCommand::SelectShow && !IsTwoHexDigits(fields.showNumber)) {
        return CardCheck::BadShowNumber;
    }
    // ECHO ON ignores the modifier field altogether, neither checking nor sending it.
    const bool takesModifier = command != ShowCommand::EchoOn;
    if (takesModifier && !IsModifier(fields.modifier)) {
        return CardCheck::BadModifier;
    }
    // SELECT SHOW with address 1A, show 05 and modifier B gives ")1A05B" for one card and "*05B"
    // for all cards.
    message += letter;
    if (!allCards) {
        message += fields.address;
    }
    if (command == ShowCommand::SelectShow) {
        message += fields.showNumber;
    }
    if (takesModifier) {
        message += fields.modifier;
    }
    return CardCheck::Ok;
}

// Holds every pair of command and scope that has a letter, once each. DescribeMessage tries only
// these rows, so a command without a row here would not be described.
const CommandButton kCommandButtons[14] = {
    {"PLAY", ShowCommand::Play, true},
    {"STOP", ShowCommand::Stop, true},
    {"STOP AT END", ShowCommand::StopAtEnd, true},
    {"SELECT SHOW", ShowCommand::SelectShow, true},
    {"LOOP", ShowCommand::Loop, true},
    {"ECHO OFF", ShowCommand::EchoOff, true},
    {"PAUSE", ShowCommand::Pause, false},
    {"RESUME", ShowCommand::Resume, false},
    {"PLAY", ShowCommand::Play, false},
    {"STOP", ShowCommand::Stop, false},
    {"STOP AT END", ShowCommand::StopAtEnd, false},
    {"SELECT SHOW", ShowCommand::SelectShow, false},
    {"LOOP", ShowCommand::Loop, false},
    {"ECHO ON", ShowCommand::EchoOn, false},
};

const char* ShowCommandCaption(ShowCommand command, bool allCards) {
    for (const CommandButton& button : kCommandButtons) {
        if (button.command == command && button.allCards == allCards) {
            return button.caption;
        }
    }
    return "";
}

namespace {

// `message` read back as show command `button`: the fields are where ComposeShowCommand puts
// them, and composing them again must give the same message.
std::string DescribeShowCommand(const CommandButton& button, std::string_view message) {
    const char letter = ShowCommandLetter(button.command, button.allCards);
    if (letter == 0 || message.empty() || message[0] != letter) {
        return "";
    }
    ShowCommandFields fields;
    std::string_view rest = message.substr(1);
    // Takes at most what is left, so a message cut short yields a short field, which the composing
    // check then refuses.
    const auto take = [&rest](std::size_t count) {
        const std::string_view part = rest.substr(0, std::min(count, rest.size()));
        rest.remove_prefix(part.size());
        return std::string(part);
    };
    if (!button.allCards && button.command != ShowCommand::EchoOff) {
        fields.address = take(2);
    }
    if (button.command == ShowCommand::SelectShow) {
        fields.showNumber = take(2);
    }
    // Surplus characters land here too. They make the modifier too long or, for the echo commands,
    // which do not check it, make the composed text differ from `message`.
    fields.modifier = std::string(rest);
    std::string composed;
    if (ComposeShowCommand(button.command, button.allCards, fields, composed) != CardCheck::Ok ||
        composed != message) {
        return "";
    }
    // ")1A05B" ends up as "SELECT SHOW 05 to card 1A (modifier B)".
    std::string text = button.caption;
    if (!fields.showNumber.empty()) {
        text += " " + fields.showNumber;
    }
    text += button.allCards ? " to all cards" : " to card " + fields.address;
    if (!fields.modifier.empty()) {
        text += " (modifier " + fields.modifier + ")";
    }
    return text;
}

}  // namespace

std::string DescribeMessage(std::string_view message) {
    // Shares its "x" with one-card STOP, but cannot be mistaken for it: "n" is no two-digit
    // address.
    if (message == kConfigDone) {
        return "configuration done";
    }
    // The size is tested first because substr(1) throws on an empty message.
    if (message.size() == 3 && message == StatusMessage(message.substr(1)) &&
        IsTwoHexDigits(message.substr(1))) {
        return "status request to card " + std::string(message.substr(1));
    }
    // Offset of the address: "m" and the four guard characters make 5, so a configure message is 7
    // characters long.
    const std::size_t guarded = 1 + kConfigGuard.size();
    if (message.size() == guarded + 2 && IsTwoHexDigits(message.substr(guarded)) &&
        message == ConfigureMessage(message.substr(guarded))) {
        return "configure card " + std::string(message.substr(guarded));
    }
    for (const CommandButton& button : kCommandButtons) {
        std::string text = DescribeShowCommand(button, message);
        if (!text.empty()) {
            return text;
        }
    }
    return "";
}

}  // namespace wexley
