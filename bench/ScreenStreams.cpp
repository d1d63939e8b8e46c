/*
 * Builds the input streams for the screen benchmarks by arithmetic alone, so a given size yields
 * the same bytes on every run. Each builder overshoots and then cuts to the exact size, so a
 * stream can end inside a line or an escape sequence.
 */
#include "ScreenStreams.h"

namespace wexley::bench {

namespace {

char Printable(std::size_t i) {
    // 7 and 94 share no factor, so all 94 codes from 0x21 to 0x7E appear before any repeats: '!',
    // '(', '/' and so on.
    return static_cast<char>(0x21 + (i * 7) % 94);
}

// Printable text in lines of `width` characters, each ended by CR LF.
std::string Lines(std::size_t bytes, std::size_t width) {
    std::string s;
    s.reserve(bytes + width + 10);
    for (std::size_t i = 0; s.size() < bytes; ++i) {
        s += Printable(i);
        if (i % width == width - 1) {
            s += "\r\n";
        }
    }
    s.resize(bytes);
    return s;
}

}  // namespace

std::string PlainText(std::size_t bytes) {
    return Lines(bytes, 78);
}

std::string EscapeHeavy(std::size_t bytes) {
    std::string s;
    s.reserve(bytes + 64);
    for (std::size_t record = 0; s.size() < bytes; ++record) {
        if (record % 24 == 0) {
            s += "\x1bH\x1bJ";
        }
        s += "\x1bY";
        // Row and column are sent with 0x20 added: record 25 goes to row 1 (0x21) and column 25
        // (0x39).
        s += static_cast<char>(0x20 + record % 24);
        s += static_cast<char>(0x20 + (record * 13) % 60);
        for (std::size_t i = 0; i < 10; ++i) {
            s += Printable(record + i);
        }
        s += "\x1bK";
    }
    s.resize(bytes);
    return s;
}

std::string LongLines(std::size_t bytes) {
    return Lines(bytes, 300);
}

}  // namespace wexley::bench
