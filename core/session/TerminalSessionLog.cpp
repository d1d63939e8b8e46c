// The window's records of its line: the session log, started and stopped from File > Session
// Log... and fed with what crosses the line and what the status bar says; and the line
// monitor, fed by the link's tap while it is open.
#include <algorithm>
#include <chrono>

#include "TerminalSession.h"

namespace wexley {

namespace {

constexpr const char* kLogSection = "SessionLog";

constexpr std::pair<SessionLogSettings::Rotation, const char*> kRotations[] = {
    {SessionLogSettings::Rotation::None, "none"},
    {SessionLogSettings::Rotation::Daily, "daily"},
    {SessionLogSettings::Rotation::Size, "size"}};

constexpr int kMaxLogMegabytes = 4096;

}  // namespace

SessionLogSettings TerminalSession::SessionLogSetting() {
    SessionLogSettings log;
    log.folder = m_settings.GetString(kLogSection, "Folder", "");
    log.nameTemplate =
        m_settings.GetString(kLogSection, "Template", SessionLogSettings::kDefaultTemplate);
    log.append = m_settings.GetInt(kLogSection, "Append", 1) != 0;
    const std::string rotation = m_settings.GetString(kLogSection, "Rotation", "daily");
    for (const auto& [value, name] : kRotations) {
        log.rotation = rotation == name ? value : log.rotation;
    }
    const int megabytes =
        std::clamp(m_settings.GetInt(kLogSection, "MaxMB", 10), 1, kMaxLogMegabytes);
    log.maxBytes = static_cast<std::uint64_t>(megabytes) * 1024 * 1024;
    return log;
}

void TerminalSession::SetSessionLogSetting(const SessionLogSettings& log) {
    m_settings.SetString(kLogSection, "Folder", log.folder);
    m_settings.SetString(kLogSection, "Template", log.nameTemplate);
    m_settings.SetInt(kLogSection, "Append", log.append ? 1 : 0);
    for (const auto& [value, name] : kRotations) {
        if (value == log.rotation) {
            m_settings.SetString(kLogSection, "Rotation", name);
        }
    }
    m_settings.SetInt(kLogSection, "MaxMB",
                      static_cast<int>(std::clamp<std::uint64_t>(log.maxBytes / (1024 * 1024), 1,
                                                                 kMaxLogMegabytes)));
}

void TerminalSession::OnSessionLog() {
    if (m_log.Active()) {
        const std::string path = m_log.Path();
        m_log.Event("Session log closed.");
        m_log.Stop();
        ShowMessage("Session log closed: " + path + ".");
        return;
    }
    SessionLogSettings log = SessionLogSetting();
    if (!m_ui.AskSessionLog(log)) {
        return;
    }
    SetSessionLogSetting(log);
    const std::string port = m_port.number > 0 ? "COM" + std::to_string(m_port.number) : "none";
    if (!m_log.Start(log, port)) {
        m_ui.MessageBox("Unable to open the session log!\n" + m_log.ErrorText());
        return;
    }
    m_log.Event(m_port.Bound() ? "Session log opened; bound to " + PortLabel(m_port.number) +
                                     " at " + std::to_string(m_nBaudRate) + " bit/s."
                               : "Session log opened; no port.");
    ShowMessage("Logging to " + m_log.Path() + ".");
    ScheduleFlush();
}

void TerminalSession::LogBytes(bool sent, const std::uint8_t* data, std::size_t count) {
    if (!m_log.Active()) {
        return;
    }
    const bool written = sent ? m_log.Sent(data, count) : m_log.Received(data, count);
    if (!written) {
        LogFailed();
        return;
    }
    ScheduleFlush();
}

void TerminalSession::LogEvent(const std::string& text) {
    if (!m_log.Active() || text.empty()) {
        return;
    }
    if (!m_log.Event(text)) {
        LogFailed();
        return;
    }
    ScheduleFlush();
}

LineMonitor& TerminalSession::StartMonitor() {
    if (!m_monitor) {
        m_monitor = std::make_unique<LineMonitor>(m_clock, [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        });
        LineMonitor& monitor = *m_monitor;
        m_pLink->SetLineTap([&monitor](LineDirection direction, const std::uint8_t* data,
                                       std::size_t count, const std::string& exchange) {
            monitor.Bytes(direction, data, count, exchange);
        });
    }
    return *m_monitor;
}

void TerminalSession::StopMonitor() {
    if (m_pLink) {
        m_pLink->SetLineTap(nullptr);
    }
    m_monitor.reset();
}

// As a capture that cannot be written: the log stops, and the operator is told at once.
void TerminalSession::LogFailed() {
    m_ui.MessageBox("The session log stopped: " + m_log.ErrorText());
}

}  // namespace wexley
