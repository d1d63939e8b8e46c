// Follows received bytes from the emulation to the screen: it stands between the emulation
// and the capture file, counting what passes, and, as the screen's event filter, notes the
// wall-clock time of the last paint that came after new bytes. A benchmark in another
// process compares that time with when the feeder wrote its last byte.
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

    bool Write(const std::uint8_t* data, std::size_t count) override {
        m_received += count;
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
            timespec wall{};
            ::clock_gettime(CLOCK_REALTIME, &wall);
            m_lastShownAt = static_cast<double>(wall.tv_sec) + wall.tv_nsec / 1e9;
        }
        return false;
    }

private:
    CaptureSink& m_file;
    std::size_t m_received = 0;
    std::size_t m_receivedAtPaint = 0;
    int m_paints = 0;
    double m_lastShownAt = 0;
};

}  // namespace wexley
