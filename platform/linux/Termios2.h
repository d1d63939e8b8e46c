// Line settings through the kernel's termios2 interface, which takes any rate (BOTHER),
// 250000, 500000, 750000 and 1000000 included. Kept apart because <asm/termbits.h>
// clashes with <termios.h>.
#pragma once

#include "platform/SerialDevice.h"

namespace wexley::termios2 {

// Raw 8-bit line with the given rate and frame; output XON/XOFF as asked, no input flow
// control, no hardware handshake; reads return as soon as one byte is there. Reads the
// settings back and checks the rate. False (errno set) when the device refuses.
bool Apply(int fd, const LineSettings& settings);

// The device's current settings.
bool Read(int fd, LineSettings& settings);

}  // namespace wexley::termios2
