// The capture file: received bytes gathered in blocks, so a flood costs a write per block
// rather than per read; its owner flushes it on a short timer and when capture stops.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CaptureSink.h"

namespace wexley {

class CaptureFile final : public CaptureSink {
public:
    CaptureFile() = default;
    ~CaptureFile() override;
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // The file that writing to `path` would really change: the last target when `path` is a
    // symbolic link (or a chain of them), made absolute where it can be; else `path` itself.
    static std::string Target(const std::string& path);
    // True when `path` names a regular file that exists (no link followed).
    static bool IsExistingFile(const std::string& path);

    // Creates the file, or empties it when it exists. Only a regular file (or a new one) is
    // taken, and `path` itself must not be a link: pass Target(). Pipes, devices, folders and
    // sockets are refused before anything is opened, so nothing can block or be changed.
    // False when refused or not opened; ErrorText() then says why. `append` keeps what the
    // file holds and writes after it.
    bool Open(const std::string& path, bool append = false);
    bool IsOpen() const { return m_fd >= 0; }

    // Gathers the bytes; a full block goes to the file at once.
    bool Write(const std::uint8_t* data, std::size_t count) override;
    std::size_t Pending() const override { return m_held.size(); }
    bool Flush() override;
    // Flushes (a failure shows in ErrorText) and closes.
    void Close() override;
    std::string ErrorText() const override;

private:
    bool Refuse(const std::string& reason);

    static constexpr std::size_t kBlock = 64 * 1024;

    int m_fd = -1;
    std::vector<std::uint8_t> m_held;
    std::string m_error;
};

}  // namespace wexley
