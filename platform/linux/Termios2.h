// Line settings through the kernel's termios2 interface, which takes any rate (BOTHER),
// 250000, 500000, 750000 and 1000000 included. Kept apart because <asm/termbits.h>
// clashes with <termios.h>.
#pragma once

#include "SerialDevice.h"

struct termios2;

namespace wexley::termios2 {

// The two calls the line settings go through; a test puts in a driver that rounds rates.
class Driver {
public:
    virtual ~Driver() = default;
    virtual int Get(int fd, ::termios2& tio) = 0;        // TCGETS2: 0, or -1 with errno
    virtual int Set(int fd, const ::termios2& tio) = 0;  // TCSETS2
};

// The kernel's ioctls.
Driver& KernelDriver();

// Raw 8-bit line with the given rate and frame; output XON/XOFF as asked, no input flow
// control, no hardware handshake; reads return as soon as one byte is there. Reads the
// settings back and checks the rate. False (errno set) when the device refuses; a rate the
// driver cannot come near puts the previous settings back, so the line keeps its old rate.
bool Apply(int fd, const LineSettings& settings, Driver& driver = KernelDriver());

// The device's current settings.
bool Read(int fd, LineSettings& settings, Driver& driver = KernelDriver());

}  // namespace wexley::termios2
