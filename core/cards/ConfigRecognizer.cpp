/*
 * Follows characters one at a time and reports when they complete the sequence that enters
 * configuration ("m", the guard, two hex digits) or the one that leaves it ("x", then "n" or "y").
 * Typed and Clicked share one state, so an "x" from one can be completed by the other.
 */
#include "ConfigRecognizer.h"

#include "CardMessages.h"
#include "Hex.h"

namespace wexley {

namespace {

bool IsEndLetter(std::uint8_t ch) {
    return ch == 'n' || ch == 'N' || ch == 'y' || ch == 'Y';
}

}  // namespace

ConfigRecognizer::Event ConfigRecognizer::Typed(std::uint8_t ch) {
    // "m" and "x" start their sequence over from anywhere, even inside the other one.
    if (ch == 'M' || ch == 'm') {
        // Because "m" and "x" are caught before the guard is compared, a guard containing either
        // letter, in either case, could never match.
        m_nConfigSeq = ConfigSeq::Guard;
        m_nGuardSeen = 0;
        return Event::None;
    }
    if (ch == 'X' || ch == 'x') {
        m_nConfigSeq = ConfigSeq::AfterX;
        return Event::None;
    }
    const ConfigSeq state = m_nConfigSeq;
    // Idle is the default: a character that does not fit drops the sequence, and only the branches
    // that advance set a state again.
    m_nConfigSeq = ConfigSeq::Idle;
    switch (state) {
        case ConfigSeq::Idle:
            break;
        case ConfigSeq::Guard:
            // The index stays in range because the state leaves Guard once the last guard
            // character has matched.
            if (kConfigGuard[m_nGuardSeen] == static_cast<char>(ch)) {
                ++m_nGuardSeen;
                m_nConfigSeq =
                    m_nGuardSeen == kConfigGuard.size() ? ConfigSeq::FirstDigit : ConfigSeq::Guard;
            }
            break;
        case ConfigSeq::FirstDigit:
            if (IsHexDigit(ch)) {
                m_nConfigSeq = ConfigSeq::SecondDigit;
            }
            break;
        case ConfigSeq::SecondDigit:
            return IsHexDigit(ch) ? Event::EnterConfig : Event::None;
        case ConfigSeq::AfterX:
            return IsEndLetter(ch) ? Event::LeaveConfig : Event::None;
    }
    return Event::None;
}

ConfigRecognizer::Event ConfigRecognizer::Clicked(std::uint8_t ch) {
    switch (m_nConfigSeq) {
        case ConfigSeq::Idle:
            if (ch == 'x' || ch == 'X') {
                m_nConfigSeq = ConfigSeq::AfterX;
            }
            return Event::None;
        case ConfigSeq::AfterX:
            // Unlike in Typed, a second "x" ends the sequence: clicked "xxn" reports nothing,
            // typed it reports LeaveConfig.
            m_nConfigSeq = ConfigSeq::Idle;
            return IsEndLetter(ch) ? Event::LeaveConfig : Event::None;
        // A click leaves a half-typed entry sequence where it was, so typing can go on with it.
        case ConfigSeq::Guard:
        case ConfigSeq::FirstDigit:
        case ConfigSeq::SecondDigit:
            break;
    }
    return Event::None;
}

}  // namespace wexley
