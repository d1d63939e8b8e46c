// The rate change: the controller is asked to switch, acknowledges at the old rate, and the
// line follows it.
#include <cstdio>
#include <string>

#include "AMiniTessel.h"
#include "LinkHelpers.h"
#include "RateCodes.h"

namespace wexley {

namespace {

// The 00E6 is the sum of the five bytes before it: 41+43+4B+0D+0A in hexadecimal.
constexpr const char* kAck = "ACK\r\n00E6\r\n";
constexpr int kAckLength = 11;

}  // namespace

bool AMiniTessel::ChangeRate(int rate) {
    return ChangeRate(rate, static_cast<int>(m_nAddress));
}

bool AMiniTessel::ChangeRate(int rate, const std::string& addressText) {
    // Text without a leading digit addresses card 00.
    return ChangeRate(rate, static_cast<int>(LeadingHexNumber(addressText) & 0xFF));
}

bool AMiniTessel::ChangeRate(int rate, int address) {
    if (m_nMode != LinkMode::Idle) {
        Box(kBusy);
        return false;
    }
    address &= 0xFF;
    if (!IdentifyTwice(address)) {
        return false;
    }
    // Stored only after identification succeeds, and before RequestRate, which takes the card to
    // address from m_nAddress.
    m_nAddress = static_cast<std::uint8_t>(address);
    return RequestRate(rate);
}

// Skips the identification when m_bIdentified is already set; the idle check stands here because
// RequestRate makes none of its own.
bool AMiniTessel::ChangeRateIdentified(int rate) {
    if (m_nMode != LinkMode::Idle) {
        Box(kBusy);
        return false;
    }
    return m_bIdentified ? RequestRate(rate) : ChangeRate(rate, static_cast<int>(m_nAddress));
}

// Asks the card first and moves the line only on an exact ACK. CheckForplexos must then succeed
// with the line at the new rate, so an acknowledgement alone is not success.
bool AMiniTessel::RequestRate(int rate) {
    const Exchange exchange(*this, "rate change of card " + HexByte(m_nAddress) + " to " +
                                       std::to_string(rate) + " bit/s");
    LineSettings settings;
    if (!m_device.GetSettings(settings)) {
        Box(kBuildFailed);
        Box(kManageFailed);
        return false;
    }
    // The driver's nearest rate to the one asked for counts as that rate: asking the
    // controller again would change nothing.
    if (RateWithinTolerance(rate, settings.baudRate) && CheckForplexos(m_nAddress)) {
        return true;
    }
    const char code = RateCode(rate);
    // A rate without a code ends here, before the request is written; it can still succeed above
    // when the line already runs near it.
    if (code == 0) {
        return false;
    }
    std::uint8_t request[10] = {0x02};
    // The terminator snprintf writes lands in request[3], so the '0' must be stored afterwards;
    // card 1A to 19200 gives 02 followed by "1A04".
    std::snprintf(reinterpret_cast<char*>(request + 1), 3, "%02X", m_nAddress);
    request[3] = '0';
    request[4] = static_cast<std::uint8_t>(code);
    m_clock.Sleep(10);
    WriteFrame(request, 9, 1);

    std::uint8_t reply[kFrameReplyCapacity + 1] = {};
    int n = 0;
    ReadWindow(reply, kFrameReplyCapacity, n, false);
    if (n == 0) {
        return false;
    }
    if (n != kAckLength || CheckFrame(reply, kAckLength, 0, true) == 0) {
        m_ui.Trace("Bad response \"" + AsText(reply, n) + "\"\n");
        // A reply of twice the length is cut to its first eleven bytes, which must still equal
        // kAck, checksum included; an eleven-byte reply with a bad checksum stops here.
        if (n != 2 * kAckLength) {
            return false;
        }
        n = kAckLength;
    }
    if (AsText(reply, n) != kAck) {
        m_ui.Trace("Not ACK \"" + AsText(reply, n) + "\"\n");
        return false;
    }
    m_ui.Trace("Good response \"" + AsText(reply, n) + "\" setting new rate " +
               std::to_string(rate) + "\n");
    if (!SetLineRate(settings, rate)) {
        SetStateFailed();
        TraceOpenFailure(m_strName, m_nTracePort);
        return false;
    }
    return CheckForplexos(m_nAddress);
}

// Moves only the line, without asking the controller to switch, and does not put the earlier rate
// back when identification fails.
bool AMiniTessel::IdentifyAtRate(int rate, bool once) {
    if (m_nMode != LinkMode::Idle || !m_bOpen) {
        return false;
    }
    LineSettings settings;
    if (!m_device.GetSettings(settings)) {
        return false;
    }
    if (!SetLineRate(settings, rate)) {
        return false;
    }
    if (once) {
        m_bIdentified = CheckForplexos(m_nAddress);
        return m_bIdentified;
    }
    return IdentifyTwice(m_nAddress);
}

// Zero means closed or unreadable; WaitUntilSent then pauses 1 ms between looks.
int AMiniTessel::LineRate() {
    LineSettings settings;
    if (!m_bOpen || !m_device.IsOpen() || !m_device.GetSettings(settings)) {
        return 0;
    }
    return settings.baudRate;
}

}  // namespace wexley
