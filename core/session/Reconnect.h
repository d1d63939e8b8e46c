// A window that wants a port it has not got (its device vanished, or was away or refusing when
// the window started or the operator chose it) binds it once it can: at each change of the
// port list (a device came or went, a node's permissions changed), every kWaitingMs besides
// (another program may let go of it, and nothing tells), for a few seconds on a short timer
// while udev is still setting a new node's permissions, and on a slow timer for an identity
// nothing can watch (a network address). The window does the opening; this decides when.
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
    // While it waits, in case what kept it (another program, a mode) ends without an event.
    static constexpr int kWaitingMs = 30000;
    // An identity that no device event reports is tried after this long, then half as often
    // each time it is still away, down to once every kUnwatchedMaxMs: an attempt on a host
    // that does not answer holds the window for the connection's whole bound.
    static constexpr int kUnwatchedMs = 2000;
    static constexpr int kUnwatchedMaxMs = 32000;

    enum class State {
        Idle,      // bound, or nothing to find
        Waiting,   // wanted; the next change of the port list, or the slow timer, tries again
        Retrying,  // it came back but refused to open: tried on the short timer
        Polling,   // lost, and nothing would tell us it is back: tried on the slow timer
    };

    Reconnect(ReconnectHost& host, Clock& clock) : m_host(host), m_clock(clock) {}

    // Device events reach only identities that are paths in the filesystem.
    static bool Watchable(const std::string& identity) {
        return !identity.empty() && identity[0] == '/';
    }

    // The window wants the port with `identity` and has not got it (its device vanished, or
    // it was away or refused to open).
    void Lost(const std::string& identity);
    // A serial device came or went.
    void PortsChanged();
    // The wanted port is known by another identity now (the operator changed its device map
    // entry): the wait starts over for it. A path is tried at the port list's change that
    // must follow; an address nothing can watch at the next turn, then on the slow timer.
    // Nothing while idle.
    void Moved(const std::string& identity);
    // The timer ran out.
    void Tick();
    // The operator bound a port (or turned the option off): nothing more to find.
    void Stop();

    State Current() const { return m_state; }

private:
    void Attempt();
    // Waits for an event, or the slow timer.
    void Wait();
    // While retrying: the next attempt, or the end of the window with its reason.
    void RetryOrGiveUp(SerialError error);

    ReconnectHost& m_host;
    Clock& m_clock;
    State m_state = State::Idle;
    std::uint32_t m_retrySince = 0;
    int m_pollMs = kUnwatchedMs;  // the slow timer's next period
};

}  // namespace wexley
