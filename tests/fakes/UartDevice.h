// A serial device that behaves like a UART behind its driver, on a virtual clock: written
// bytes wait in a transmit queue of about 4 KB that drains at the line rate (8N1: rate / 10
// bytes a second); a far end's XOFF (0x13) holds the queue and XON (0x11) releases it; a
// write waits, moving the virtual clock, only while the queue is full, and returns short
// after 2000 ms; a break cuts the bytes shifted out while it lasts; Drain waits without
// limit and Close waits for the queue up to the driver's closing wait (30 s).
//
// Every byte that reaches the far end is recorded with the virtual time it finished. A wait
// that would never end (a held queue drained without limit) throws VirtualTimeLimit once the
// virtual clock has run past `timeLimitMs`, so a test fails instead of hanging.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ArrivingBytes.h"
#include "SerialDevice.h"
#include "VirtualClock.h"

namespace wexley::test {

struct VirtualTimeLimit : std::runtime_error {
    VirtualTimeLimit() : std::runtime_error("the virtual clock ran past the test's limit") {}
};

class UartDevice : public SerialDevice {
public:
    static constexpr std::size_t kQueueSize = 4096;
    static constexpr int kWriteBoundMs = 2000;
    static constexpr int kClosingWaitMs = 30000;

    explicit UartDevice(VirtualClock& clock)
        : m_clock(clock), m_start(clock.now), m_last(clock.now) {}

    SerialError Open(const std::string&) override {
        m_open = true;
        m_last = m_clock.now;
        settings = LineSettings{};
        return SerialError::None;
    }
    // Like the driver: waits until the queue has gone, at most the closing wait, then drops
    // the rest.
    void Close() override {
        if (!m_open) {
            return;
        }
        Update(false);
        const std::uint32_t start = m_clock.now;
        while (!m_queue.empty() && Since(start) < kClosingWaitMs) {
            m_clock.Advance(1);
            Update(false);
        }
        closeWaitsMs.push_back(Since(start));
        dropped += m_queue.size();
        m_queue.clear();
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }

    bool GetSettings(LineSettings& out) override {
        out = settings;
        return m_open;
    }
    bool SetSettings(const LineSettings& in) override {
        Update();
        settings = in;
        return m_open;
    }
    bool SetTimeouts(Timeouts t) override {
        timeouts = t;
        return m_open;
    }

    IoStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        return Receive(buffer, capacity, count, timeouts == Timeouts::Normal);
    }
    IoStatus ReadNow(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        return Receive(buffer, capacity, count, false);
    }
    // What has arrived, waiting up to 10 ms for a first byte when asked to, as the real one.
    IoStatus Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& count,
                     bool waitForFirst) {
        count = 0;
        Update();
        if (!Arrived() && waitForFirst) {
            for (int waited = 0; waited < 10 && !Arrived(); ++waited) {
                m_clock.Advance(1);
                Update();
            }
        }
        // Update has taken out every flow character that has arrived.
        count = m_rx.Take(buffer, capacity, m_clock.now);
        return IoStatus::Ok;
    }

    IoStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        written = 0;
        ++writeCalls;
        if (!m_open) {
            return IoStatus::Failed;
        }
        Update();
        const std::uint32_t start = m_clock.now;
        for (;;) {
            const std::size_t take = std::min(length - written, kQueueSize - m_queue.size());
            m_queue.insert(m_queue.end(), data + written, data + written + take);
            written += take;
            if (written == length || Since(start) >= kWriteBoundMs) {
                return IoStatus::Ok;
            }
            m_clock.Advance(1);  // the queue is full: the write waits for room
            Update();
        }
    }

    // A non-blocking write: what fits in the queue now.
    IoStatus TryWrite(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        written = 0;
        if (!m_open) {
            return IoStatus::Failed;
        }
        Update();
        written = std::min(length, kQueueSize - m_queue.size());
        m_queue.insert(m_queue.end(), data, data + written);
        return IoStatus::Ok;
    }

    bool SetBreak(bool on) override {
        Update();
        m_break = on;
        breaks.push_back({m_clock.now, on});
        return m_open;
    }
    // tcdrain: no limit at all.
    bool Drain() override {
        ++drains;
        Update();
        while (!m_queue.empty()) {
            m_clock.Advance(1);
            Update();
        }
        return m_open;
    }
    bool OutputQueueCount(std::size_t& count) override {
        ++queueQueries;
        Update();
        count = m_queue.size();
        return m_open;
    }
    bool DiscardOutput() override {
        Update();
        dropped += m_queue.size();
        m_queue.clear();
        ++discards;
        return m_open;
    }
    void ClearErrors() override {}
    std::string LastErrorText() const override { return {}; }

    // Bytes the far end sends, arriving `delay` ms from now. With output XON/XOFF on, 0x13
    // and 0x11 among them hold and release our output and are not read.
    void FarEndSends(std::string_view bytes, int delay = 0) {
        m_rx.Insert(bytes, m_clock.now + static_cast<std::uint32_t>(std::max(delay, 0)));
    }

    // What reached the far end, and when each byte finished.
    std::string Wire() const { return std::string(wire.begin(), wire.end()); }
    std::size_t Queued() const { return m_queue.size(); }
    bool Held() const { return m_held; }

    LineSettings settings;
    Timeouts timeouts = Timeouts::Normal;
    std::vector<std::uint8_t> wire;
    std::vector<std::uint32_t> wireAt;
    bool recordWire = true;          // off in benchmarks: count only
    std::size_t wireCount = 0;       // bytes that reached the far end
    std::size_t cut = 0;             // bytes shifted out during a break, lost
    std::size_t dropped = 0;         // bytes discarded from the queue
    std::size_t holdAfterBytes = 0;  // the far end sends XOFF once this many arrived; 0 never
    std::uint32_t timeLimitMs = 600000;
    std::vector<int> closeWaitsMs;
    std::vector<std::pair<std::uint32_t, bool>> breaks;
    int drains = 0;
    int discards = 0;
    long queueQueries = 0;
    long writeCalls = 0;

