// How the screen draws a byte: printable ASCII as itself, 0x80-0xFF as Windows-1252, and
// every other byte as a visible symbol, so nothing a card sends is invisible.
#pragma once

#include <cstdint>

namespace wexley {

char16_t DisplayChar(std::uint8_t byte);

// The byte a typed Unicode character stands for (Windows-1252); 0 when there is none.
std::uint8_t ByteForChar(char16_t ch);

}  // namespace wexley
