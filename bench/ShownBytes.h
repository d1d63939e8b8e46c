// Follows received bytes from the emulation to the screen: it stands between the emulation
// and the capture file, counting what passes, and, as the screen's event filter, notes the
// wall-clock time of the last paint that came after new bytes, and of the last bytes taken
// in. A benchmark in another process compares those times with when the feeder wrote its
// last byte.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "CaptureSink.h"

namespace wexley {

class ShownBytes final : public QObject, public CaptureSink {
public:
    explicit ShownBytes(CaptureSink& file) : m_file(file) {}

    std::size_t Received() const { return m_received; }
    int Paints() const { return m_paints; }
    // Bytes that reached the emulation after its last paint (0: the screen shows them all).
    std::size_t Unshown() const { return m_received - m_receivedAtPaint; }
    // Seconds since the epoch of the last paint after new bytes (0: none yet).
    double LastShownAt() const { return m_lastShownAt; }
    // Seconds since the epoch when the last bytes reached the emulation (0: none yet).
    double LastReceivedAt() const { return m_lastReceivedAt; }

    bool Write(const std::uint8_t* data, std::size_t count) override {
        m_received += count;
        if (count > 0) {
            m_lastReceivedAt = Now();
        }
        return m_file.Write(data, count);
    }
    void Close() override { m_file.Close(); }
    std::string ErrorText() const override { return m_file.ErrorText(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        ++m_paints;
        if (m_received != m_receivedAtPaint) {
            m_receivedAtPaint = m_received;
            m_lastShownAt = Now();
        }
        return false;
    }

private:
    static double Now() {
        timespec wall{};
        ::clock_gettime(CLOCK_REALTIME, &wall);
        return static_cast<double>(wall.tv_sec) + static_cast<double>(wall.tv_nsec) / 1e9;
    }

    CaptureSink& m_file;
    std::size_t m_received = 0;
    std::size_t m_receivedAtPaint = 0;
    int m_paints = 0;
    double m_lastShownAt = 0;
    double m_lastReceivedAt = 0;
};

}  // namespace wexley
