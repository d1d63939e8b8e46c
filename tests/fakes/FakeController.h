// A Ts-Plexo4 controller behind a FakeSerialDevice: answers identification and rate-change
// frames for its address, but only while the line runs at its own rate.
#pragma once

#include <cstdio>
#include <string>

#include "FakeSerialDevice.h"

namespace wexley::test {

// Plays the card's side of a serial link from inside the fake device's own write call: a write
// that is one whole frame for this address gets its reply queued for a later virtual time. The
// write and break callbacks share the current rate, which decides whether a frame is heard at all.
inline std::string IdentityReply(const std::string& minor = "00") {
    const std::string line = "v4." + minor + " Ts-Plexo4\r\n";
    int total = 0;
    for (const char c : line) {
        // The sum takes in the CR LF, and bytes from 0x80 up count as negative. "ACK\r\n" gives
        // 65+67+75+13+10 = 230, the 00E6 of rateReply.
        total += static_cast<signed char>(c);
    }
    char sum[16];
    std::snprintf(sum, sizeof sum, "%.4X\r\n", static_cast<unsigned>(total));
    return line + sum;
}

class FakeController {
public:
    FakeController(FakeSerialDevice& device, int cardAddress)
        : address(cardAddress), m_device(device) {
        // Both callbacks hold this object's address, so it must stay in place for as long as the
        // device may call them.
        device.peer = [this](const std::string& bytes) { OnWrite(bytes); };
        device.onBreak = [this] { rate = 9600; };  // a break sends the cards back to 9600
    }

    int address;
    int rate = 9600;
    int replyDelay = 20;
    std::string identity = IdentityReply("17");
    std::string rateReply = "ACK\r\n00E6\r\n";
    bool followRate = true;
    int identifications = 0;
    int rateRequests = 0;

private:
    void OnWrite(const std::string& bytes) {
        if (!RateWithinTolerance(rate, m_device.settings.baudRate) || bytes.size() < 3) {
            return;
        }
        char hex[3];
        // Frames are not joined across writes: one sent in pieces gets no answer.
        if (bytes[0] == 0x01 && bytes.size() == 7) {
            std::snprintf(hex, sizeof hex, "%02x", address);
            if (bytes.compare(1, 2, hex) == 0) {
                ++identifications;
                m_device.Queue(identity, replyDelay);
            }
        } else if (bytes[0] == 0x02 && bytes.size() == 9) {
            std::snprintf(hex, sizeof hex, "%02X", address);
            if (bytes.compare(1, 2, hex) == 0) {
                ++rateRequests;
                m_device.Queue(rateReply, replyDelay);
                if (followRate) {
                    // In "\x02" "0705" "00cc" the code is the second 5, index 5 in the table:
                    // 38400.
                    rate = RateOf(bytes[4]);
                }
            }
        }
    }
    static int RateOf(char code) {
        const int rates[] = {1200,  2400,   4800,   9600,   19200,  38400,
                             57600, 115200, 250000, 500000, 750000, 1000000};
        const std::string codes = "0123456789AB";
        const auto at = codes.find(code);
        return at == std::string::npos ? 0 : rates[at];
    }

    FakeSerialDevice& m_device;
};

}  // namespace wexley::test
