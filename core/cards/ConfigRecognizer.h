// Follows what the operator types (and clicks) to notice the configure message ("m", the
// guard, two hexadecimal digits) and its end ("x" then "n" or "y"), so the window's mode
// follows the card even when these are typed by hand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wexley {

class ConfigRecognizer {
public:
    enum class Event { None, EnterConfig, LeaveConfig };

    // One typed character.
    Event Typed(std::uint8_t ch);
    // One clicked menu key: "x" starts the end only from the idle state, "m" does nothing.
    Event Clicked(std::uint8_t ch);

private:
    // How far the operator has got through one of the two sequences.
    enum class ConfigSeq {
        Idle,
        Guard,        // "m" and the first m_nGuardSeen characters of the guard
        FirstDigit,   // the whole guard: the address follows
        SecondDigit,  // one address digit
        AfterX,       // "x": "n" or "y" ends the configuration
    };

    ConfigSeq m_nConfigSeq = ConfigSeq::Idle;
    std::size_t m_nGuardSeen = 0;
};

}  // namespace wexley
