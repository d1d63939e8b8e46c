// The client side of a Telnet Com Port Control session: what to send the server to open the
// option and set the far port, and what the server's bytes mean. Pure logic, so a device can
// drive it over a non-blocking socket and tests can feed it recorded streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "TelnetCodes.h"
#include "TelnetDecoder.h"

namespace wexley::telnet {

enum class ComPortState { Pending, Accepted, Refused };

class Rfc2217Codec : private TelnetEvents {
public:
    // Queues the opening negotiation: BINARY and SUPPRESS-GO-AHEAD both ways, and our
    // WILL COM-PORT-OPTION.
    Rfc2217Codec();

    // Bytes from the server: data is appended to `data`; answers are queued for TakeOutput.
    void Feed(const std::uint8_t* bytes, std::size_t count, std::string& data);

    // Data for the server, with every 0xFF doubled, appended to `wire`.
    static void EncodeData(const std::uint8_t* bytes, std::size_t count, std::string& wire);

    // Port requests. Before the server accepts the option they wait; if it refuses they are
    // dropped, so a server without the option never blocks the caller.
    void RequestBaudRate(std::uint32_t baud);
    void RequestDataSize(std::uint8_t bits);
    void RequestParity(Parity parity);
    void RequestStopSize(StopSize stop);
    void RequestControl(Control control);
    void RequestPurge(Purge purge);
    void RequestLineStateMask(std::uint8_t mask);
    void RequestModemStateMask(std::uint8_t mask);

    // Everything queued for the server, in order; empties the queue.
    std::string TakeOutput();
    bool HasOutput() const { return !out_.empty(); }

    ComPortState ComPort() const;
    // Whether the server has sent any negotiation or subnegotiation: it speaks Telnet.
    bool HeardTelnet() const { return heard_; }
    // Whether the server ended up refusing an option we asked for, on either side.
    bool Refused(std::uint8_t option) const;

    // The server's answers to the last request of each kind; empty until it answers.
    std::optional<std::uint32_t> ServerBaudRate() const { return baud_; }
    std::optional<std::uint8_t> ServerDataSize() const { return dataSize_; }
    std::optional<std::uint8_t> ServerParity() const { return parity_; }
    std::optional<std::uint8_t> ServerStopSize() const { return stopSize_; }
    std::optional<std::uint8_t> ServerControl() const { return control_; }
    // The last notifications the server sent.
    std::optional<std::uint8_t> LineState() const { return lineState_; }
    std::optional<std::uint8_t> ModemState() const { return modemState_; }
    // The server asked us to stop sending data until it resumes.
    bool FlowSuspended() const { return suspended_; }
    // Subnegotiations that made no sense (wrong option, length or code, too long) and were
    // dropped.
    std::size_t Ignored() const { return ignored_ + decoder_.DroppedSubnegotiations(); }

private:
    // One side of one option, after RFC 1143 without the queue bit: we never ask to turn an
    // option off, so the states that wait for a disable are not needed.
    enum class Side { No, Yes, WantYes };

    void OnNegotiation(std::uint8_t verb, std::uint8_t option) override;
    void OnSubnegotiation(std::uint8_t option, const std::string& payload) override;
    // The server's WILL/WONT for its side, or DO/DONT for ours.
    void Offered(std::array<Side, 256>& sides, std::array<bool, 256>& declined, std::uint8_t option,
                 std::uint8_t accept, std::uint8_t refuse);
    void Withdrawn(std::array<Side, 256>& sides, std::array<bool, 256>& declined,
                   std::uint8_t option, std::uint8_t confirm);
    void Ask(std::uint8_t verb, std::uint8_t option);
    void Request(ComPortCommand command, const std::uint8_t* value, std::size_t count);
    void ComPortAnswer(ComPortCommand command, const std::string& value);
    void ComPortSettled();

    TelnetDecoder decoder_;
    std::array<Side, 256> ours_{};
    std::array<Side, 256> theirs_{};
    std::array<bool, 256> refused_{};
    // Offers we said no to and the server has not withdrawn: saying no again would only feed
    // a server that repeats itself.
    std::array<bool, 256> declinedOurs_{};
    std::array<bool, 256> declinedTheirs_{};
    std::string out_;
    std::string held_;
    std::optional<std::uint32_t> baud_;
    std::optional<std::uint8_t> dataSize_;
    std::optional<std::uint8_t> parity_;
    std::optional<std::uint8_t> stopSize_;
    std::optional<std::uint8_t> control_;
    std::optional<std::uint8_t> lineState_;
    std::optional<std::uint8_t> modemState_;
    bool suspended_ = false;
    bool heard_ = false;
    std::size_t ignored_ = 0;
};

}  // namespace wexley::telnet
