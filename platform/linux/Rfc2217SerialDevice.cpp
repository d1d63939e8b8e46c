#include "Rfc2217SerialDevice.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "BoundedWrite.h"

namespace wexley {

using telnet::ComPortState;
using telnet::Control;
using telnet::StopSize;

namespace {

constexpr std::size_t kChunk = 4096;
// Data that arrives while we wait for an answer is kept for the reader, up to this much: a
// hostile server cannot fill the memory while we look for its answer.
constexpr std::size_t kMaxHeld = 1 << 20;

telnet::Parity WireParity(wexley::Parity parity) {
    switch (parity) {
        case wexley::Parity::None:
            break;
        case wexley::Parity::Odd:
            return telnet::Parity::Odd;
        case wexley::Parity::Even:
            return telnet::Parity::Even;
        case wexley::Parity::Mark:
            return telnet::Parity::Mark;
        case wexley::Parity::Space:
            return telnet::Parity::Space;
    }
    return telnet::Parity::None;
}

}  // namespace

std::int64_t Rfc2217SerialDevice::NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Rfc2217SerialDevice::~Rfc2217SerialDevice() {
    Close();
}

bool Rfc2217SerialDevice::WaitFor(short events, std::int64_t deadline, bool pump) {
    for (;;) {
        std::int64_t now = NowMs();
        if (pump && m_waitHook && now - m_hookAtMs >= kHookEveryMs) {
            m_hookAtMs = now;
            m_waitHook();
            now = NowMs();
        }
        const std::int64_t left = deadline - now;
        if (left <= 0) {
            return false;
        }
        std::int64_t slice = left < kHookEveryMs ? left : kHookEveryMs;
        if (pump && m_waitHook) {
            slice = std::min(slice, std::max<std::int64_t>(1, m_hookAtMs + kHookEveryMs - now));
        }
        short wanted = events;
        if ((events & POLLIN) != 0 && !CanTakeIn()) {
            // Readable at once, yet nothing could be read: polling for it would spin.
            wanted = m_out.size() < kMaxPendingOut ? 0 : POLLOUT;
        }
        if (wanted == 0) {
            ::poll(nullptr, 0, static_cast<int>(slice));
            continue;
        }
        pollfd pfd{m_fd, wanted, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(slice));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return true;  // the next call on the socket says what is wrong
        }
    }
}

void Rfc2217SerialDevice::Lost(int error) {
    m_gone = true;
    m_errno = error;
    m_errorText = error == 0 ? "the server closed the connection" : std::strerror(error);
}

// After a send or receive that moved nothing: true to stop for now (nothing more can move
// without waiting, or the connection has ended), false to try again after a signal.
bool Rfc2217SerialDevice::Stalled(ssize_t moved) {
    if (moved < 0 && errno == EINTR) {
        return false;
    }
    if (moved < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return true;
    }
    Lost(moved < 0 ? errno : 0);  // a receive of 0 is the server's end of the connection
    return true;
}

bool Rfc2217SerialDevice::Flush() {
    while (!m_out.empty() && !m_gone) {
        const ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_out.erase(0, static_cast<std::size_t>(n));
        } else if (Stalled(n)) {
            break;
        }
    }
    CheckPending();
    return !m_gone;
}

void Rfc2217SerialDevice::CheckPending() {
    if (m_gone || m_out.size() < kMaxPendingOut) {
        m_fullSinceMs = -1;
        return;
    }
    const std::int64_t now = NowMs();
    if (m_fullSinceMs < 0) {
        m_fullSinceMs = now;
    } else if (now - m_fullSinceMs > kWriteLimitMs) {
        m_gone = true;
        m_errno = ETIMEDOUT;
        m_errorText = "the server takes nothing we send (" + std::to_string(kMaxPendingOut / 1024) +
                      " KB waiting for " + std::to_string(kWriteLimitMs / 1000) + " s)";
    }
}

