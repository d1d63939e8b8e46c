// Files handed to the program at once (by a second start of it) each open a terminal
// window: only a few at a time, so that a shell glob cannot fill the screen and the memory
// with windows.
#pragma once

#include <cstddef>
#include <string>

namespace wexley {

// The most windows one hand-over opens.
constexpr std::size_t kMaxWindowsAtOnce = 16;

struct FilesToOpen {
    std::size_t count = 0;  // the first `count` files get a window, in the order given
    std::string leftOut;    // what the status bar says of the rest; empty when none is left
};

FilesToOpen ChooseFilesToOpen(std::size_t handed);

}  // namespace wexley
