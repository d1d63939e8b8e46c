/*
 * Runs a byte-at-a-time state machine that separates data from Telnet commands. Feed passes bytes
 * to Step, which appends data or moves to a state that waits for the rest of a command; AfterIac
 * and AfterSbIac decide what the byte after an IAC means. State, verb, option and payload live in
 * members, so a command may be cut anywhere between two Feed calls. Events fire inside Feed, in
 * stream order.
 */
#include "TelnetDecoder.h"

#include "TelnetCodes.h"

namespace wexley::telnet {

void TelnetDecoder::Feed(const std::uint8_t* bytes, std::size_t count, std::string& data,
                         TelnetEvents& events) {
    for (std::size_t i = 0; i < count; ++i) {
        Step(bytes[i], data, events);
    }
}

void TelnetDecoder::Step(std::uint8_t byte, std::string& data, TelnetEvents& events) {
    switch (state_) {
        case State::Data:
            if (byte == kIac) {
                state_ = State::Iac;
            } else {
                data += static_cast<char>(byte);
            }
            break;
        case State::Iac:
            AfterIac(byte, data);
            break;
        case State::Negotiation:
            // Whatever the byte's value, it is the option here, even 255.
            events.OnNegotiation(verb_, byte);
            state_ = State::Data;
            break;
        case State::SbOption:
            sbOption_ = byte;
            // A fresh start, so neither bytes nor an overflow from an earlier subnegotiation carry
            // over.
            payload_.clear();
            overflow_ = false;
            state_ = State::Sb;
            break;
        case State::Sb:
            if (byte == kIac) {
                state_ = State::SbIac;
            } else {
                Keep(byte);
            }
            break;
        case State::SbIac:
            AfterSbIac(byte, data, events);
            break;
    }
}

void TelnetDecoder::Keep(std::uint8_t byte) {
    if (payload_.size() < kMaxSubnegotiation) {
        payload_ += static_cast<char>(byte);
    } else {
        // The 65th byte sets this. Reading goes on to the closing IAC SE, where the whole payload
        // is dropped.
        overflow_ = true;
    }
}

void TelnetDecoder::AfterIac(std::uint8_t byte, std::string& data) {
    // Data is the default outcome; only a negotiation verb or SB replaces it below.
    state_ = State::Data;
    switch (byte) {
        case kIac:
            data += static_cast<char>(kIac);
            break;
        case kWill:
        case kWont:
        case kDo:
        case kDont:
            verb_ = byte;
            state_ = State::Negotiation;
            break;
        case kSb:
            state_ = State::SbOption;
            break;
        default:
            // FF 41 passes on as both bytes, while 240 to 249, apart from SB's 250, yield nothing.
            if (byte < kSe) {
                data += static_cast<char>(kIac);
                data += static_cast<char>(byte);
            }
            break;
    }
}

void TelnetDecoder::AfterSbIac(std::uint8_t byte, std::string& data, TelnetEvents& events) {
    if (byte == kIac) {
        state_ = State::Sb;
        Keep(kIac);
        return;
    }
    if (byte == kSe && !overflow_) {
        state_ = State::Data;
        events.OnSubnegotiation(sbOption_, payload_);
        return;
    }
    // Reached by an overlong payload or by an IAC followed by neither IAC nor SE. IAC WILL inside
    // a payload counts one drop, then waits for its option.
    ++dropped_;
    payload_.clear();
    if (byte == kSe) {
        state_ = State::Data;
    } else {
        // A broken subnegotiation ends here; the command that broke it still counts.
        AfterIac(byte, data);
    }
}

}  // namespace wexley::telnet
