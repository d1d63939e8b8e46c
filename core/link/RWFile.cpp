#include "RWFile.h"

#include <filesystem>
#include <system_error>

namespace wexley {

RWFile::~RWFile() {
    Close();
}

bool RWFile::OpenRead(const std::string& name) {
    Close();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    if (error) {
        return false;
    }
    m_path = absolute.string();
    // A card file is a regular file: a folder opens as a stream on Linux, a named pipe would
    // block the open until someone writes to it, and a device may never end.
    if (!std::filesystem::is_regular_file(absolute, error)) {
        return false;
    }
    m_stream = std::fopen(m_path.c_str(), "rb");
    return m_stream != nullptr;
}

void RWFile::Close() {
    if (m_stream != nullptr) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
}

std::int64_t RWFile::Tell() {
    return m_stream != nullptr ? ::ftello(m_stream) : -1;
}

bool RWFile::Seek(std::int64_t offset) {
    return m_stream != nullptr && ::fseeko(m_stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool RWFile::SeekEnd() {
    return m_stream != nullptr && ::fseeko(m_stream, 0, SEEK_END) == 0;
}

bool RWFile::Read(void* buffer, std::size_t count) {
    return m_stream != nullptr && std::fread(buffer, 1, count, m_stream) == count;
}

bool RWFile::AtEnd() const {
    return m_stream != nullptr && std::feof(m_stream) != 0 && std::ferror(m_stream) == 0;
}

bool RWFile::Write(const void* buffer, std::size_t count) {
    return m_stream != nullptr && std::fwrite(buffer, 1, count, m_stream) == count;
}

}  // namespace wexley
