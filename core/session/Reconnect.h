// A window whose device vanished binds it again once it is back: it waits for the port list
// to change (a device came or went), tries again for a few seconds while udev is still
// setting the new node's permissions, and keeps trying an identity nothing can watch (a
// network address) on a slow timer. The window does the opening; this decides when.
#pragma once

#include <cstdint>
#include <string>

#include "Clock.h"
#include "SerialDevice.h"

namespace wexley {

// How one attempt to bind the lost adapter went.
enum class ReopenResult {
    Bound,    // bound and identified again
    Absent,   // no free port has the identity now
    Refused,  // the port is there but would not open; the error says why
};

// What the reconnect needs from the window it works for.
class ReconnectHost {
public:
    virtual ~ReconnectHost() = default;
    // Binds the lost adapter again if a free port has its identity; `error` is set on Refused.
    virtual ReopenResult Reopen(SerialError& error) = 0;
    // Call Reconnect::Tick once, `ms` from now (a later start replaces an earlier one).
    virtual void StartReconnectTimer(int ms) = 0;
    virtual void StopReconnectTimer() = 0;
    // The adapter came back but would not open in time: the operator hears why.
    virtual void ReconnectFailed(SerialError error) = 0;
};

class Reconnect {
public:
    // udev sets a new node's owner and mode a moment after it appears.
    static constexpr int kRetryMs = 250;
    static constexpr int kRetryForMs = 5000;
    // An identity that no device event reports is tried after this long, then half as often
    // each time it is still away, down to once every kUnwatchedMaxMs: an attempt on a host
    // that does not answer holds the window for the connection's whole bound.
    static constexpr int kUnwatchedMs = 2000;
    static constexpr int kUnwatchedMaxMs = 32000;

    enum class State {
        Idle,      // bound, or nothing to find
        Waiting,   // lost; the next change of the port list tries again
        Retrying,  // it came back but refused to open: tried on the short timer
        Polling,   // lost, and nothing would tell us it is back: tried on the slow timer
    };

    Reconnect(ReconnectHost& host, Clock& clock) : m_host(host), m_clock(clock) {}

    // Device events reach only identities that are paths in the filesystem.
    static bool Watchable(const std::string& identity) {
        return !identity.empty() && identity[0] == '/';
    }

    // The bound device vanished; `identity` is what the window remembers of it.
    void Lost(const std::string& identity);
    // A serial device came or went.
    void PortsChanged();
    // The timer ran out.
    void Tick();
    // The operator bound a port (or turned the option off): nothing more to find.
    void Stop();

    State Current() const { return m_state; }

private:
    void Attempt();
    // While retrying: the next attempt, or the end of the window with its reason.
    void RetryOrGiveUp(SerialError error);

    ReconnectHost& m_host;
    Clock& m_clock;
    State m_state = State::Idle;
    std::uint32_t m_retrySince = 0;
    int m_pollMs = kUnwatchedMs;  // the slow timer's next period
};

}  // namespace wexley
