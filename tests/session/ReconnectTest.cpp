/*
 * Drives the reconnect logic through scripted events and compares its whole trail: when it tried
 * to reopen the device, which timers it started or stopped, which failures it reported and the
 * state it ended in. The scripted host stands in for the window and answers each attempt from a
 * list, while a virtual clock moves just as far as the pending timer, so minutes of waiting take
 * no real time. The identity of the lost device decides the pattern expected: a serial adapter is
 * tried when the ports change, a network address by timer with growing gaps.
 */
#include "Reconnect.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "VirtualClock.h"

namespace wexley {
namespace {

using Answer = std::pair<ReopenResult, SerialError>;
constexpr Answer kBound{ReopenResult::Bound, SerialError::None};
constexpr Answer kAbsent{ReopenResult::Absent, SerialError::None};
// Denied and busy count as passing troubles, tried again at short intervals for a while; for an
// adapter, Failed is reported at the first attempt.
constexpr Answer kDenied{ReopenResult::Refused, SerialError::PermissionDenied};
constexpr Answer kBusy{ReopenResult::Refused, SerialError::Busy};
constexpr Answer kFailed{ReopenResult::Refused, SerialError::Failed};

// Answers the attempts in order (the last one again and again) and runs its one timer on
// the virtual clock.
class ScriptedHost : public ReconnectHost {
public:
    // The list needs at least one answer: the index below is taken from its size less one.
    ScriptedHost(test::VirtualClock& clock, std::vector<Answer> answers)
        : m_clock(clock), m_answers(std::move(answers)) {}
    ReopenResult Reopen(SerialError& error) override {
        // The index is the number of attempts so far, so it has to be read before this attempt is
        // added.
        const Answer answer = m_answers[std::min(attempts.size(), m_answers.size() - 1)];
        attempts.push_back(m_clock.now - start);
        error = answer.second;
        return answer.first;
    }
    void StartReconnectTimer(int ms) override {
        // There is one timer: starting it again replaces the wait that was pending, and the list
        // keeps both.
        timers.push_back(ms);
        pending = ms;
    }
    void StopReconnectTimer() override {
        timers.push_back(0);
        pending = -1;
    }
    void ReconnectFailed(SerialError error) override { failures.push_back(error); }
    // The timer runs out, if one runs.
    bool Fire(Reconnect& reconnect) {
        if (pending < 0) {
            return false;
        }
        // The clock moves first, so an attempt made in the tick is recorded at the time the timer
        // was due.
        m_clock.Advance(pending);
        // Cleared before the tick, which may start the next timer; clearing it afterwards would
        // wipe that one out.
        pending = -1;
        reconnect.Tick();
        return true;
    }

