// Keys and card commands that the card holds back with XOFF. They wait here, in order, so the
// window never waits on the line, and go out as soon as the card takes them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wexley {

class AMiniTessel;

class SendQueue {
public:
    // About what a UART's own output queue holds. A card that has held that much back is
    // not listening; the operator hears it at once rather than typing on into the void.
    static constexpr std::size_t kLimit = 4096;

    enum class Result {
        Sent,     // the device took every byte (or failed them, as a closed port does)
        Waiting,  // some or all bytes wait here for the card to resume
        Refused,  // the bytes would pass kLimit: nothing was taken
    };

    // Sends the bytes behind any that already wait, as far as the device takes them now.
    Result Send(AMiniTessel& link, const std::uint8_t* data, std::size_t length);
    // Sends what waits, as far as the device takes it now; true when nothing waits any more.
    // A failed write drops what waits: the port it was meant for is broken.
    bool Flush(AMiniTessel& link);
    bool Empty() const { return m_bytes.empty(); }
    std::size_t Size() const { return m_bytes.size(); }
    void Clear() { m_bytes.clear(); }
    // Drops up to `count` of the bytes that joined last (a stopped paste's); how many went.
    std::size_t DropNewest(std::size_t count);
    // Every byte the device has taken from the queue so far.
    std::uint64_t Taken() const { return m_taken; }

private:
    std::string m_bytes;
    std::uint64_t m_taken = 0;
};

}  // namespace wexley
