// A write that gives up after a bound, as every device's Write does: take what the device
// accepts now, wait for room, take again, until all has gone or the time is up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "SerialDevice.h"

namespace wexley {

// The device's TryWrite takes what it can without waiting; `wait` waits up to the milliseconds left
// for room and returns nothing to try again, or the status to end with (Ok for a short write).
IoStatus WriteWithin(SerialDevice& device, int limitMs, const std::uint8_t* data,
                     std::size_t length, std::size_t& written,
                     const std::function<std::optional<IoStatus>(int leftMs)>& wait);

}  // namespace wexley
