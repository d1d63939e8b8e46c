/*
 * Maps bytes to visible characters and back; both directions share one table for 0x80..0x9F. The
 * way back is not a full inverse: byte 0x0D is drawn as U+240D, but that symbol has no byte and
 * gives 0.
 */
#include "Cp1252.h"

namespace wexley {

namespace {

constexpr char16_t kUndefined = u'\u00B7';  // middle dot for the five unassigned codes

// 0x80..0x9F of Windows-1252.
constexpr char16_t kHigh[32] = {
    u'\u20AC',  kUndefined, u'\u201A', u'\u0192', u'\u201E', u'\u2026',  u'\u2020', u'\u2021',
    u'\u02C6',  u'\u2030',  u'\u0160', u'\u2039', u'\u0152', kUndefined, u'\u017D', kUndefined,
    kUndefined, u'\u2018',  u'\u2019', u'\u201C', u'\u201D', u'\u2022',  u'\u2013', u'\u2014',
    u'\u02DC',  u'\u2122',  u'\u0161', u'\u203A', u'\u0153', kUndefined, u'\u017E', u'\u0178'};

}  // namespace

char16_t DisplayChar(std::uint8_t byte) {
    if (byte < 0x20) {
        return static_cast<char16_t>(0x2400 + byte);  // the Control Pictures block
    }
    if (byte == 0x7F) {
        return u'\u2421';
    }
    if (byte >= 0x80 && byte < 0xA0) {
        return kHigh[byte - 0x80];
    }
    return static_cast<char16_t>(byte);
}

std::uint8_t ByteForChar(char16_t ch) {
    // The middle dot U+00B7 falls in this range, so typing it gives 0xB7 and not one of the
    // unassigned codes.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        return static_cast<std::uint8_t>(ch);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == ch && ch != kUndefined) {
            return static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return 0;
}

}  // namespace wexley
