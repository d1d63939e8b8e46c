// Card output for a person at a terminal: a stray ESC or CR must not redraw their screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wexley {

// Printable ASCII as itself (backslash doubled), every other byte as \xhh; an LF also ends the
// printed line.
class VisibleWriter {
public:
    void Write(const std::uint8_t* bytes, std::size_t count, std::FILE* out) {
        static const char kHex[] = "0123456789abcdef";
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t c = bytes[i];
            if (c == '\\') {
                std::fputs("\\\\", out);
            } else if (c >= 0x20 && c <= 0x7E) {
                std::fputc(c, out);
            } else {
                std::fputs("\\x", out);
                std::fputc(kHex[c >> 4], out);
                std::fputc(kHex[c & 0xF], out);
                if (c == '\n') {
                    std::fputc('\n', out);
                }
            }
            m_lineOpen = c != '\n';
        }
    }
    // So the shell's prompt starts on a line of its own.
    void Finish(std::FILE* out) const {
        if (m_lineOpen) {
            std::fputc('\n', out);
        }
    }

private:
    bool m_lineOpen = false;
};

}  // namespace wexley
