/*
 * Turns reply bytes into text views and reads or writes hexadecimal; reading past a reply's end
 * yields zero, which stops the number scan without separate length checks.
 */
#include "LinkHelpers.h"

#include <algorithm>
#include <cctype>

#include "Hex.h"

namespace wexley {

std::string_view AsView(const std::uint8_t* bytes, int count) {
    return std::string_view(reinterpret_cast<const char*>(bytes),
                            static_cast<std::size_t>(std::max(count, 0)));
}

int EndOfHexNumber(const std::uint8_t* buffer, int length, int from) {
    auto at = [&](int i) { return ByteOrEnd(buffer, length, i); };
    int i = from;
    while (std::isspace(at(i)) != 0) {
        ++i;
    }
    if (at(i) == '+' || at(i) == '-') {
        ++i;
    }
    // The prefix is skipped only when a digit follows it: "0x1F" ends at 4, while "0xG" ends at 1,
    // just after the zero.
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') && IsHexDigit(at(i + 2))) {
        i += 2;
    }
    const int digits = i;
    while (IsHexDigit(at(i))) {
        ++i;
    }
    return i == digits ? from : i;
}

unsigned LeadingHexNumber(const std::string& text) {
    unsigned value = 0;
    for (const char c : text) {
        const int digit = HexValue(static_cast<std::uint8_t>(c));
        if (digit < 0) {
            break;
        }
        // The mask drops the oldest digits, so "12345" gives 0x2345.
        value = (value << 4 | static_cast<unsigned>(digit)) & 0xFFFFU;
    }
    return value;
}

std::string HexByte(int value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

}  // namespace wexley
