// A Telnet Com Port Control server on the loopback for tests: one client, an opening answer
// chosen by the test, rate answers as scripted, and whatever the test sends when it likes.
// It records every byte the client sent.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "TelnetCodes.h"
#include "TelnetDecoder.h"

namespace wexley::test {

// Byte strings of the wire, so tests read like a trace.
inline const std::string IAC = "\xFF";
inline const std::string WILL = "\xFB";
inline const std::string WONT = "\xFC";
inline const std::string DO = "\xFD";
inline const std::string DONT = "\xFE";
inline const std::string SB = "\xFA";
inline const std::string SE = "\xF0";
inline const std::string COM = ",";  // option 44
inline const std::string BIN{'\0'};
inline const std::string SGA = "\x03";

// IAC SB COM-PORT <body> IAC SE; the body's 0xFF doubled as on the wire.
inline std::string ComPortFrame(const std::string& body) {
    std::string doubled;
    for (const char c : body) {
        doubled += c;
        if (c == '\xFF') {
            doubled += c;
        }
    }
    return IAC + SB + COM + doubled + IAC + SE;
}

inline std::string Rate(std::uint32_t baud) {
    return {static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
            static_cast<char>(baud >> 8), static_cast<char>(baud)};
}

// What the server says on its own as the client connects, as ser2net's telnet(rfc2217)
// accepter opens with its negotiation.
inline const std::string kGreeting = IAC + WILL + SGA;

// The answers of a server that agrees to all the client asks.
inline const std::string kAgree =
    IAC + DO + BIN + IAC + WILL + BIN + IAC + DO + SGA + IAC + WILL + SGA + IAC + DO + COM;

class ScriptedRfc2217Server : private telnet::TelnetEvents {
public:
    struct Plan {
        std::string opening = kAgree;  // sent once the client's opening has arrived
        // The rate it reports after SET-BAUDRATE: the one asked for when empty.
        std::optional<std::uint32_t> madeRate;
        bool answersRate = true;
        bool hangsUpAfterOpening = false;  // as ser2net does for a port another client holds
        // Reads nothing once it has answered the opening, its receive buffer kept small, so
        // what the client sends piles up.
        bool readsAfterOpening = true;
        bool floods = false;  // sends data without pause, as fast as the client takes it
        // Sent at once on connecting: empty for a server that waits for the client (a plain
        // TCP port), data for one that speaks no Telnet.
        std::string greeting = kGreeting;
        // Offers options the client refuses, without pause, and reads nothing at all.
        bool offersFlood = false;
        // Suspends the client's output as it answers the opening, and never resumes it.
        bool suspendsAfterOpening = false;
    };

    explicit ScriptedRfc2217Server(Plan plan) : m_plan(std::move(plan)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!m_plan.readsAfterOpening || m_plan.offersFlood) {
            const int small = 4096;
            ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedRfc2217Server() override {
        m_stop = true;
        m_thread.join();
        Hangup();
        ::close(m_listener);
    }
    ScriptedRfc2217Server(const ScriptedRfc2217Server&) = delete;
    ScriptedRfc2217Server& operator=(const ScriptedRfc2217Server&) = delete;

    std::string Address() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }

