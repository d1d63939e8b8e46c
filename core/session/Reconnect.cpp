#include "Reconnect.h"

#include <algorithm>

namespace wexley {

namespace {

// Failures a node shows while udev is still working on it.
bool Transient(SerialError error) {
    return error == SerialError::PermissionDenied || error == SerialError::Busy ||
           error == SerialError::NoSuchDevice;
}

}  // namespace

void Reconnect::Lost(const std::string& identity) {
    // Known by its number only, it is looked for as a device node would be.
    if (identity.empty() || Watchable(identity)) {
        Wait();
        return;
    }
    m_state = State::Polling;
    m_pollMs = kUnwatchedMs;
    m_host.StartReconnectTimer(m_pollMs);
}

void Reconnect::PortsChanged() {
    // The timers of the other states try soon enough; an event would only bunch attempts.
    if (m_state == State::Waiting) {
        Attempt();
    }
}

void Reconnect::Moved(const std::string& identity) {
    if (m_state == State::Idle) {
        return;  // bound, or the operator is choosing a port
    }
    if (identity.empty() || Watchable(identity)) {
        Wait();
        return;
    }
    m_state = State::Polling;
    m_pollMs = kUnwatchedMs / 2;  // doubled by this attempt, should it fail: the slow timer anew
    m_host.StartReconnectTimer(0);
}

void Reconnect::Tick() {
    if (m_state != State::Idle) {
        Attempt();
    }
}

void Reconnect::Stop() {
    if (m_state != State::Idle) {
        m_host.StopReconnectTimer();
    }
    m_state = State::Idle;
}

void Reconnect::Wait() {
    m_state = State::Waiting;
    m_host.StartReconnectTimer(kWaitingMs);
}

void Reconnect::Attempt() {
    SerialError error = SerialError::None;
    const ReopenResult result = m_host.Reopen(error);
    if (result == ReopenResult::Bound) {
        Stop();
        return;
    }
    switch (m_state) {
        case State::Waiting:
            if (result == ReopenResult::Refused && Transient(error)) {
                m_state = State::Retrying;
                m_retrySince = m_clock.Ticks();
                m_host.StartReconnectTimer(kRetryMs);
            } else {
                if (result == ReopenResult::Refused) {
                    m_host.ReconnectFailed(error);  // no quick retry mends that
                }
                Wait();
            }
            break;
        case State::Retrying:
            if (result == ReopenResult::Absent) {
                Wait();  // gone again: its return is another event
            } else {
                RetryOrGiveUp(error);
            }
            break;
        case State::Polling:
            m_pollMs = std::min(m_pollMs * 2, kUnwatchedMaxMs);
            m_host.StartReconnectTimer(m_pollMs);
            break;
        case State::Idle:
            break;
    }
}

void Reconnect::RetryOrGiveUp(SerialError error) {
    if (Transient(error) && TickDiff(m_clock.Ticks(), m_retrySince) + kRetryMs <= kRetryForMs) {
        m_host.StartReconnectTimer(kRetryMs);
        return;
    }
    Wait();
    m_host.ReconnectFailed(error);
}

}  // namespace wexley
