// The record of one line: every byte the link writes (once the device took it) and reads,
// with its direction, time and the exchange of the program's in progress, and what happened
// to the line (bound, gone, rate set, break, output held and resumed, operations). Capture,
// session log, line monitor and `wexleyctl listen` subscribe to it; nothing else feeds them,
// so they cannot disagree about what crossed the line. A record nobody subscribes to costs
// the link one test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"

namespace wexley {

enum class LineDirection { Received, Sent };

// What happened to the line, besides bytes crossing it.
enum class LineEvent {
    Bound,           // the window has the port (at first, by hand or on its return)
    Gone,            // the device vanished, or the window let it go
    RateSet,         // the line runs at a new rate
    Break,           // a break was sent
    Held,            // the card paused output (XOFF): bytes wait
    Resumed,         // it resumed (XON): what waited went out
    Discarded,       // bytes the device had taken were thrown away before they crossed
    OperationBegun,  // a search, download or paste holds the line
    OperationEnded,  // ... and how it ended
    Note,            // the window's other news (its status bar)
};

// When an entry crossed: the clock's ticks, and the wall clock's ms since 1970.
struct LineTime {
    std::uint32_t ticks = 0;
    std::int64_t wallMs = 0;
};

class LineSubscriber {
public:
    virtual ~LineSubscriber() = default;
    // `exchange` names the program's own exchange ("identification of card 1A"); empty for
    // the operator's keys and commands and for what the cards send unasked.
    virtual void Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
                       const std::string& exchange, const LineTime& time) = 0;
    virtual void Event(LineEvent kind, const std::string& text, const LineTime& time) = 0;
};

class LineRecord {
public:
    explicit LineRecord(Clock& clock) : m_clock(clock) {}
    LineRecord(const LineRecord&) = delete;
    LineRecord& operator=(const LineRecord&) = delete;

    // A subscriber hears everything from now until it unsubscribes; it may unsubscribe (or
    // subscribe another) while it is being told something.
    void Subscribe(LineSubscriber& subscriber);
    void Unsubscribe(LineSubscriber& subscriber);
    bool Active() const { return m_count > 0; }

    void Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
               const std::string& exchange);
    void Event(LineEvent kind, const std::string& text);

private:
    template <typename Tell>
    void Each(Tell tell);
    LineTime Now();

    Clock& m_clock;
    std::vector<LineSubscriber*> m_subscribers;  // null: unsubscribed while telling
    std::size_t m_count = 0;
    int m_telling = 0;
};

}  // namespace wexley
