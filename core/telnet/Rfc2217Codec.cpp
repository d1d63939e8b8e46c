/*
 * Turns port settings into Telnet requests, and the server's stream into data, option states and
 * reported port values. The constructor queues the opening offers in out_. Feed runs the decoder,
 * which calls back into OnNegotiation and OnSubnegotiation before it returns, and any replies join
 * out_ until TakeOutput empties it. ours_ and theirs_ decide whether a server's verb needs a
 * reply, and ours_[kComPort] also decides whether a port request is queued, held or dropped.
 * Nothing here does I/O: the caller has to send what TakeOutput returns after construction, after
 * requests and after Feed.
 */
#include "Rfc2217Codec.h"

namespace wexley::telnet {

namespace {

// The options a serial link needs; everything else (ECHO above all) is refused.
bool Supported(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

std::uint8_t Byte(const std::string& s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

}  // namespace

Rfc2217Codec::Rfc2217Codec() {
    // WantYes records that our question is out, so the server's agreement is taken as the answer
    // and not as a new offer to reply to. With the line for kComPort this queues five asks of
    // three bytes, 15 in all.
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        ours_[option] = Side::WantYes;
        Ask(kWill, option);
        theirs_[option] = Side::WantYes;
        Ask(kDo, option);
    }
    ours_[kComPort] = Side::WantYes;
    Ask(kWill, kComPort);
}

void Rfc2217Codec::Feed(const std::uint8_t* bytes, std::size_t count, std::string& data) {
    decoder_.Feed(bytes, count, data, *this);
}

void Rfc2217Codec::EncodeData(const std::uint8_t* bytes, std::size_t count, std::string& wire) {
    for (std::size_t i = 0; i < count; ++i) {
        wire += static_cast<char>(bytes[i]);
        // A single 0xFF would be read as IAC at the far end: 41 FF 42 goes out as 41 FF FF 42.
        if (bytes[i] == kIac) {
            wire += static_cast<char>(kIac);
        }
    }
}

void Rfc2217Codec::RequestBaudRate(std::uint32_t baud) {
    // Forgets the previous answer, so an old rate is not taken for the reply to this request.
    baud_.reset();
    // High byte first: 115200 is 0x0001C200 and goes out as 00 01 C2 00.
    const std::uint8_t value[] = {
        static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
        static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
    Request(ComPortCommand::SetBaudRate, value, sizeof value);
}

void Rfc2217Codec::RequestDataSize(std::uint8_t bits) {
    dataSize_.reset();
    Request(ComPortCommand::SetDataSize, &bits, 1);
}

void Rfc2217Codec::RequestParity(Parity parity) {
    parity_.reset();
    const auto value = static_cast<std::uint8_t>(parity);
    Request(ComPortCommand::SetParity, &value, 1);
}

void Rfc2217Codec::RequestStopSize(StopSize stop) {
    stopSize_.reset();
    const auto value = static_cast<std::uint8_t>(stop);
    Request(ComPortCommand::SetStopSize, &value, 1);
}

void Rfc2217Codec::RequestControl(Control control) {
    control_.reset();
    const auto value = static_cast<std::uint8_t>(control);
    Request(ComPortCommand::SetControl, &value, 1);
}

// No slot is reset here, because ComPortAnswer keeps nothing from a purge reply.
void Rfc2217Codec::RequestPurge(Purge purge) {
    const auto value = static_cast<std::uint8_t>(purge);
    Request(ComPortCommand::PurgeData, &value, 1);
}

void Rfc2217Codec::RequestLineStateMask(std::uint8_t mask) {
    Request(ComPortCommand::SetLineStateMask, &mask, 1);
}

void Rfc2217Codec::RequestModemStateMask(std::uint8_t mask) {
    Request(ComPortCommand::SetModemStateMask, &mask, 1);
}

std::string Rfc2217Codec::TakeOutput() {
    std::string out;
    out.swap(out_);
    return out;
}

// Only our side of the option counts. Side::No covers both a refused offer and an option the
// server accepted and later withdrew; a later DO can bring it back to Accepted.
ComPortState Rfc2217Codec::ComPort() const {
    switch (ours_[kComPort]) {
        case Side::Yes:
            return ComPortState::Accepted;
        case Side::WantYes:
            return ComPortState::Pending;
        case Side::No:
            break;
    }
    return ComPortState::Refused;
}

bool Rfc2217Codec::Refused(std::uint8_t option) const {
    return refused_[option];
}

void Rfc2217Codec::OnNegotiation(std::uint8_t verb, std::uint8_t option) {
    heard_ = true;
    // WILL and WONT speak of the server's side, DO and DONT of ours, so each pair gets its own
    // tables and the verbs that answer it.
    switch (verb) {
        case kWill:
            Offered(theirs_, declinedTheirs_, option, kDo, kDont);
            break;
        case kWont:
            Withdrawn(theirs_, declinedTheirs_, option, kDont);
            break;
        case kDo:
            Offered(ours_, declinedOurs_, option, kWill, kWont);
            break;
        case kDont:
            Withdrawn(ours_, declinedOurs_, option, kWont);
            break;
        default:
            break;
    }
    // Runs after the tables and any reply are up to date. Once the option is settled held_ is
    // empty, so further negotiations change nothing here.
    ComPortSettled();
}

void Rfc2217Codec::Offered(std::array<Side, 256>& sides, std::array<bool, 256>& declined,
                           std::uint8_t option, std::uint8_t accept, std::uint8_t refuse) {
    switch (sides[option]) {
        case Side::No:
            if (Supported(option)) {
                sides[option] = Side::Yes;
                Ask(accept, option);
            } else if (!declined[option]) {
                // Refused once until withdrawn: the first WILL ECHO gets DONT ECHO, and repeats
                // get silence until a WONT ECHO clears the flag.
                declined[option] = true;
                Ask(refuse, option);
            }
            break;
        case Side::Yes:
            break;  // it confirms what holds: answering would start a loop
        case Side::WantYes:
            // This answers our own ask, so no reply goes out.
            sides[option] = Side::Yes;
            break;
    }
}

void Rfc2217Codec::Withdrawn(std::array<Side, 256>& sides, std::array<bool, 256>& declined,
                             std::uint8_t option, std::uint8_t confirm) {
    switch (sides[option]) {
        case Side::No:
            declined[option] = false;  // it heard our no: a new offer is a new question
            break;
        case Side::Yes:
            sides[option] = Side::No;
            // The server ends an option that was on, which needs one confirmation; a repeat then
            // finds Side::No and is not answered.
            Ask(confirm, option);
            break;
        case Side::WantYes:
            sides[option] = Side::No;
            // The server turned down our ask. One flag serves both directions, so WONT and DONT
            // set the same entry.
            refused_[option] = true;
            break;
    }
}

void Rfc2217Codec::Ask(std::uint8_t verb, std::uint8_t option) {
    out_ += static_cast<char>(kIac);
    out_ += static_cast<char>(verb);
    out_ += static_cast<char>(option);
}

// Builds IAC SB, option, command, value, IAC SE. A data size of 8 becomes FF FA 2C 02 08 FF F0.
void Rfc2217Codec::Request(ComPortCommand command, const std::uint8_t* value, std::size_t count) {
    std::string frame{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
                      static_cast<char>(command)};
    // Only the value is doubled; the framing IACs must stay single to be read as commands.
    EncodeData(value, count, frame);
    frame += static_cast<char>(kIac);
    frame += static_cast<char>(kSe);
    switch (ComPort()) {
        case ComPortState::Accepted:
            out_ += frame;
            break;
        case ComPortState::Pending:
            // Held frames keep the order of the requests, and ComPortSettled moves them to out_
            // together.
            held_ += frame;
            break;
        case ComPortState::Refused:
            break;
    }
}

void Rfc2217Codec::ComPortSettled() {
    switch (ComPort()) {
        case ComPortState::Accepted:
            out_ += held_;
            held_.clear();
            break;
        case ComPortState::Refused:
            held_.clear();
            break;
        case ComPortState::Pending:
            break;
    }
}

void Rfc2217Codec::OnSubnegotiation(std::uint8_t option, const std::string& payload) {
    heard_ = true;
    // Server codes start at kServerOffset, so a lower first byte is a client's code. The empty
    // check must come before Byte reads index 0.
    if (option != kComPort || payload.empty() || Byte(payload, 0) < kServerOffset) {
        ++ignored_;  // not an answer from a server
        return;
    }
    // 101 becomes 1, SetBaudRate. Codes that match no command reach the default case of
    // ComPortAnswer and are counted as ignored.
    ComPortAnswer(static_cast<ComPortCommand>(Byte(payload, 0) - kServerOffset), payload.substr(1));
}

void Rfc2217Codec::ComPortAnswer(ComPortCommand command, const std::string& value) {
    // A value of the wrong length leaves the slot as it was and is only counted.
    const auto one = [&](std::optional<std::uint8_t>& slot) {
        if (value.size() == 1) {
            slot = Byte(value, 0);
        } else {
            ++ignored_;
        }
    };
    switch (command) {
        case ComPortCommand::SetBaudRate:
            if (value.size() == 4) {
                // Widening to 32 bits first keeps the top byte out of a signed int's sign bit. 00
                // 00 25 80 gives 9600.
                baud_ = std::uint32_t{Byte(value, 0)} << 24 | std::uint32_t{Byte(value, 1)} << 16 |
                        std::uint32_t{Byte(value, 2)} << 8 | Byte(value, 3);
            } else {
                ++ignored_;
            }
            break;
        case ComPortCommand::SetDataSize:
            one(dataSize_);
            break;
        case ComPortCommand::SetParity:
            one(parity_);
            break;
        case ComPortCommand::SetStopSize:
            one(stopSize_);
            break;
        case ComPortCommand::SetControl:
            one(control_);
            break;
        case ComPortCommand::NotifyLineState:
            one(lineState_);
            break;
        case ComPortCommand::NotifyModemState:
            one(modemState_);
            break;
        case ComPortCommand::FlowControlSuspend:
            suspended_ = true;
            break;
        case ComPortCommand::FlowControlResume:
            suspended_ = false;
            break;
        case ComPortCommand::Signature:
        case ComPortCommand::SetLineStateMask:
        case ComPortCommand::SetModemStateMask:
        case ComPortCommand::PurgeData:
            break;  // echoes of what we set, or the server's name: nothing to keep
        default:
            ++ignored_;
            break;
    }
}

}  // namespace wexley::telnet
