// The serial device of this system, for a terminal window and the command-line tool: a local
// port (platform/linux: termios) or, for a path "rfc2217://HOST:PORT", a port served over the
// network. The choice is made at each Open, so one window can move between the two.
#pragma once

#include <memory>

#include "SerialDevice.h"

namespace wexley {

class SystemSerialDevice final : public SerialDevice {
public:
    SystemSerialDevice();
    ~SystemSerialDevice() override;
    SystemSerialDevice(const SystemSerialDevice&) = delete;
    SystemSerialDevice& operator=(const SystemSerialDevice&) = delete;

    // Closes the one open before, then opens `path` with the kind it names.
    SerialError Open(const std::string& path) override;
    void Close() override { m_chosen->Close(); }
    bool IsOpen() const override { return m_chosen->IsOpen(); }
    void SetWaitHook(std::function<void()> hook) override;

    bool GetSettings(LineSettings& settings) override { return m_chosen->GetSettings(settings); }
    bool SetSettings(const LineSettings& settings) override {
        return m_chosen->SetSettings(settings);
    }
    bool SetTimeouts(Timeouts timeouts) override { return m_chosen->SetTimeouts(timeouts); }

    IoStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        return m_chosen->Read(buffer, capacity, count);
    }
    IoStatus ReadNow(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        return m_chosen->ReadNow(buffer, capacity, count);
    }
    IoStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        return m_chosen->Write(data, length, written);
    }
    IoStatus TryWrite(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        return m_chosen->TryWrite(data, length, written);
    }

    bool SetBreak(bool on) override { return m_chosen->SetBreak(on); }
    bool Drain() override { return m_chosen->Drain(); }
    bool OutputQueueCount(std::size_t& count) override { return m_chosen->OutputQueueCount(count); }
    bool DiscardOutput() override { return m_chosen->DiscardOutput(); }
    void ClearErrors() override { m_chosen->ClearErrors(); }
    int ReadyHandle() const override { return m_chosen->ReadyHandle(); }
    bool Gone() override { return m_chosen->Gone(); }
    std::string LastErrorText() const override { return m_chosen->LastErrorText(); }
    bool RefusedAccess(NodeAccess& access) const override {
        return m_chosen->RefusedAccess(access);
    }

private:
    std::unique_ptr<SerialDevice> m_local;
    std::unique_ptr<SerialDevice> m_network;
    SerialDevice* m_chosen;
};

std::unique_ptr<SerialDevice> CreateSerialDevice();

}  // namespace wexley
