// Where the screen emulation tees the received bytes while capturing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wexley {

class CaptureSink {
public:
    virtual ~CaptureSink() = default;

    // Hands one chunk to the file, unbuffered. False when not all of it reached the file;
    // ErrorText() then says why.
    virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;

    // Closes the file with what it holds. Harmless when already closed.
    virtual void Close() = 0;

    virtual std::string ErrorText() const = 0;
};

}  // namespace wexley