bool Rfc2217SerialDevice::Receive(std::size_t limit) {
    std::uint8_t buffer[kChunk];
    // Each chunk's answers are at most its own size, so m_out stays within a chunk of its cap.
    while (limit > 0 && !m_gone && m_out.size() < kMaxPendingOut) {
        const std::size_t want = limit < sizeof buffer ? limit : sizeof buffer;
        const ssize_t n = ::recv(m_fd, buffer, want, MSG_DONTWAIT);
        if (n > 0) {
            m_codec->Feed(buffer, static_cast<std::size_t>(n), m_in);
            m_out += m_codec->TakeOutput();  // answers to the server's negotiation
            limit -= static_cast<std::size_t>(n);
            if (static_cast<std::size_t>(n) < want) {
                break;
            }
        } else if (Stalled(n)) {
            break;
        }
    }
    return Flush();
}

std::size_t Rfc2217SerialDevice::Room() const {
    return m_in.size() < kMaxHeld ? kMaxHeld - m_in.size() : 0;
}

// Only a change of state costs a system call: a read turn ends every time with m_in empty.
void Rfc2217SerialDevice::MarkHeld() {
    const bool held = !m_in.empty();
    if (m_held < 0 || held == m_heldMarked) {
        return;
    }
    std::uint64_t value = 1;
    if (held) {
        [[maybe_unused]] const ssize_t n = ::write(m_held, &value, sizeof value);
    } else {
        [[maybe_unused]] const ssize_t n = ::read(m_held, &value, sizeof value);
    }
    m_heldMarked = held;
}

bool Rfc2217SerialDevice::SendRequests() {
    m_out += m_codec->TakeOutput();
    if (!Flush()) {
        return false;
    }
    // The codec drops requests once the server has turned the option off again.
    if (m_codec->ComPort() != ComPortState::Accepted) {
        m_errno = EIO;
        m_errorText = "the server no longer offers serial port control (RFC 2217)";
        return false;
    }
    return true;
}

bool Rfc2217SerialDevice::GetSettings(LineSettings& settings) {
    if (!m_open) {
        m_errno = EBADF;
        return false;
    }
    settings = m_settings;
    return true;
}

bool Rfc2217SerialDevice::SetSettings(const LineSettings& settings) {
    if (!m_open || settings.baudRate <= 0 || settings.dataBits < 5 || settings.dataBits > 8 ||
        (settings.stopBits != 1 && settings.stopBits != 2)) {
        m_errno = !m_open ? EBADF : EINVAL;
        return false;
    }
    m_codec->RequestBaudRate(static_cast<std::uint32_t>(settings.baudRate));
    m_codec->RequestDataSize(static_cast<std::uint8_t>(settings.dataBits));
    m_codec->RequestParity(WireParity(settings.parity));
    m_codec->RequestStopSize(settings.stopBits == 2 ? StopSize::Two : StopSize::One);
    // The far UART obeys the cards' XOFF itself; we never send XOFF, so inbound stays off.
    m_codec->RequestControl(settings.outputXonXoff ? Control::XonXoffFlow : Control::NoFlow);
    if (!SendRequests()) {
        return false;
    }
    const std::int64_t deadline = NowMs() + kRateAnswerMs;
    while (Flush() && Receive(Room()) && !m_codec->ServerBaudRate().has_value() &&
           WaitFor(POLLIN, deadline, false)) {
    }
    MarkHeld();
    if (m_gone) {
        return false;
    }
    const std::optional<std::uint32_t> made = m_codec->ServerBaudRate();
    if (made.has_value() && !RateWithinTolerance(settings.baudRate, *made)) {
        m_errno = EINVAL;
        m_errorText = "the server set " + std::to_string(*made) + " bit/s instead of " +
                      std::to_string(settings.baudRate);
        return false;
    }
    // A server that stays silent about the rate is taken at its word, as a driver is.
    m_settings = settings;
    return true;
}

bool Rfc2217SerialDevice::SetTimeouts(Timeouts timeouts) {
    if (!m_open) {
        m_errno = EBADF;
        return false;
    }
    m_timeouts = timeouts;
    return true;
}

