// File > Session Log...: the log's records are SessionRecords'; the window adds what the
// log's first line says of its port.
#include "TerminalSession.h"

namespace wexley {

void TerminalSession::OnSessionLog() {
    const std::string port = m_port.number > 0 ? "COM" + std::to_string(m_port.number) : "none";
    m_records.OnSessionLog(port, m_port.Bound()
                                     ? "Session log opened; bound to " + PortLabel(m_port.number) +
                                           " at " + std::to_string(m_nBaudRate) + " bit/s."
                                     : "Session log opened; no port.");
}

}  // namespace wexley
