// The card's answer to a download.
#pragma once

#include <cstdint>

#include "DownloadResult.h"

namespace wexley {

inline constexpr const char* kDownloadingToTheCard = "Downloading to the Card...";

// The file dialog's filter rows: six kinds of card file (the numbered animation files second),
// then text files and all files.
inline constexpr const char* kCardFileFilter =
    "Show Files (*.SHW)|*.SHW|"
    "Animation Files (*.A00)|*.A??|"
    "Effect Files (*.EFX)|*.EFX|"
    "Sequence Files (*.SEQ)|*.SEQ|"
    "Program Files (*.PRG)|*.PRG|"
    "Configuration Files (*.CFG)|*.CFG|"
    "Text Files (*.txt)|*.txt|"
    "All Files (*.*)|*.*||";

// The pause after each byte for an index of the Character delay list ("None", "10ms", ...
// "90ms"): index x 10 - 10 ms, so "10ms" means no pause and "20ms" a pause of 10 ms.
constexpr int CharDelayForIndex(int index) {
    return index * 10 - 10;
}

// Looks in one read for a reply line after CR LF: "done", "error", "memory locked", or a line
// containing "BAD" or "OK" (at most 63 characters are looked at). NoReply when none is found.
DownloadResult ScanReply(const std::uint8_t* bytes, int count);

}  // namespace wexley
