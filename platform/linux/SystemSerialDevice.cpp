#include "SystemSerialDevice.h"

#include "PosixSerialDevice.h"

namespace wexley {

std::unique_ptr<SerialDevice> CreateSerialDevice() {
    return std::make_unique<PosixSerialDevice>();
}

}  // namespace wexley
