#include "Noise.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace wexley::sim {

namespace {

constexpr char kEsc = 0x1b;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

std::string MakePattern() {
    std::mt19937 random(20261215);  // fixed: the stream must be the same every run
    auto pick = [&random](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    std::string out;
    // Every row byte with every column byte, text between so each lands somewhere visible.
    for (int row = 0; row < 256; ++row) {
        for (int column = 0; column < 256; ++column) {
            out += kEsc;
            out += 'Y';
            out += static_cast<char>(row);
            out += static_cast<char>(column);
            out += static_cast<char>('!' + (row + column) % 90);
        }
    }
    while (out.size() < 1500000) {
        switch (pick(0, 7)) {
            case 0:  // anything at all, but flow control only in pairs (case 3)
                for (int n = pick(1, 64); n > 0; --n) {
                    const int byte = pick(0, 255);
                    out += static_cast<char>(byte == kXon || byte == kXoff ? 0x12 : byte);
                }
                break;
            case 1:  // a long line, longer than any screen
                for (int n = pick(200, 6000); n > 0; --n) {
                    out += static_cast<char>(pick(0x20, 0x7e));
                }
                break;
            case 2:
                out.append(static_cast<std::size_t>(pick(1, 300)), '\0');
                break;
            case 3:  // the card pauses our output and soon lets it go again
                out += kXoff;
                out.append("paused", static_cast<std::size_t>(pick(0, 6)));
                out += kXon;
                break;
            case 4: {  // escapes the screen knows, with random arguments
                const char known[] = {'E', 'K', 'J', 'Y', 'H', 'A', 'B', 'C', 'D'};
                out += kEsc;
                out += known[pick(0, 8)];
                if (out.back() == 'Y') {
                    out += static_cast<char>(pick(0, 255));
                    out += static_cast<char>(pick(0, 255));
                }
                break;
            }
            case 5:  // escapes cut short or unknown
                out += kEsc;
                if (pick(0, 1) == 0) {
                    out += static_cast<char>(pick(0, 255));
                }
                break;
            case 6:  // line ends of every kind
                for (int n = pick(1, 8); n > 0; --n) {
                    const char ends[] = {'\r', '\n', '\b', '\t', '\f', '\a'};
                    out += ends[pick(0, 5)];
                }
                break;
            default:  // plain card text
                out += "Card 1A: show 07 frame 00421 ok\r\n";
                break;
        }
    }
    return out;
}

const std::string& Pattern() {
    static const std::string pattern = MakePattern();
    return pattern;
}

}  // namespace

std::size_t NoisePeriod() {
    return Pattern().size();
}

std::string NoiseBytes(std::size_t offset, std::size_t count) {
    return PatternSlice(Pattern(), offset, count);
}

std::string PatternSlice(const std::string& pattern, std::size_t offset, std::size_t count) {
    std::string out;
    out.reserve(count);
    while (out.size() < count) {
        const std::size_t at = (offset + out.size()) % pattern.size();
        out.append(pattern, at, std::min(pattern.size() - at, count - out.size()));
    }
    return out;
}

}  // namespace wexley::sim
