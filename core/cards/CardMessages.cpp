#include "CardMessages.h"

#include "Hex.h"

namespace wexley {

const char* CardCheckText(CardCheck check) {
    switch (check) {
        case CardCheck::Ok:
            return "";
        case CardCheck::BadAddress:
            return "Invalid card address";
        case CardCheck::BadShowNumber:
            return "Invalid show number";
        case CardCheck::BadModifier:
            return "Invalid command modifier.\nMust be one of: 0 1 2  A B C D E F G H\nOr nothing "
                   "at all.";
        case CardCheck::NoSuchCommand:
            return "The cards have no such command.";
    }
    return "";
}

bool IsTwoHexDigits(std::string_view text) {
    return text.size() == 2 && IsHexDigit(static_cast<std::uint8_t>(text[0])) &&
           IsHexDigit(static_cast<std::uint8_t>(text[1]));
}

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
    message.clear();
    const char letter = ShowCommandLetter(command, allCards);
    if (letter == 0) {
        return CardCheck::NoSuchCommand;
    }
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
    const bool takesModifier = command != ShowCommand::EchoOn;
    if (takesModifier && !IsModifier(fields.modifier)) {
        return CardCheck::BadModifier;
    }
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

}  // namespace wexley
