// Helpers the link's exchanges share: reply bytes as text, and hexadecimal numbers in replies
// and in addresses typed by the operator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wexley {

// How much of a reply to a checksummed frame is read; one byte of the 256-byte buffer stays a
// terminator.
inline constexpr int kFrameReplyCapacity = 255;
// The buffer a probe or a download reads a card's reply line into.
inline constexpr int kReplyCapacity = 256;

// The first `count` bytes exactly as they came, NULs included (none for a negative count).
std::string_view AsView(const std::uint8_t* bytes, int count);

inline std::string AsText(const std::uint8_t* bytes, int count) {
    return std::string(AsView(bytes, count));
}

// Byte `i` of a reply of `length` bytes; past the end reads as the zero that ends the reply
// buffer.
inline std::uint8_t ByteOrEnd(const std::uint8_t* buffer, int length, int i) {
    return i < length ? buffer[i] : 0;
}

// Where a base-16 conversion starting at `from` stops, the way strtol reads it (blanks, a
// sign, an optional 0x, digits); `from` when there is no number there.
int EndOfHexNumber(const std::uint8_t* buffer, int length, int from);

// A card address as the cards write it: two upper-case hexadecimal digits ("1A").
std::string HexByte(int value);

// The hexadecimal digits `text` begins with, as far as they go, kept to 16 bits; 0 when it
// begins with none.
unsigned LeadingHexNumber(const std::string& text);

}  // namespace wexley