    std::uint32_t start = 0;
    int pending = -1;                     // none runs
    std::vector<std::uint32_t> attempts;  // ms after the start
    std::vector<int> timers;              // started (ms) and stopped (0)
    std::vector<SerialError> failures;

private:
    test::VirtualClock& m_clock;
    std::vector<Answer> m_answers;
};

constexpr const char* kUsb = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
constexpr const char* kNetwork = "rfc2217://10.0.0.7:4001";

// Events: L lost, C the port list changed, T the timer ran out, S bound by hand, M its
// device map entry moved (to an identity of the same kind). "T*" fires the timer until the
// reconnect waits for an event again (or ends).
struct Case {
    const char* name;
    // A network address selects the growing delays; an empty identity behaves as an adapter does.
    const char* identity;
    std::vector<Answer> answers;
    const char* events;
    std::vector<std::uint32_t> attempts;
    // A successful attempt ends the list with 0 even when its timer had already run out.
    std::vector<int> timers;
    std::vector<SerialError> failures;
    Reconnect::State end;
};

TEST(Reconnect, WhenTheLostAdapterIsTriedAgain) {
    using S = Reconnect::State;
    const std::vector<int> none;
    const std::vector<SerialError> noFailure;
    // One slow timer at the loss, 20 short ones after the attempts at 0 to 4750 ms, and a slow one
    // again when the attempt at 5000 ms gives up: 22 timers for 21 attempts.
    std::vector<int> retries(22, Reconnect::kRetryMs);
    retries.front() = retries.back() = Reconnect::kWaitingMs;
    std::vector<std::uint32_t> every250;
    for (std::uint32_t t = 0; t <= 5000; t += 250) {
        every250.push_back(t);
    }
    const int slow = Reconnect::kWaitingMs;
    // For a network address the waits double from 2000 to 32000 ms and stay there, so the attempts
    // fall at 2000, 6000, 14000, 30000, 62000 and then 32000 apart. A change of ports does not
    // trigger one, and a refusal is not reported. In the moved case the 0 is the old 4000 ms wait
    // being stopped, and the attempt at once leaves the clock at 2000, hence that time twice.
    const Case cases[] = {
        {"back at the next event", kUsb, {kBound}, "LC", {0}, {slow, 0}, noFailure, S::Idle},
        {"another device came first",
         kUsb,
         {kAbsent, kBound},
         "LCC",
         {0, 0},
         {slow, slow, 0},
         noFailure,
         S::Idle},
        {"slowly while it waits",
         kUsb,
         {kAbsent},
         "LTT",
         {30000, 60000},
         {slow, slow, slow},
         noFailure,
         S::Waiting},
        {"permission granted within the window",
         kUsb,
         {kDenied, kDenied, kBusy, kBound},
         "LCT*",
         {0, 250, 500, 750},
         {slow, 250, 250, 250, 0},
         noFailure,
         S::Idle},
        {"denied for longer: gives up with the reason, and waits again",
         kUsb,
         {kDenied},
         "LCT*",
         every250,
         retries,
         {SerialError::PermissionDenied},
         S::Waiting},
        {"a failure no waiting mends is told at once, and tried again slowly",
         kUsb,
         {kFailed, kBound},
         "LCT",
         {0, 30000},
         {slow, slow, 0},
         {SerialError::Failed},
         S::Idle},
        {"gone again while retrying",
         kUsb,
         {kDenied, kAbsent},
         "LCT*",
         {0, 250},
         {slow, 250, slow},
         noFailure,
         S::Waiting},
        {"bound by hand while it waits", kUsb, {kBound}, "LSC", {}, {slow, 0}, noFailure, S::Idle},
        {"bound by hand while it retries",
         kUsb,
         {kDenied},
         "LCST*",
         {0},
         {slow, 250, 0},
         noFailure,
         S::Idle},
        {"a network address is tried after 2 s, then ever less often",
         kNetwork,
         {kFailed, kAbsent, kFailed, kFailed, kFailed, kFailed, kBound},
         "LCT*",
         {2000, 6000, 14000, 30000, 62000, 94000, 126000},
         {2000, 4000, 8000, 16000, 32000, 32000, 32000, 0},
         noFailure,
         S::Idle},
        {"a network address: bound by hand",
         kNetwork,
         {kBound},
         "LST*",
         {},
         {2000, 0},
         noFailure,
         S::Idle},
        {"known by its number only", "", {kBound}, "LC", {0}, {slow, 0}, noFailure, S::Idle},
        {"a network address moved: tried at once, then the slow timer starts over",
         kNetwork,
         {kAbsent, kAbsent, kBound},
         "LTMTT",
         {2000, 2000, 4000},
         {2000, 4000, 0, 2000, 0},
         noFailure,
         S::Idle},
        {"moved while bound", kNetwork, {kBound}, "LSM", {}, {2000, 0}, noFailure, S::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::VirtualClock clock;
        ScriptedHost host(clock, c.answers);
        // Attempts are recorded relative to this, so it must be set before the first event.
        host.start = clock.now;
        Reconnect reconnect(host, clock);
        for (const char* e = c.events; *e != '\0'; ++e) {
            switch (*e) {
                case 'L':
                    reconnect.Lost(c.identity);
                    break;
                case 'C':
                    reconnect.PortsChanged();
                    break;
                case 'T':
                    // The state is looked at after a firing, so at least one timer runs out even
                    // if the reconnect was already waiting. The guard of 100 ends the loop should
                    // the timers never stop coming.
                    if (e[1] == '*') {
                        // Until it is back to waiting for an event (or bound).
                        for (int guard = 0; guard < 100 && host.Fire(reconnect) &&
                                            reconnect.Current() != Reconnect::State::Waiting;
                             ++guard) {
                        }
                        // Steps over the star, which is part of this event and not one of its own.
                        ++e;
                    } else {
                        host.Fire(reconnect);
                    }
                    break;
                case 'S':
                    reconnect.Stop();
                    break;
                case 'M':
                    reconnect.Moved(c.identity);
                    break;
            }
        }
        EXPECT_EQ(host.attempts, c.attempts);
        EXPECT_EQ(host.timers, c.timers);
        EXPECT_EQ(host.failures, c.failures);
        EXPECT_EQ(reconnect.Current(), c.end);
    }
}

}  // namespace
}  // namespace wexley
