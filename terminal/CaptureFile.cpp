/*
 * Keeps one file descriptor and the last error number, and passes bytes on without a buffer of its
 * own.
 */
#include "terminal/CaptureFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wexley {

CaptureFile::~CaptureFile() {
    Close();
}

bool CaptureFile::Open(const std::string& path) {
    Close();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    m_errno = m_fd < 0 ? errno : 0;
    return m_fd >= 0;
}

bool CaptureFile::Write(const std::uint8_t* data, std::size_t count) {
    if (m_fd < 0) {
        m_errno = EBADF;
        return false;
    }
    // write may take fewer bytes than asked: after 3 of 10 the pointer moves on by 3 and 7 remain.
    while (count > 0) {
        const ssize_t n = ::write(m_fd, data, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_errno = errno;
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void CaptureFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // The -1 makes a second Close, such as the destructor's, do nothing; m_errno stays for
        // ErrorText.
        m_fd = -1;
    }
}

std::string CaptureFile::ErrorText() const {
    return m_errno != 0 ? std::strerror(m_errno) : "";
}

}  // namespace wexley
