// The open of a network port: the name looked up, the connection made, the option agreed
// and the rate asked, each step within one bound; and its close.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "Rfc2217Address.h"
#include "Rfc2217SerialDevice.h"

namespace wexley {

using telnet::ComPortState;

namespace {

// The last line of text in what the server sent, printable characters only, for a message.
std::string LastLine(const std::string& data) {
    std::string line;
    std::string last;
    for (const char c : data) {
        if (c == '\r' || c == '\n') {
            last = line.empty() ? last : line;
            line.clear();
        } else if (c >= ' ' && c <= '~' && line.size() < 80) {
            line += c;
        }
    }
    return line.empty() ? last : line;
}

void SetOption(int fd, int level, int name, int value = 1) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

SerialError Rfc2217SerialDevice::Refuse(SerialError error, std::string text) {
    Close();
    m_errorText = std::move(text);
    return error;
}

SerialError Rfc2217SerialDevice::Open(const std::string& path) {
    Close();
    m_errno = 0;
    m_errorText.clear();
    m_gone = false;
    m_settings = LineSettings{};
    m_timeouts = Timeouts::Normal;
    telnet::Rfc2217Address address;
    std::string error;
    if (!telnet::ParseRfc2217Address(path, address, error)) {
        return Refuse(SerialError::NoSuchDevice, "bad address: " + error);
    }
    const std::int64_t deadline = NowMs() + m_openLimitMs;
    m_hookAtMs = NowMs();
    std::vector<HostAddress> addresses;
    SerialError result = SerialError::None;
    for (Step step = Step::Resolve; step != Step::Done;) {
        switch (step) {
            case Step::Resolve:
                if (!LookUpHost(address.host, address.port, m_openLimitMs, kHookEveryMs, m_waitHook,
                                addresses, error)) {
                    return Refuse(SerialError::NoSuchDevice, error);
                }
                step = Step::Connect;
                break;
            case Step::Connect:
                result = Connect(addresses, address.shown, deadline);
                step = result == SerialError::None ? Step::Negotiate : Step::Done;
                break;
            case Step::Negotiate:
                result = Negotiate(address.shown, deadline);
                step = result == SerialError::None ? Step::AskRate : Step::Done;
                break;
            case Step::AskRate:
                result = AskRate(deadline);
                step = Step::Done;
                break;
            case Step::Done:
                break;
        }
    }
    return result;
}

// Each address the name gave, in turn, as long as the bound allows: "localhost" may give ::1
// first while the server listens on 127.0.0.1 only.
SerialError Rfc2217SerialDevice::Connect(const std::vector<HostAddress>& addresses,
                                         const std::string& where, std::int64_t deadline) {
    int lastError = ECONNREFUSED;
    for (const HostAddress& address : addresses) {
        m_fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
            0) {
            error = errno;
        }
        if (error == EINPROGRESS) {
            if (!WaitFor(POLLOUT, deadline, true)) {
                return Refuse(SerialError::Failed, "no answer from " + where + WithinLimit());
            }
            socklen_t length = sizeof error;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        if (error == 0) {
            // The download paces single bytes: each must leave at once, not wait for company.
            SetOption(m_fd, IPPROTO_TCP, TCP_NODELAY);
            // A pulled cable sends no reset: probes after 10 s of silence, and unanswered
            // sends, end the connection within about half a minute, as an unplugged adapter
            // would end the line.
            SetOption(m_fd, SOL_SOCKET, SO_KEEPALIVE);
            SetOption(m_fd, IPPROTO_TCP, TCP_KEEPIDLE, 10);
            SetOption(m_fd, IPPROTO_TCP, TCP_KEEPINTVL, 5);
            SetOption(m_fd, IPPROTO_TCP, TCP_KEEPCNT, 4);
            SetOption(m_fd, IPPROTO_TCP, TCP_USER_TIMEOUT, 30000);
            return SerialError::None;
        }
        lastError = error;
        Close();
    }
    m_errno = lastError;
    return Refuse(SerialError::Failed,
                  lastError == ECONNREFUSED ? "connection refused" : std::strerror(lastError));
}

// Without the port-control option the line rate cannot be set, and a card at another rate
// hears only noise: a plain data connection is no use to the link.
SerialError Rfc2217SerialDevice::Negotiate(const std::string& where, std::int64_t deadline) {
    m_codec = std::make_unique<telnet::Rfc2217Codec>();
    m_held = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_ready = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event socketEvent{EPOLLIN | EPOLLRDHUP, {}};
    epoll_event heldEvent{EPOLLIN, {}};
    if (m_held < 0 || m_ready < 0 || ::epoll_ctl(m_ready, EPOLL_CTL_ADD, m_fd, &socketEvent) != 0 ||
        ::epoll_ctl(m_ready, EPOLL_CTL_ADD, m_held, &heldEvent) != 0) {
        m_errno = errno;
        return Refuse(SerialError::Failed, std::strerror(m_errno));
    }
    // An RFC 2217 server speaks first (ser2net's telnet(rfc2217) accepter does); anything else
    // gets no byte from us, as a plain TCP port would pass our negotiation to the cards.
    const std::string opening = m_codec->TakeOutput();
    const auto notTelnet = [&](const std::string& why) {
        return Refuse(SerialError::Failed,
                      "the server at " + where +
                          " does not speak RFC 2217 (Telnet Com Port Control): " + why +
                          "; a ser2net accepter must be telnet(rfc2217),tcp,PORT");
    };
    const std::int64_t heardBy = std::min(deadline, NowMs() + kServerFirstMs);
    for (;;) {
        if (!Receive(Room())) {
            return Closed();
        }
        if (m_codec->HeardTelnet()) {
            break;
        }
        if (!m_in.empty()) {
            return notTelnet("it sent plain data first");
        }
        if (!WaitFor(POLLIN, heardBy, true)) {
            return notTelnet("it sent no Telnet negotiation within " +
                             std::to_string(kServerFirstMs / 1000) + " s");
        }
    }
    m_out += opening;
    for (;;) {
        m_out += m_codec->TakeOutput();
        if (!Flush() || !Receive(Room())) {
            return Closed();
        }
        switch (m_codec->ComPort()) {
            case ComPortState::Accepted:
                return SerialError::None;
            case ComPortState::Refused:
                return Refuse(SerialError::Failed,
                              "the server does not offer serial port control (RFC 2217)");
            case ComPortState::Pending:
                break;
        }
        if (!WaitFor(POLLIN, deadline, true)) {
            return Refuse(SerialError::Failed, "no answer to the negotiation" + WithinLimit());
        }
    }
}

// ser2net takes the option even for a port another client holds, then says so in words and
// hangs up: the answer to a rate query shows that the port is ours before the link counts on
// it. A server that keeps quiet about it is taken at its word after kRateAnswerMs.
SerialError Rfc2217SerialDevice::AskRate(std::int64_t deadline) {
    m_codec->RequestBaudRate(0);  // 0 asks for the rate in force
    m_out += m_codec->TakeOutput();
    const std::int64_t until = std::min(deadline, NowMs() + kRateAnswerMs);
    while (Flush() && Receive(Room()) && !m_codec->ServerBaudRate().has_value() &&
           WaitFor(POLLIN, until, true)) {
    }
    if (m_gone) {
        return Closed();
    }
    const std::optional<std::uint32_t> rate = m_codec->ServerBaudRate();
    if (rate.has_value() && *rate > 0 && *rate <= std::numeric_limits<int>::max()) {
        m_settings.baudRate = static_cast<int>(*rate);
    }
    MarkHeld();  // a greeting that came before the answer is the line's
    m_open = true;
    return SerialError::None;
}

SerialError Rfc2217SerialDevice::Closed() {
    const std::string words = LastLine(m_in);
    const bool busy = words.find("in use") != std::string::npos;  // ser2net's words for it
    return Refuse(busy ? SerialError::Busy : SerialError::Failed,
                  "the server closed the connection" +
                      (words.empty() ? std::string() : ": \"" + words + "\""));
}

std::string Rfc2217SerialDevice::WithinLimit() const {
    return " within " + std::to_string((m_openLimitMs + 999) / 1000) + " s";
}

void Rfc2217SerialDevice::Close() {
    if (m_fd >= 0) {
        Flush();  // the tail of a send already begun; the kernel sends the rest after close
        ::close(m_fd);
    }
    for (int* fd : {&m_ready, &m_held}) {
        if (*fd >= 0) {
            ::close(*fd);
        }
        *fd = -1;
    }
    m_fd = -1;
    m_open = false;
    m_codec.reset();
    m_in.clear();
    m_out.clear();
    m_heldMarked = false;
    m_fullSinceMs = -1;
}

}  // namespace wexley
