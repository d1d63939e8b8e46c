// A serial device in memory, on a virtual clock. It records every byte written (with the
// time and line rate) and every break, and delivers bytes queued by the test or by a peer
// that answers writes.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ArrivingBytes.h"
#include "SerialDevice.h"
#include "VirtualClock.h"

namespace wexley::test {

class FakeSerialDevice : public SerialDevice {
public:
    struct WriteRecord {
        std::uint32_t at;
        int rate;
        std::string bytes;
    };

    explicit FakeSerialDevice(VirtualClock& clock) : m_clock(clock) {}

    SerialError Open(const std::string& path) override {
        openedPaths.push_back(path);
        if (openResult == SerialError::None) {
            m_open = true;
            settings = LineSettings{};
            settings.baudRate = 38400;  // whatever the device had before
        }
        return openResult;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    int ReadyHandle() const override { return m_open ? readyHandle : -1; }

    bool GetSettings(LineSettings& out) override {
        if (failGetSettings || gone) {
            return false;
        }
        out = settings;
        return true;
    }
    bool SetSettings(const LineSettings& in) override {
        if (failSetSettings || gone || (refusedRate != 0 && in.baudRate == refusedRate)) {
            return false;
        }
        // A driver reads back the rate it really makes and refuses one too far off.
        const auto near = nearestRate.find(in.baudRate);
        const int made = near != nearestRate.end() ? near->second : in.baudRate;
        if (!RateWithinTolerance(in.baudRate, made)) {
            return false;
        }
        settings = in;
        settings.baudRate = made;
        rateChanges.push_back(made);
        return true;
    }
    bool SetTimeouts(Timeouts t) override {
        if (failTimeouts || (failSendingTimeouts && t == Timeouts::Sending)) {
            return false;
        }
        timeouts = t;
        timeoutChanges.push_back(t);
        return true;
    }

    IoStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        return Receive(buffer, capacity, count, timeouts == Timeouts::Normal);
    }
    IoStatus ReadNow(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        ++readNowCalls;
        m_clock.Advance(readNowCostMs);
        return Receive(buffer, capacity, count, false);
    }
    // What has arrived, waiting up to 10 ms for a first byte when asked to, as the real one.
    IoStatus Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& count,
                     bool waitForFirst) {
        count = 0;
        if (gone) {
            return IoStatus::Gone;
        }
        if (!Available() && waitForFirst) {
            // Wait up to 10 ms for a first byte.
            const std::uint32_t limit = m_clock.now + 10;
            if (rx.Due(limit)) {
                m_clock.now = rx.Next().at;
            } else {
                m_clock.Advance(10);
                return IoStatus::Ok;
            }
        }
        count = rx.Take(buffer, capacity, m_clock.now);
        return IoStatus::Ok;
    }

    IoStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        written = 0;
        if (gone) {
            return IoStatus::Gone;
        }
        if (held) {
            m_clock.Advance(2000);  // the write's bound runs out while the far end holds XOFF
            return IoStatus::Ok;
        }
        written = Take(data, length);
        if (written < length) {
            m_clock.Advance(2000);  // the write's bound runs out
        }
        return IoStatus::Ok;
    }

    IoStatus TryWrite(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        written = 0;
        if (gone) {
            return IoStatus::Gone;
        }
        if (!held) {
            written = Take(data, length);
        }
        return IoStatus::Ok;
    }

    // What the device takes of a write (all, or up to acceptLimit), recorded and passed on.
    std::size_t Take(const std::uint8_t* data, std::size_t length) {
        std::size_t take = length;
        if (acceptLimit >= 0) {
            take = std::min(take, static_cast<std::size_t>(acceptLimit));
            acceptLimit -= static_cast<long>(take);
        }
        const std::string bytes(reinterpret_cast<const char*>(data), take);
        writes.push_back({m_clock.now, settings.baudRate, bytes});
        if (peer) {
            peer(bytes);
        }
        return take;
    }

    bool SetBreak(bool on) override {
        if (gone) {
            return false;  // an unplugged adapter sends the cards nothing
        }
        breaks.push_back({m_clock.now, on});
        if (on && onBreak) {
            onBreak();
        }
        return true;
    }
    bool Drain() override {
        ++drains;
        return true;
    }
    bool OutputQueueCount(std::size_t& count) override {
        ++queueQueries;
        count = held ? 4096 : 0;  // a held line keeps its queue full
        return !failOutputQueue && !gone;
    }
    bool DiscardOutput() override { return !gone; }
    void ClearErrors() override {}
    bool Gone() override { return m_open && gone; }
    std::string LastErrorText() const override { return errorText; }
    bool RefusedAccess(NodeAccess& access) const override {
        if (refusedAccess) {
            access = *refusedAccess;
        }
        return refusedAccess.has_value();
    }

    // Bytes that arrive `delay` ms from now.
    void Queue(std::string_view bytes, int delay = 0) {
        rx.Append(bytes, m_clock.now + static_cast<std::uint32_t>(delay));
    }
    std::string Written() const {
        std::string all;
        for (const WriteRecord& w : writes) {
            all += w.bytes;
        }
        return all;
    }

    LineSettings settings;
    Timeouts timeouts = Timeouts::Normal;
    SerialError openResult = SerialError::None;
    std::string errorText;                    // the system's words for a failure
    std::optional<NodeAccess> refusedAccess;  // what a node refused as PermissionDenied allows
    bool failGetSettings = false;
    bool failSetSettings = false;
    bool failTimeouts = false;
    bool failSendingTimeouts = false;
    bool failOutputQueue = false;
    bool gone = false;
    bool held = false;  // the far end holds XOFF: writes take nothing
    int refusedRate = 0;
    std::map<int, int> nearestRate;  // rate asked for -> rate the driver makes instead
    int readyHandle = -1;            // none, unless a test sets one
    long acceptLimit = -1;           // bytes still accepted before writes fall short; -1 no limit
    int drains = 0;
    int readNowCalls = 0;
    int readNowCostMs = 0;  // virtual time each non-waiting read takes
    int queueQueries = 0;
    std::vector<Timeouts> timeoutChanges;
    std::function<void(const std::string&)> peer;
    std::function<void()> onBreak;
    std::vector<std::string> openedPaths;
    std::vector<WriteRecord> writes;
    std::vector<std::pair<std::uint32_t, bool>> breaks;
    std::vector<int> rateChanges;

private:
    bool Available() const { return rx.Due(m_clock.now); }

    VirtualClock& m_clock;
    bool m_open = false;
    ArrivingBytes rx;
};

}  // namespace wexley::test