// Decoding only shrinks the stream, so taking in at most what the caller has room for
// keeps what we hold to one read's worth.
IoStatus Rfc2217SerialDevice::Take(std::uint8_t* buffer, std::size_t capacity, std::size_t& count,
                                   bool waitForFirst) {
    count = 0;
    if (!m_open) {
        m_errno = EBADF;
        return IoStatus::Failed;
    }
    if (capacity == 0) {
        return IoStatus::Ok;
    }
    const std::int64_t deadline = NowMs() + kFirstByteWaitMs;
    while (m_in.size() < capacity && Flush() && Receive(capacity - m_in.size()) && m_in.empty() &&
           waitForFirst && WaitFor(POLLIN, deadline, false)) {
    }
    count = m_in.size() < capacity ? m_in.size() : capacity;
    std::memcpy(buffer, m_in.data(), count);
    m_in.erase(0, count);
    MarkHeld();
    // What came before the end is handed out first: nothing received is lost.
    return count == 0 && m_gone ? IoStatus::Gone : IoStatus::Ok;
}

IoStatus Rfc2217SerialDevice::Write(const std::uint8_t* data, std::size_t length,
                                    std::size_t& written) {
    // Suspended by the server (its resume comes in), or the socket's buffer is full.
    const auto wait = [this](int leftMs) -> std::optional<IoStatus> {
        const short events = m_codec->FlowSuspended() ? POLLIN : POLLOUT;
        if (!WaitFor(events, NowMs() + leftMs, false)) {
            return IoStatus::Ok;
        }
        return std::nullopt;
    };
    return WriteWithin(*this, kWriteLimitMs, data, length, written, wait);
}

IoStatus Rfc2217SerialDevice::TryWrite(const std::uint8_t* data, std::size_t length,
                                       std::size_t& written) {
    written = 0;
    if (!m_open) {
        m_errno = EBADF;
        return IoStatus::Failed;
    }
    // A suspend (or the resume) may have arrived while nobody read: it counts from the
    // moment it came, so what has arrived is taken in first. Data that comes along waits
    // in m_in for the reader.
    Receive(Room());
    MarkHeld();
    if (!Flush()) {
        return IoStatus::Gone;
    }
    if (m_codec->FlowSuspended() || !m_out.empty()) {
        return IoStatus::Ok;  // held by the server, or the socket's buffer is full
    }
    written = length < kChunk ? length : kChunk;
    telnet::Rfc2217Codec::EncodeData(data, written, m_out);
    return Flush() ? IoStatus::Ok : IoStatus::Gone;
}

bool Rfc2217SerialDevice::SetBreak(bool on) {
    if (!m_open) {
        m_errno = EBADF;
        return false;
    }
    // Not waited on: many servers never answer a control request their port cannot carry out.
    m_codec->RequestControl(on ? Control::BreakOn : Control::BreakOff);
    return SendRequests();
}

bool Rfc2217SerialDevice::Drain() {
    std::size_t count = 0;
    while (!Gone() && OutputQueueCount(count) && count > 0) {
        ::poll(nullptr, 0, 1);
    }
    return m_open && !m_gone;
}

// What we hold plus what the kernel has not yet seen acknowledged. Bytes in the server's own
// buffer, or its UART's, are not visible from here.
bool Rfc2217SerialDevice::OutputQueueCount(std::size_t& count) {
    int queued = 0;
    if (!m_open || !Flush() || ::ioctl(m_fd, SIOCOUTQ, &queued) != 0) {
        m_errno = !m_open ? EBADF : m_gone ? m_errno : errno;
        return false;
    }
    count = m_out.size() + (queued > 0 ? static_cast<std::size_t>(queued) : 0);
    return true;
}

// The kernel's bytes are past recall; what we hold is the tail of a send already begun, and
// cutting it could split a Telnet command. The server drops what it holds.
bool Rfc2217SerialDevice::DiscardOutput() {
    if (!m_open) {
        m_errno = EBADF;
        return false;
    }
    m_codec->RequestPurge(telnet::Purge::Transmit);
    return SendRequests();
}

bool Rfc2217SerialDevice::Gone() {
    if (!m_open) {
        return false;
    }
    if (m_gone) {
        return m_in.empty();
    }
    // The server hung up, but bytes it sent before that are still to be read: not yet.
    pollfd pfd{m_fd, POLLRDHUP, 0};
    int waiting = 0;
    return m_in.empty() && ::poll(&pfd, 1, 0) == 1 &&
           (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 &&
           ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

std::string Rfc2217SerialDevice::LastErrorText() const {
    if (!m_errorText.empty()) {
        return m_errorText;
    }
    return m_errno != 0 ? std::strerror(m_errno) : std::string();
}

}  // namespace wexley
