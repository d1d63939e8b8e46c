// The messages the terminal composes for the cards: status, configure, configuration done,
// and the show-control commands, with the checks of the fields typed into them.
#pragma once

#include <string>
#include <string_view>

namespace wexley {

// Four printable characters a card wants between "m" and its address before it opens its
// configuration menu. The cards' firmware holds the same value.
inline constexpr std::string_view kConfigGuard = "Tq9#";

inline constexpr std::string_view kConfigDone = "xn";

// Which field check failed.
enum class CardCheck {
    Ok,
    BadAddress,
    BadShowNumber,
    BadModifier,
    NoSuchCommand,  // e.g. PAUSE for all cards: the cards have no such message
};

// The message box text of a failed check (empty for Ok).
const char* CardCheckText(CardCheck check);

// Exactly two hexadecimal digits (either case).
bool IsTwoHexDigits(std::string_view text);
// Empty, or one of "012ABCDEFGH" (case-sensitive).
bool IsModifier(std::string_view text);

// "i" and the address as typed. The address must pass IsTwoHexDigits.
std::string StatusMessage(std::string_view address);
// "m", the guard and the address as typed.
std::string ConfigureMessage(std::string_view address);

enum class ShowCommand { Play, Stop, StopAtEnd, Loop, Pause, Resume, SelectShow, EchoOn, EchoOff };

struct ShowCommandFields {
    std::string address;     // one-card commands
    std::string showNumber;  // SELECT SHOW
    std::string modifier;    // empty or one character
};

// The command letter, or 0 when the command does not exist in that scope.
char ShowCommandLetter(ShowCommand command, bool allCards);

// Checks the fields the command uses (address, show number, modifier, in that order) and
// composes the message into `message`. On a failed check `message` is left empty.
CardCheck ComposeShowCommand(ShowCommand command, bool allCards, const ShowCommandFields& fields,
                             std::string& message);

// The fourteen buttons of the card command dialog.
struct CommandButton {
    const char* caption;
    ShowCommand command;
    bool allCards;
};
extern const CommandButton kCommandButtons[14];

// The caption of the button for `command` in that scope; empty when there is none.
const char* ShowCommandCaption(ShowCommand command, bool allCards);

// What a message this terminal composes asks, for a monitor of the line: "status request to
// card 1A", "SELECT SHOW 05 to all cards (modifier B)"; empty for anything else.
std::string DescribeMessage(std::string_view message);

}  // namespace wexley
