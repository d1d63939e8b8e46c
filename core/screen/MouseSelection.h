// What a click on the screen means while a card shows its configuration menu: a number near
// the click is sent with CR, else the key of the menu item ("a) ...") the click is in.
#pragma once

#include <string>
#include <string_view>

namespace wexley {

struct MenuClick {
    enum class Kind {
        Ignore,  // beyond the line's end or on bytes 0x80 and up: swallowed, no sound
        Number,  // send `bytes`: the number's digits and CR
        Key,     // send `bytes`: the item's key
        Beep,    // nothing found: beep, and let the screen have the click
    };
    Kind kind = Kind::Ignore;
    std::string bytes;
};

// `line` is the clicked line as the screen holds it (at most 255 characters are looked at),
// `column` the column clicked.
MenuClick ClickMenu(std::string_view line, int column);

}  // namespace wexley
