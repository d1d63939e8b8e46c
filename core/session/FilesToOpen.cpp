/*
 * Caps how many of the handed files are opened and words a message about the rest.
 */
#include "FilesToOpen.h"

#include <algorithm>

namespace wexley {

FilesToOpen ChooseFilesToOpen(std::size_t handed) {
    FilesToOpen files;
    files.count = std::min(handed, kMaxWindowsAtOnce);
    // Cannot wrap, as count is at most handed: 20 files give 16 opened and 4 left, 16 or fewer
    // give no message.
    const std::size_t left = handed - files.count;
    if (left > 0) {
        files.leftOut = "Opened " + std::to_string(files.count) + " of " + std::to_string(handed) +
                        " files; " +
                        (left == 1 ? std::string("the other one was not opened")
                                   : "the other " + std::to_string(left) + " were not opened") +
                        " (at most " + std::to_string(kMaxWindowsAtOnce) + " at a time).";
    }
    return files;
}

}  // namespace wexley
