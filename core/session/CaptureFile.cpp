#include "CaptureFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace wexley {

namespace {

// Why a file of this kind is no capture file; empty for a regular file.
std::string KindRefusal(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return std::strerror(EISDIR);
    }
    if (S_ISFIFO(mode)) {
        return "Is a named pipe (FIFO), not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "Is a device, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "Is a socket, not a regular file";
    }
    if (S_ISLNK(mode)) {
        return "Is a symbolic link";
    }
    return "Is not a regular file";
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

CaptureFile::~CaptureFile() {
    Close();
}

std::string CaptureFile::Target(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    // The kernel's own limit of links followed in one lookup.
    int hop = 0;
    for (; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        const fs::path next(std::string(buffer, static_cast<std::size_t>(n)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    if (hop == 0) {
        return path;
    }
    if (std::string real = RealPath(current.string()); !real.empty()) {
        return real;
    }
    // Not there yet: name it through its folder's real path.
    const std::string folder =
        RealPath(current.has_parent_path() ? current.parent_path().string() : std::string("."));
    return folder.empty() ? current.string() : (fs::path(folder) / current.filename()).string();
}

bool CaptureFile::IsExistingFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CaptureFile::Refuse(const std::string& reason) {
    m_error = reason;
    return false;
}

bool CaptureFile::Open(const std::string& path, bool append) {
    Close();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (std::string refusal = KindRefusal(st.st_mode); !refusal.empty()) {
            return Refuse(refusal);
        }
    } else if (errno != ENOENT) {
        return Refuse(std::strerror(errno));
    }
    // No truncation yet: whatever was swapped in since the look above is only looked at.
    // O_NONBLOCK keeps a pipe that appeared meanwhile from holding the open until a reader
    // comes; O_NOFOLLOW keeps a link that appeared meanwhile from being followed.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC |
                              (append ? O_APPEND : 0),
                          0666);
    if (fd < 0) {
        return Refuse(errno == ELOOP ? KindRefusal(S_IFLNK) : std::strerror(errno));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string refusal = KindRefusal(st.st_mode);
        ::close(fd);
        return Refuse(refusal.empty() ? std::strerror(errno) : refusal);
    }
    if (!append && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return Refuse(std::strerror(error));
    }
    m_fd = fd;
    m_error.clear();
    return true;
}

bool CaptureFile::Write(const std::uint8_t* data, std::size_t count) {
    if (m_fd < 0) {
        return Refuse(std::strerror(EBADF));
    }
    m_held.insert(m_held.end(), data, data + count);
    return m_held.size() < kBlock || Flush();
}

bool CaptureFile::Flush() {
    if (m_fd < 0) {
        return true;  // nothing is held while nothing is open
    }
    const std::uint8_t* data = m_held.data();
    std::size_t count = m_held.size();
    while (count > 0) {
        const ssize_t n = ::write(m_fd, data, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_held.clear();  // the file cannot take them; the caller stops capturing
            return Refuse(std::strerror(errno));
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    m_held.clear();
    return true;
}

void CaptureFile::Close() {
    if (m_fd >= 0) {
        Flush();
        ::close(m_fd);
        m_fd = -1;
    }
    m_held.clear();
}

std::string CaptureFile::ErrorText() const {
    return m_error;
}

}  // namespace wexley