    void Send(const std::string& bytes) {
        const std::lock_guard<std::mutex> hold(m_mutex);
        ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Sends what the socket takes without waiting; how much that was.
    std::size_t SendSome(const std::string& bytes) {
        const std::lock_guard<std::mutex> hold(m_mutex);
        const ssize_t n = ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    void Hangup() {
        const std::lock_guard<std::mutex> hold(m_mutex);
        if (m_client >= 0) {
            ::close(m_client);
            m_client = -1;
        }
    }
    // Everything the client sent, as it came over the wire.
    std::string Wire() {
        const std::lock_guard<std::mutex> hold(m_mutex);
        return m_wire;
    }
    // The client's data, its 0xFF undoubled and the commands left out.
    std::string Data() {
        const std::lock_guard<std::mutex> hold(m_mutex);
        return m_data;
    }
    // Everything the client sent, once it has closed the connection (waits up to 3 s).
    std::string WireAtEnd() {
        for (int i = 0; i < 300 && !m_ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_ended ? Wire() : "(the client has not closed the connection)";
    }
    // The client has closed the connection.
    bool Ended() const { return m_ended; }
    // Waits (up to 3 s) until the wire holds `bytes`.
    bool Saw(const std::string& bytes) {
        for (int i = 0; i < 300; ++i) {
            if (Wire().find(bytes) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    void Run() {
        pollfd listening{m_listener, POLLIN, 0};
        while (!m_stop && ::poll(&listening, 1, 10) == 0) {
        }
        if (m_stop) {
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(m_mutex);
            m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            ::send(m_client, m_plan.greeting.data(), m_plan.greeting.size(), MSG_NOSIGNAL);
        }
        bool opened = false;
        const std::string flood(65536, 'x');
        if (m_plan.offersFlood) {
            FloodOffers();
            return;
        }
        while (!m_stop) {
            char buffer[4096];
            std::unique_lock<std::mutex> hold(m_mutex);
            if (m_plan.floods && m_client >= 0) {
                ::send(m_client, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            pollfd client{m_client, POLLIN, 0};
            if (m_client < 0 || (opened && !m_plan.readsAfterOpening) ||
                ::poll(&client, 1, 0) != 1) {
                hold.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                m_ended = true;
                break;
            }
            m_wire.append(buffer, static_cast<std::size_t>(n));
            m_decoder.Feed(reinterpret_cast<const std::uint8_t*>(buffer),
                           static_cast<std::size_t>(n), m_data, *this);
            if (!opened && m_wire.find(IAC + WILL + COM) != std::string::npos) {
                opened = true;
                m_reply += m_plan.opening;
                if (m_plan.suspendsAfterOpening) {
                    m_reply += ComPortFrame("\x6C");  // FLOWCONTROL-SUSPEND
                }
            }
            ::send(m_client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            m_reply.clear();
            if (opened && m_plan.hangsUpAfterOpening) {
                ::close(m_client);
                m_client = -1;
            }
        }
    }
    // WILL and DO of options no client takes, as fast as the socket takes them.
    void FloodOffers() {
        std::string offers;
        for (int option = 0x20; offers.size() < 65536;
             option = option == 0x2B ? 0x20 : option + 1) {
            offers += IAC + WILL + static_cast<char>(option) + IAC + DO + static_cast<char>(option);
        }
        while (!m_stop) {
            {
                const std::lock_guard<std::mutex> hold(m_mutex);
                if (m_client < 0) {
                    return;
                }
                if (::send(m_client, offers.data(), offers.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <
                        0 &&
                    errno != EAGAIN && errno != EWOULDBLOCK) {
                    m_ended = true;  // the client has gone
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void OnNegotiation(std::uint8_t, std::uint8_t) override {}
    void OnSubnegotiation(std::uint8_t option, const std::string& payload) override {
        const auto setRate = static_cast<char>(telnet::ComPortCommand::SetBaudRate);
        if (option == telnet::kComPort && payload.size() == 5 && payload[0] == setRate &&
            m_plan.answersRate) {
            const std::string made = m_plan.madeRate ? Rate(*m_plan.madeRate) : payload.substr(1);
            m_reply += ComPortFrame(
                std::string(1, static_cast<char>(setRate + telnet::kServerOffset)) + made);
        }
    }

    Plan m_plan;
    int m_listener = -1;
    int m_client = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};  // the client closed the connection
    std::mutex m_mutex;
    std::thread m_thread;
    std::string m_wire;
    std::string m_data;
    std::string m_reply;
    telnet::TelnetDecoder m_decoder;
};

}  // namespace wexley::test
