// The serial device of this system, for a terminal window (platform/linux: a termios port).
#pragma once

#include <memory>

#include "SerialDevice.h"

namespace wexley {

std::unique_ptr<SerialDevice> CreateSerialDevice();

}  // namespace wexley
