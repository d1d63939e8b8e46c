// A serial device on Linux: /dev/ttyS*, ttyUSB*, ttyACM*, a pseudo-terminal, or any tty.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "SerialDevice.h"
#include "UucpLock.h"

namespace wexley {

class PosixSerialDevice final : public SerialDevice {
public:
    PosixSerialDevice() = default;
    ~PosixSerialDevice() override;
    PosixSerialDevice(const PosixSerialDevice&) = delete;
    PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

    // Exclusive: refused as busy while a live UUCP lock file names the port (programs that
    // take neither flock nor TIOCEXCL), then an flock that every cooperating program honours
    // (root included), then TIOCEXCL against the rest.
    SerialError Open(const std::string& path) override;
    // Where to look for UUCP lock files; tests give a folder of their own.
    void SetUucpLockPlaces(UucpLockPlaces places) { m_lockPlaces = std::move(places); }
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    int ReadyHandle() const override { return m_fd; }

    bool GetSettings(LineSettings& settings) override;
    bool SetSettings(const LineSettings& settings) override;
    bool SetTimeouts(Timeouts timeouts) override;

    IoStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override;
    IoStatus ReadNow(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override;
    IoStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override;
    IoStatus TryWrite(const std::uint8_t* data, std::size_t length, std::size_t& written) override;

    bool SetBreak(bool on) override;
    bool Drain() override;
    bool OutputQueueCount(std::size_t& count) override;
    bool DiscardOutput() override;
    void ClearErrors() override {}  // Linux keeps no latched error state on a tty
    bool Gone() override;
    std::string LastErrorText() const override;
    bool RefusedAccess(NodeAccess& access) const override;

    int Fd() const { return m_fd; }

    static constexpr int kFirstByteWaitMs = 10;
    static constexpr int kWriteLimitMs = 2000;

private:
    IoStatus Fail(int error);
    // What has arrived, waiting up to kFirstByteWaitMs for a first byte when asked to.
    IoStatus Take(std::uint8_t* buffer, std::size_t capacity, std::size_t& count,
                  bool waitForFirst);

    int m_fd = -1;
    Timeouts m_timeouts = Timeouts::Normal;
    int m_errno = 0;
    std::optional<NodeAccess> m_refused;  // what the node of the last refused open allows
    UucpLockPlaces m_lockPlaces;
};

}  // namespace wexley
