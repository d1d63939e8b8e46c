/*
 * Decides what a click on a menu line sends. A number within two columns of the click comes first,
 * then the key of the last item that starts at or before it; with neither, the answer is a beep.
 */
#include "MouseSelection.h"

#include <cctype>

namespace wexley {

namespace {

constexpr int kMaxLine = 255;

}  // namespace

MenuClick ClickMenu(std::string_view line, int column) {
    if (line.size() > kMaxLine) {
        line = line.substr(0, kMaxLine);
    }
    // Positions at or past the end read as 0, as in a zeroed copy of the line.
    auto at = [&](int i) -> unsigned char {
        return i >= 0 && i < static_cast<int>(line.size())
                   ? static_cast<unsigned char>(line[static_cast<std::size_t>(i)])
                   : 0;
    };
    auto isDigit = [&](int i) { return at(i) >= '0' && at(i) <= '9'; };
    const int c = column;
    if (c < 0 || at(c) == 0 || at(c) >= 0x80 || at(c + 1) >= 0x80 || at(c + 2) >= 0x80) {
        return {};
    }
    int q = -1;
    // The clicked column wins, then the left side, then the right. In "12) Exit" a click on column
    // 3 finds the 2, and the loop below steps back to send 12 and CR.
    for (const int candidate : {c, c - 1, c - 2, c + 1, c + 2}) {
        if (candidate >= 0 && isDigit(candidate)) {
            q = candidate;
            break;
        }
    }
    if (q >= 0) {
        while (q > 0 && isDigit(q - 1)) {
            --q;
        }
        MenuClick click{MenuClick::Kind::Number, {}};
        for (int i = q; isDigit(i); ++i) {
            click.bytes += static_cast<char>(at(i));
        }
        click.bytes += '\r';
        return click;
    }
    int key = -1;
    // Later matches overwrite earlier ones: in "a) On  b) Off" a click on column 9 gives b.
    for (int i = 0; i <= c && at(i) != 0; ++i) {
        if (std::isalnum(at(i)) != 0 && at(i) < 0x80 && at(i + 1) == ')' && at(i + 2) == ' ') {
            key = i;
        }
    }
    if (key >= 0) {
        return {MenuClick::Kind::Key, std::string(1, static_cast<char>(at(key)))};
    }
    return {MenuClick::Kind::Beep, {}};
}

}  // namespace wexley
