// A card file reader over the C library's buffered streams, with 64-bit positions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace wexley {

class RWFile {
public:
    RWFile() = default;
    ~RWFile();
    RWFile(const RWFile&) = delete;
    RWFile& operator=(const RWFile&) = delete;

    // Makes `name` absolute (any length) and opens it for binary reading.
    bool OpenRead(const std::string& name);
    void Close();
    std::int64_t Tell();
    bool Seek(std::int64_t offset);
    bool SeekEnd();
    // True only when all `count` bytes were read (or written).
    bool Read(void* buffer, std::size_t count);
    bool Write(const void* buffer, std::size_t count);
    // The last Read came short because the file ended (not because reading failed).
    bool AtEnd() const;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::FILE* m_stream = nullptr;
};

}  // namespace wexley
