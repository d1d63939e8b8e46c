// The frames of the controllers' checksummed exchanges.
#include <cstdio>
#include <cstring>

#include "AMiniTessel.h"
#include "LinkHelpers.h"

namespace wexley {

// Overwrites the last four bytes of the buffer with the checksum, so the caller must leave room
// for them within `length`. For address 1A, "1a" from index 1 sums to 31 + 61 = 92 hex, sent as
// "0092".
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
    // Copied without the terminating null, which would land one byte past the frame.
    std::memcpy(buffer + length - 4, digits, 4);
    return Write(buffer, length);
}

std::uint16_t AMiniTessel::CheckFrame(const std::uint8_t* buffer, int length, int start,
                                      bool lineEnd) {
    const int trailer = lineEnd ? 6 : 4;
    if (length <= trailer) {
        return 0;
    }
    // Bytes count as signed, so FF subtracts 1; the identification check adds its first line up
    // the same way.
    std::uint16_t sum = 0;
    for (int i = start; i <= length - trailer - 1; ++i) {
        sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(buffer[i]));
    }
    if (lineEnd) {
        // Only where the number ends matters; its value is checked by the caller's compare.
        const int end = EndOfHexNumber(buffer, length, length - trailer);
        if (ByteOrEnd(buffer, length, end) != '\r' && ByteOrEnd(buffer, length, end + 1) != '\n') {
            return 0;
        }
    }
    return sum;
}

}  // namespace wexley
