// Where a capture writes the bytes the line delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wexley {

class CaptureSink {
public:
    virtual ~CaptureSink() = default;

    // Hands one chunk to the file; a sink may hold it back until Flush. False when not all of
    // it could be kept; ErrorText() then says why.
    virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
    // Bytes written but held back, not yet in the file.
    virtual std::size_t Pending() const { return 0; }
    // Puts the held-back bytes into the file; false (with ErrorText) when they did not fit.
    virtual bool Flush() { return true; }

    // Closes the file with what it holds (call Flush first to hear of a failure). Harmless
    // when already closed.
    virtual void Close() = 0;

    virtual std::string ErrorText() const = 0;
};

}  // namespace wexley
