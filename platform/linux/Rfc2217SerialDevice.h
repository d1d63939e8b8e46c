// A serial port served over the network by a Telnet Com Port Control server (ser2net and
// the like), opened as "rfc2217://HOST:PORT". It keeps the contract of a local port: the same
// waits, the same bounds, Gone once the connection ends.
// Defined in Rfc2217SerialDevice.cpp (the open line) and Rfc2217Opening.cpp (open and close).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostLookup.h"
#include "Rfc2217Codec.h"
#include "SerialDevice.h"

namespace wexley {

class Rfc2217SerialDevice final : public SerialDevice {
public:
    Rfc2217SerialDevice() = default;
    ~Rfc2217SerialDevice() override;
    Rfc2217SerialDevice(const Rfc2217SerialDevice&) = delete;
    Rfc2217SerialDevice& operator=(const Rfc2217SerialDevice&) = delete;

    // Connects, waits for the server to take the port-control option and to tell its rate,
    // within kOpenLimitMs. A bad address is NoSuchDevice; a server that says the port is in use
    // is Busy; one that cannot be reached or will not control the port is Failed;
    // LastErrorText says which.
    SerialError Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    // Polls readable while the socket has bytes or data already taken in waits to be read
    // (an answer awaited in SetSettings or Write may bring data along).
    int ReadyHandle() const override { return m_ready; }
    void SetWaitHook(std::function<void()> hook) override { m_waitHook = std::move(hook); }
    // Tests shorten the bound of Open.
    void SetOpenLimitMs(int ms) { m_openLimitMs = ms; }
    // What waits here for the server to take it; tests check it stays bounded.
    std::size_t PendingOutput() const { return m_out.size(); }

    bool GetSettings(LineSettings& settings) override;
    // Sends every setting, then waits up to kRateAnswerMs for the server to say which rate it
    // made; false when that is not the rate asked for.
    bool SetSettings(const LineSettings& settings) override;
    bool SetTimeouts(Timeouts timeouts) override;

    IoStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        return Take(buffer, capacity, count, m_timeouts == Timeouts::Normal);
    }
    IoStatus ReadNow(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        return Take(buffer, capacity, count, false);
    }
    IoStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override;
    // Takes nothing while the server has suspended our output.
    IoStatus TryWrite(const std::uint8_t* data, std::size_t length, std::size_t& written) override;

    bool SetBreak(bool on) override;
    bool Drain() override;
    // Ours and the kernel's; what waits in the server is out of sight.
    bool OutputQueueCount(std::size_t& count) override;
    bool DiscardOutput() override;
    void ClearErrors() override {}
    bool Gone() override;
    std::string LastErrorText() const override;

    static constexpr int kOpenLimitMs = 3000;
    static constexpr int kRateAnswerMs = 1000;
    static constexpr int kFirstByteWaitMs = 10;
    static constexpr int kWriteLimitMs = 2000;
    static constexpr int kHookEveryMs = 50;
    // How long a server has to open the Telnet negotiation before we take it for a plain TCP
    // port, which would hand ours to the cards as data.
    static constexpr int kServerFirstMs = 1000;
    // Past this much waiting to be sent we take nothing more in (a server's offers are
    // answered from what we take in); held this full for kWriteLimitMs, the connection fails.
    static constexpr std::size_t kMaxPendingOut = 16 * 1024;

private:
    enum class Step { Resolve, Connect, Negotiate, AskRate, Done };

    static std::int64_t NowMs();

    SerialError Connect(const std::vector<HostAddress>& addresses, const std::string& where,
                        std::int64_t deadline);
    SerialError Negotiate(const std::string& where, std::int64_t deadline);
    SerialError AskRate(std::int64_t deadline);
    // The open ends with the connection: busy when the server's last words say so.
    SerialError Closed();
    std::string WithinLimit() const;
    SerialError Refuse(SerialError error, std::string text);
    // Sends what is queued, or takes in up to `limit` bytes of what has arrived, without
    // waiting; false once the connection has ended (m_in may still hold data to hand out).
    bool Flush();
    bool Receive(std::size_t limit);
    // Sends the port requests just queued; false when the connection has ended or the server
    // has since turned the option off.
    bool SendRequests();
    // How much more data may be taken in while an answer is awaited.
    std::size_t Room() const;
    // Whether reading the socket now could take anything in: false while what we hold, or
    // what waits to be sent, is at its cap.
    bool CanTakeIn() const { return Room() > 0 && m_out.size() < kMaxPendingOut; }
    // Ends the connection once the server has left kMaxPendingOut untaken for kWriteLimitMs.
    void CheckPending();
    // Keeps the ready handle's flag in step with m_in.
    void MarkHeld();
    // Waits for `events` on the socket until `deadline`, during Open calling the wait hook
    // every kHookEveryMs whatever arrives; false when the deadline passed first. While nothing
    // more can be taken in, waiting for input sleeps instead (or waits for room to send).
    bool WaitFor(short events, std::int64_t deadline, bool pump);
    void Lost(int error);
    bool Stalled(ssize_t moved);
    IoStatus Take(std::uint8_t* buffer, std::size_t capacity, std::size_t& count,
                  bool waitForFirst);

    int m_fd = -1;
    bool m_open = false;        // connected and the server took the option
    int m_ready = -1;           // epoll over the socket and m_held
    int m_held = -1;            // eventfd, readable while m_in holds data
    bool m_heldMarked = false;  // what m_held says now
    std::unique_ptr<telnet::Rfc2217Codec> m_codec;
    std::string m_in;   // data received, not yet read
    std::string m_out;  // the tail of a send the kernel did not take, Telnet-encoded
    LineSettings m_settings;
    Timeouts m_timeouts = Timeouts::Normal;
    bool m_gone = false;
    int m_errno = 0;
    std::string m_errorText;
    std::function<void()> m_waitHook;
    std::int64_t m_hookAtMs = 0;      // when the wait hook last ran
    std::int64_t m_fullSinceMs = -1;  // since when m_out has been at its cap
    int m_openLimitMs = kOpenLimitMs;
};

}  // namespace wexley
