// Splits a Telnet byte stream into data, option negotiation and subnegotiation, one byte at a
// time, so any split of the stream across reads gives the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wexley::telnet {

// Where the decoder hands what is not data.
class TelnetEvents {
public:
    virtual ~TelnetEvents() = default;
    // verb is WILL, WONT, DO or DONT.
    virtual void OnNegotiation(std::uint8_t verb, std::uint8_t option) = 0;
    // A complete IAC SB <option> <payload> IAC SE, with IAC IAC in the payload undone.
    virtual void OnSubnegotiation(std::uint8_t option, const std::string& payload) = 0;
};

class TelnetDecoder {
public:
    // No RFC 2217 answer is longer than a few bytes; a longer payload is dropped whole so a
    // hostile server cannot make us hold an endless one.
    static constexpr std::size_t kMaxSubnegotiation = 64;

    // Appends the data bytes to `data`. IAC IAC gives one 0xFF. IAC followed by a byte that
    // is no command (below 240) passes both bytes on as data: a server that forgot to double
    // a 0xFF loses nothing. The other commands (NOP, GA, BRK...) carry nothing and are dropped.
    // Events go to `events` as they complete.
    void Feed(const std::uint8_t* bytes, std::size_t count, std::string& data,
              TelnetEvents& events);

    // Subnegotiations dropped: too long, or cut short by an IAC that is neither IAC nor SE.
    std::size_t DroppedSubnegotiations() const { return dropped_; }

private:
    enum class State { Data, Iac, Negotiation, SbOption, Sb, SbIac };

    void Step(std::uint8_t byte, std::string& data, TelnetEvents& events);
    void AfterIac(std::uint8_t byte, std::string& data);
    void AfterSbIac(std::uint8_t byte, std::string& data, TelnetEvents& events);
    void Keep(std::uint8_t byte);

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::uint8_t sbOption_ = 0;
    std::string payload_;
    bool overflow_ = false;
    std::size_t dropped_ = 0;
};

}  // namespace wexley::telnet
