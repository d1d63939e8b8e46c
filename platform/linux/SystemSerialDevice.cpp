#include "SystemSerialDevice.h"

#include "PosixSerialDevice.h"
#include "Rfc2217Address.h"
#include "Rfc2217SerialDevice.h"

namespace wexley {

SystemSerialDevice::SystemSerialDevice()
    : m_local(std::make_unique<PosixSerialDevice>()),
      m_network(std::make_unique<Rfc2217SerialDevice>()),
      m_chosen(m_local.get()) {}

SystemSerialDevice::~SystemSerialDevice() = default;

// A network port takes no lock of the machine's: the server guards its own port.
SerialError SystemSerialDevice::Open(const std::string& path) {
    m_chosen->Close();
    m_chosen = telnet::IsRfc2217Path(path) ? m_network.get() : m_local.get();
    return m_chosen->Open(path);
}

void SystemSerialDevice::SetWaitHook(std::function<void()> hook) {
    m_network->SetWaitHook(std::move(hook));
}

std::unique_ptr<SerialDevice> CreateSerialDevice() {
    return std::make_unique<SystemSerialDevice>();
}

}  // namespace wexley
