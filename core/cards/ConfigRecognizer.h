// Follows what the operator types (and clicks) to notice the configure message ("m", the
// guard, two hexadecimal digits) and its end ("x" then "n" or "y"), so the window's mode
// follows the card even when these are typed by hand.
#pragma once

#include <cstdint>

namespace wexley {

class ConfigRecognizer {
public:
    enum class Event { None, EnterConfig, LeaveConfig };

    // One typed character.
    Event Typed(std::uint8_t ch);
    // One clicked menu key: "x" starts the end only from the idle state, "m" does nothing.
    Event Clicked(std::uint8_t ch);

    // The state as a number: 0 nothing, 1 "m", 2..5 guard characters, 6 one address digit,
    // 7 "x".
    int m_nConfigSeq = 0;
};

}  // namespace wexley
