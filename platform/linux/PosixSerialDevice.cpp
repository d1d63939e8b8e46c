/*
 * Drives one tty through a non-blocking descriptor, so any waiting for bytes or room is done by
 * poll with a bound. Open runs its checks and locks in a fixed order and stores the descriptor
 * only once all have passed; m_fd below zero means closed, and the transfer and control calls fail
 * on it. Failures leave their code in m_errno, which outlives the call: Gone and LastErrorText
 * answer from it later. Read and ReadNow share Take and differ only in whether it may wait.
 */
#include "PosixSerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "BoundedWrite.h"
#include "ReadNodeAccess.h"
#include "Termios2.h"

namespace wexley {

namespace {

SerialError OpenErrorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
        case ENOTTY:
            return SerialError::NoSuchDevice;
        case EACCES:
        case EPERM:
        case EROFS:
            return SerialError::PermissionDenied;
        case EBUSY:
        case EWOULDBLOCK:
            return SerialError::Busy;
        default:
            return SerialError::Failed;
    }
}

// A tty that was hung up or whose driver has lost the hardware answers with one of these. Fail and
// Gone both rely on this list, so a code added here changes the status of a transfer too.
bool IsGoneError(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

}  // namespace

PosixSerialDevice::~PosixSerialDevice() {
    Close();
}

SerialError PosixSerialDevice::Open(const std::string& path) {
    // The old port is given up first, even if the new open then fails. An earlier refusal is
    // forgotten as well, so RefusedAccess speaks of the latest open only.
    Close();
    m_refused.reset();
    // Before the open, which would raise DTR and RTS under the other program's feet. We
    // write no lock file of our own: the flock below goes with the process, a lock file
    // outlives a crash.
    if (HeldByUucpLock(path, m_lockPlaces)) {
        m_errno = EBUSY;
        return SerialError::Busy;
    }
    // O_NONBLOCK keeps the open from waiting for carrier and makes later reads and writes return
    // EAGAIN. O_NOCTTY keeps the port from becoming our controlling terminal. O_CLOEXEC matters
    // for the lock: an flock lasts while any copy of the descriptor is open, so a program we start
    // could otherwise hold the port after Close.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_errno = errno;
        NodeAccess access;
        // errno is already saved, since the lookups here may overwrite it. When they fail,
        // m_refused stays empty and the caller gets only PermissionDenied.
        if (m_errno == EACCES && ReadNodeAccess(path, access)) {
            m_refused = std::move(access);
        }
        return OpenErrorOf(m_errno);
    }
    if (::isatty(fd) == 0) {
        m_errno = ENOTTY;
        ::close(fd);
        return SerialError::NoSuchDevice;
    }
    // TIOCEXCL does not stop root; the lock stops every program that asks for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        // Saved before close, which may change errno. A held flock reports EWOULDBLOCK, whose text
        // would be "Resource temporarily unavailable"; EBUSY gives the operator the fitting words.
        m_errno = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return OpenErrorOf(m_errno);
    }
    // ppoll's 10 ms first-byte wait should not be stretched by the default timer slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    m_fd = fd;
    m_timeouts = Timeouts::Normal;
    m_errno = 0;
    return SerialError::None;
}

