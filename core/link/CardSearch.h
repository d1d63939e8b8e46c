// The card search: every address from 00 to FF asked for its status, at 9600 baud.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "AMiniTessel.h"

namespace wexley {

inline constexpr const char* kSearchingForCards = "Searching for Cards";
inline constexpr const char* kBadPortNumber = "Bad port number";
inline constexpr const char* kAvailableCards = "Available Cards:\r\n\r\n";
// The sentences that close the card list (on the screen each stands on a line of its own).
inline constexpr const char* kAllCardsLocated = "All Cards located.";
inline constexpr const char* kSearchCanceled = "Operation Canceled.";
inline constexpr const char* kSearchBusBusy =
    "Search stopped: the bus is busy (a card keeps sending).";
inline constexpr const char* kSearchDeviceGone =
    "Search interrupted: the serial device has gone away.";

// The line of the card list for one address that answered: "1A Present\r\n".
std::string PresentLine(int address);

// Finds the end of a status reply: at least one ordinary byte followed by CR LF or LF CR.
class LineEndDetector {
public:
    enum class State { Start, Text, CrSeen, LfSeen };
    // Feeds one byte; true once a complete line has been seen.
    bool Feed(std::uint8_t byte);
    State state() const { return m_state; }

private:
    State m_state = State::Start;
};

enum class SearchEnd {
    AllLocated,
    Cancelled,
    BadPort,
    BusBusy,     // the line never fell quiet before a probe: a card keeps sending
    DeviceGone,  // the serial device vanished during the search
};

// Reopens the port with `reopen` (which shows its own boxes), then probes 00..FF, calling
// `found` for each card that answers. Before each probe the line must fall quiet. A progress
// window shows a / 256 per cent after each address and offers Cancel. "Bad port number" is
// shown when the reopen fails.
SearchEnd SearchCards(AMiniTessel& link, const std::function<bool()>& reopen,
                      const std::function<void(int address)>& found);

// The sentence that closes the card list; null after BadPort (nothing was searched).
const char* SearchEndSentence(SearchEnd end);

}  // namespace wexley
