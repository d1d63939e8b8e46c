// Hexadecimal digits as the cards write them: either case, no prefix.
#pragma once

#include <cstdint>

namespace wexley {

// The value of a hexadecimal digit, or -1 for any other byte.
constexpr int HexValue(std::uint8_t c) {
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

constexpr bool IsHexDigit(std::uint8_t c) {
    return HexValue(c) >= 0;
}

}  // namespace wexley