private:
    std::int32_t Since(std::uint32_t t) const { return static_cast<std::int32_t>(m_clock.now - t); }
    bool IsFlow(std::uint8_t b) const {
        return settings.outputXonXoff && (b == settings.xoffChar || b == settings.xonChar);
    }
    bool Arrived() const { return m_rx.Due(m_clock.now) && !IsFlow(m_rx.Next().byte); }

    // Brings the line up to the virtual clock: flow characters that have arrived take effect
    // at their time, and the transmitter sends what it could meanwhile.
    void Update(bool guard = true) {
        if (guard && !m_tripped && Since(m_start) > static_cast<std::int32_t>(timeLimitMs)) {
            m_tripped = true;  // once: destructors that close the device must not throw
            throw VirtualTimeLimit();
        }
        m_rx.Consume(m_clock.now, [this](const ArrivingBytes::Arrival& a) {
            if (!IsFlow(a.byte)) {
                return false;
            }
            Transmit(a.at);
            m_held = a.byte == settings.xoffChar;
            return true;
        });
        Transmit(m_clock.now);
    }

    // Sends from m_last up to `until`. Time is counted in rate-milliseconds: a byte of 10 bits
    // costs 10000 of them, a millisecond brings `rate`.
    void Transmit(std::uint32_t until) {
        const auto elapsed = static_cast<std::int32_t>(until - m_last);
        if (elapsed <= 0) {
            return;
        }
        const std::uint32_t from = m_last;
        m_last = until;
        if (m_held || m_queue.empty() || settings.baudRate <= 0) {
            m_credit = 0;  // an idle or held line saves no time for later
            return;
        }
        const std::int64_t rate = settings.baudRate;
        std::int64_t credit = m_credit + rate * elapsed;
        std::size_t n =
            std::min<std::size_t>(m_queue.size(), static_cast<std::size_t>(credit / 10000));
        if (holdAfterBytes > wireCount) {
            n = std::min(n, holdAfterBytes - wireCount);
        }
        if (m_break) {
            cut += n;
        } else {
            for (std::size_t i = 0; recordWire && i < n; ++i) {
                wire.push_back(m_queue[i]);
                const std::int64_t spent = static_cast<std::int64_t>(i + 1) * 10000 - m_credit;
                wireAt.push_back(from + static_cast<std::uint32_t>((spent + rate - 1) / rate));
            }
            wireCount += n;
        }
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
        credit -= static_cast<std::int64_t>(n) * 10000;
        if (n > 0 && holdAfterBytes != 0 && wireCount == holdAfterBytes) {
            m_held = true;
        }
        m_credit = m_held || m_queue.empty() ? 0 : credit;
    }

    VirtualClock& m_clock;
    std::uint32_t m_start;
    std::uint32_t m_last;  // the line has been simulated up to here
    std::int64_t m_credit = 0;
    bool m_open = false;
    bool m_held = false;
    bool m_break = false;
    bool m_tripped = false;
    std::deque<std::uint8_t> m_queue;
    ArrivingBytes m_rx;
};

}  // namespace wexley::test
