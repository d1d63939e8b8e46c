// The checksummed exchanges of the Ts-Plexo4 controllers: identification and rate change.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "AMiniTessel.h"
#include "RateCodes.h"

namespace wexley {

namespace {

constexpr int kReplyCapacity = 255;  // one byte of the 256-byte buffer stays a terminator
constexpr const char* kIdentityLine = "v4.00 Ts-Plexo4\r\n";
constexpr const char* kAck = "ACK\r\n00E6\r\n";
constexpr int kAckLength = 11;

std::string AsText(const std::uint8_t* bytes, int count) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

int HexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Where a base-16 conversion starting at `from` stops, the way strtol reads it (blanks, a
// sign, an optional 0x, digits). Bytes at or past `length` read as the zero that ends the
// reply buffer.
int EndOfHexNumber(const std::uint8_t* buffer, int length, int from) {
    auto at = [&](int i) -> std::uint8_t { return i < length ? buffer[i] : 0; };
    int i = from;
    while (std::isspace(at(i)) != 0) {
        ++i;
    }
    if (at(i) == '+' || at(i) == '-') {
        ++i;
    }
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') && HexValue(at(i + 2)) >= 0) {
        i += 2;
    }
    const int digits = i;
    while (HexValue(at(i)) >= 0) {
        ++i;
    }
    return i == digits ? from : i;
}

}  // namespace

bool AMiniTessel::WriteFrame(std::uint8_t* buffer, int length, int start) {
    if (length < 5) {
        return false;
    }
    unsigned sum = 0;
    for (int i = start; i <= length - 5; ++i) {
        sum += buffer[i];
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%.4x", sum & 0xFFU);
    std::memcpy(buffer + length - 4, digits, 4);
    return Write(buffer, length);
}

std::uint16_t AMiniTessel::CheckFrame(const std::uint8_t* buffer, int length, int start,
                                      bool lineEnd) {
    const int trailer = lineEnd ? 6 : 4;
    if (length <= trailer) {
        return 0;
    }
    std::uint16_t sum = 0;
    for (int i = start; i <= length - trailer - 1; ++i) {
        sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(buffer[i]));
    }
    if (lineEnd) {
        // Only where the number ends matters; its value is checked by the caller's compare.
        const int end = EndOfHexNumber(buffer, length, length - trailer);
        auto at = [&](int i) -> std::uint8_t { return i < length ? buffer[i] : 0; };
        if (at(end) != '\r' && at(end + 1) != '\n') {
            return 0;
        }
    }
    return sum;
}

bool AMiniTessel::CheckForplexos(int address) {
    std::uint8_t reply[kReplyCapacity + 1] = {};
    int n = 0;
    ReadWindow(reply, kReplyCapacity, n, true);  // discard what is pending

    std::uint8_t request[8] = {0x01};
    std::snprintf(reinterpret_cast<char*>(request + 1), 3, "%.2x", address & 0xFF);
    WriteFrame(request, 7, 1);

    std::memset(reply, 0, sizeof reply);
    ReadWindow(reply, kReplyCapacity, n, false);
    if (n == 0 || CheckFrame(reply, n, 0, true) == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "CheckForplexos @%d failed read %d bytes \"", address, n);
        m_ui.Trace(line + AsText(reply, n) + "\"\n");
        return false;
    }

    const std::uint8_t* lf =
        static_cast<const std::uint8_t*>(std::memchr(reply, '\n', static_cast<std::size_t>(n)));
    const int firstLineLength = lf != nullptr ? static_cast<int>(lf - reply) + 1 : 0;
    std::int32_t total = 0;
    for (int i = 0; i < firstLineLength; ++i) {
        total += static_cast<std::int8_t>(reply[i]);
    }
    char checksumLine[16];
    std::snprintf(checksumLine, sizeof checksumLine, "%.4X\r\n", static_cast<unsigned>(total));

    // The minor version is free; the checksum above was taken over the digits as sent.
    reply[3] = '0';
    reply[4] = '0';
    return AsText(reply, n) == std::string(kIdentityLine) + checksumLine;
}

bool AMiniTessel::ChangeRate(int rate) {
    return ChangeRate(rate, static_cast<int>(m_nAddress));
}

bool AMiniTessel::ChangeRate(int rate, const std::string& addressText) {
    // Hexadecimal as far as it goes; text without a leading digit addresses card 00.
    unsigned address = 0;
    for (std::size_t i = 0;
         i < addressText.size() && HexValue(static_cast<std::uint8_t>(addressText[i])) >= 0; ++i) {
        address = (address << 4 |
                   static_cast<unsigned>(HexValue(static_cast<std::uint8_t>(addressText[i])))) &
                  0xFFFFU;
    }
    return ChangeRate(rate, static_cast<int>(address & 0xFF));
}

bool AMiniTessel::ChangeRate(int rate, int address) {
    if (m_nMode != 0) {
        m_ui.MessageBox(kBusy);
        return false;
    }
    address &= 0xFF;
    if (!IdentifyTwice(address)) {
        return false;
    }
    m_nAddress = static_cast<std::uint8_t>(address);

    LineSettings settings;
    if (!m_device.GetSettings(settings)) {
        m_ui.MessageBox(kBuildFailed);
        m_ui.MessageBox(kManageFailed);
        return false;
    }
    // The driver's nearest rate to the one asked for counts as that rate: asking the
    // controller again would change nothing.
    if (RateWithinTolerance(rate, settings.baudRate) && CheckForplexos(m_nAddress)) {
        return true;
    }
    const char code = RateCode(rate);
    if (code == 0) {
        return false;
    }
    std::uint8_t request[10] = {0x02};
    std::snprintf(reinterpret_cast<char*>(request + 1), 3, "%02X", m_nAddress);
    request[3] = '0';
    request[4] = static_cast<std::uint8_t>(code);
    m_clock.Sleep(10);
    WriteFrame(request, 9, 1);

    std::uint8_t reply[kReplyCapacity + 1] = {};
    int n = 0;
    ReadWindow(reply, kReplyCapacity, n, false);
    if (n == 0) {
        return false;
    }
    if (n != kAckLength || CheckFrame(reply, kAckLength, 0, true) == 0) {
        m_ui.Trace("Bad response \"" + AsText(reply, n) + "\"\n");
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
    settings.baudRate = rate;
    if (!m_device.SetSettings(settings)) {
        m_ui.MessageBox(kSetStateFailed);
        TraceOpenFailure(m_strName, m_nTracePort);
        return false;
    }
    return CheckForplexos(m_nAddress);
}

}  // namespace wexley
