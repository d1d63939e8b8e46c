// The controllers' identification exchange: who answers at an address, and is it a Ts-Plexo4.
#include <cstdio>
#include <cstring>
#include <string>

#include "AMiniTessel.h"
#include "LinkHelpers.h"

namespace wexley {

namespace {

constexpr const char* kIdentityLine = "v4.00 Ts-Plexo4\r\n";

}  // namespace

bool AMiniTessel::CheckForplexos(int address) {
    const Exchange exchange(*this, "identification of card " + HexByte(address));
    std::uint8_t reply[kFrameReplyCapacity + 1] = {};
    int n = 0;
    ReadWindow(reply, kFrameReplyCapacity, n, true);  // discard what is pending

    std::uint8_t request[8] = {0x01};
    std::snprintf(reinterpret_cast<char*>(request + 1), 3, "%.2x", address & 0xFF);
    WriteFrame(request, 7, 1);

    std::memset(reply, 0, sizeof reply);
    ReadWindow(reply, kFrameReplyCapacity, n, false);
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

// At most two identification attempts, 100 ms apart (and 100 ms after a second failure).
bool AMiniTessel::IdentifyTwice(int address) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_bIdentified = CheckForplexos(address);
        if (m_bIdentified) {
            return true;
        }
        m_clock.Sleep(100);
    }
    return false;
}

}  // namespace wexley