// Harmless when repeated. m_errno and m_refused are kept, so the reason for a failure can still be
// read after closing.
void PosixSerialDevice::Close() {
    if (m_fd < 0) {
        return;
    }
    // Before close: on a pty the exclusive flag outlives the last close otherwise.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

bool PosixSerialDevice::GetSettings(LineSettings& settings) {
    if (m_fd < 0 || !termios2::Read(m_fd, settings)) {
        // No system call was made on a closed port, so errno would be a stranger's; EBADF stands
        // in.
        m_errno = m_fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool PosixSerialDevice::SetSettings(const LineSettings& settings) {
    if (m_fd < 0 || settings.baudRate <= 0 || !termios2::Apply(m_fd, settings)) {
        m_errno = m_fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool PosixSerialDevice::SetTimeouts(Timeouts timeouts) {
    if (m_fd < 0) {
        m_errno = EBADF;
        return false;
    }
    // Nothing is sent to the tty: Read looks at this on its next call.
    m_timeouts = timeouts;
    return true;
}

IoStatus PosixSerialDevice::Fail(int error) {
    m_errno = error;
    return IsGoneError(error) ? IoStatus::Gone : IoStatus::Failed;
}

IoStatus PosixSerialDevice::Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) {
    return Take(buffer, capacity, count, m_timeouts == Timeouts::Normal);
}

IoStatus PosixSerialDevice::ReadNow(std::uint8_t* buffer, std::size_t capacity,
                                    std::size_t& count) {
    return Take(buffer, capacity, count, false);
}

// Reads, and if nothing is there waits once and reads again. With an empty queue and a byte
// arriving after 4 ms, ppoll returns 1 and the second pass fetches it. Ok with a count of 0 means
// that nothing came. An interrupted call uses up a pass, so signals cannot keep the loop going.
IoStatus PosixSerialDevice::Take(std::uint8_t* buffer, std::size_t capacity, std::size_t& count,
                                 bool waitForFirst) {
    count = 0;
    if (m_fd < 0) {
        m_errno = EBADF;
        return IoStatus::Failed;
    }
    // A read of zero bytes returns 0, which would be taken for a hang-up below.
    if (capacity == 0) {
        return IoStatus::Ok;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t n = ::read(m_fd, buffer, capacity);
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return IoStatus::Ok;
        }
        if (n == 0) {
            // With VMIN=1 a tty reads 0 only after a hang-up.
            m_errno = EIO;
            return IoStatus::Gone;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return Fail(errno);
        }
        if (attempt == 1 || !waitForFirst) {
            return IoStatus::Ok;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        const timespec wait{0, kFirstByteWaitMs * 1000000L};
        const int ready = ::ppoll(&pfd, 1, &wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            return Fail(errno);
        }
        // A hang-up with POLLIN still set has bytes waiting: they are read first, and the end
        // shows on a later call.
        if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
            (pfd.revents & POLLIN) == 0) {
            m_errno = EIO;
            return IoStatus::Gone;
        }
        if (ready == 0) {
            return IoStatus::Ok;
        }
    }
    return IoStatus::Ok;
}

IoStatus PosixSerialDevice::Write(const std::uint8_t* data, std::size_t length,
                                  std::size_t& written) {
    // Output stopped by XOFF, or the driver's buffer is full: wait, within the bound.
    const auto wait = [this](int leftMs) -> std::optional<IoStatus> {
        pollfd pfd{m_fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, leftMs);
        if (ready < 0 && errno == EINTR) {
            return IoStatus::Ok;  // a signal (Ctrl+C in a tool) ends the wait; short write
        }
        if (ready < 0) {
            return Fail(errno);
        }
        if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_errno = EIO;
            return IoStatus::Gone;
        }
        // Room in the queue and a poll that ran out of time both end here; only a signal, an error
        // or a hang-up yields a status.
        return std::nullopt;
    };
    return WriteWithin(*this, kWriteLimitMs, data, length, written, wait);
}

// Hands over what the driver takes now, without waiting. If it takes 60 of 100 bytes and then says
// EAGAIN, the result is Ok with written at 60. After an error, written still counts the bytes
// accepted before it.
IoStatus PosixSerialDevice::TryWrite(const std::uint8_t* data, std::size_t length,
                                     std::size_t& written) {
    written = 0;
    if (m_fd < 0) {
        m_errno = EBADF;
        return IoStatus::Failed;
    }
    while (written < length) {
        const ssize_t n = ::write(m_fd, data + written, length - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno != EAGAIN) {
            return Fail(errno);
        } else {
            break;  // held by XOFF, or the driver's queue is full
        }
    }
    return IoStatus::Ok;
}

bool PosixSerialDevice::SetBreak(bool on) {
    if (m_fd < 0 || ::ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK) != 0) {
        m_errno = m_fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

// Blocks until the queued output has gone out, with no time limit of its own; a signal only
// restarts the wait.
bool PosixSerialDevice::Drain() {
    while (m_fd >= 0 && ::tcdrain(m_fd) != 0) {
        if (errno != EINTR) {
            m_errno = errno;
            return false;
        }
    }
    return m_fd >= 0;
}

bool PosixSerialDevice::OutputQueueCount(std::size_t& count) {
    int queued = 0;
    if (m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &queued) != 0) {
        m_errno = m_fd < 0 ? EBADF : errno;
        return false;
    }
    // A negative count would turn into a huge unsigned one.
    count = queued > 0 ? static_cast<std::size_t>(queued) : 0;
    return true;
}

bool PosixSerialDevice::DiscardOutput() {
    if (m_fd < 0 || ::tcflush(m_fd, TCOFLUSH) != 0) {
        m_errno = m_fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool PosixSerialDevice::Gone() {
    if (m_fd < 0) {
        return false;
    }
    if (IsGoneError(m_errno)) {
        return true;
    }
    // A closed pty master or an unplugged adapter hangs the line up for good.
    pollfd ready{m_fd, 0, 0};
    // No events are asked for, so waiting input does not count; poll reports hang-up and error
    // regardless. The zero timeout makes it a mere look.
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Without a recorded refusal, `access` is left untouched.
bool PosixSerialDevice::RefusedAccess(NodeAccess& access) const {
    if (m_refused) {
        access = *m_refused;
    }
    return m_refused.has_value();
}

std::string PosixSerialDevice::LastErrorText() const {
    if (m_errno == ENOTTY) {
        return "Not a terminal device";  // strerror's "Inappropriate ioctl" says nothing here
    }
    return m_errno != 0 ? std::strerror(m_errno) : std::string();
}

}  // namespace wexley
