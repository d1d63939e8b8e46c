/*
 * Sends a buffer through repeated TryWrite calls until all of it is taken, a status other than Ok
 * comes back, or the time is up. Waiting for room is left to the caller's callback, which can also
 * end the write.
 */
#include "BoundedWrite.h"

#include <chrono>

namespace wexley {

IoStatus WriteWithin(SerialDevice& device, int limitMs, const std::uint8_t* data,
                     std::size_t length, std::size_t& written,
                     const std::function<std::optional<IoStatus>(int leftMs)>& wait) {
    using Clock = std::chrono::steady_clock;
    written = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        std::size_t taken = 0;
        const IoStatus status = device.TryWrite(data + written, length - written, taken);
        written += taken;
        if (status != IoStatus::Ok || written == length) {
            return status;
        }
        // Rounded down to whole milliseconds: with 0.9 ms left this is 0, and the write ends
        // without another wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return IoStatus::Ok;  // short: the caller sees how much went
        }
        if (const std::optional<IoStatus> end = wait(static_cast<int>(left))) {
            return *end;
        }
    }
}

}  // namespace wexley
