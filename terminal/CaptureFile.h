// The capture file: received bytes written straight to the operating system, chunk by chunk.
#pragma once

#include <string>

#include "terminal/CaptureSink.h"

namespace wexley {

class CaptureFile final : public CaptureSink {
public:
    CaptureFile() = default;
    ~CaptureFile() override;
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Creates the file, or empties it when it exists. False when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }

    bool Write(const std::uint8_t* data, std::size_t count) override;
    void Close() override;
    std::string ErrorText() const override;

private:
    int m_fd = -1;
    int m_errno = 0;
};

}  // namespace wexley
