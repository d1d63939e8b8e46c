// The window's port: binding it, losing it, waiting for it, binding it again, its line rate.
#include "TerminalSession.h"

#include "LinkHelpers.h"

namespace wexley {

namespace {

constexpr const char* kPortsSection = "Ports";
constexpr const char* kOptionsSection = "Options";

std::string Rate(int rate) {
    return std::to_string(rate) + " bit/s";
}

}  // namespace

std::string TerminalSession::PortLabel(int port) const {
    const std::string com = "COM" + std::to_string(port);
    std::string path = m_ports != nullptr && port > 0 ? m_ports->DevicePath(port) : "";
    if (path.empty() && port == m_port.number) {
        path = m_port.identity;  // away: named as the window knows it (a mapped path, a by-id)
    }
    return path.empty() ? com : path + " (" + com + ")";
}

void TerminalSession::ShowLine() {
    std::string line;
    switch (m_port.status) {
        case PortStatus::None:
            line = "No port";
            break;
        case PortStatus::Bound: {
            const int rate = m_pLink->LineRate();
            line =
                "COM" + std::to_string(m_port.number) + "  " + Rate(rate > 0 ? rate : m_nBaudRate);
            break;
        }
        case PortStatus::Waiting:
            line = "COM" + std::to_string(m_port.number) + "  away";
            break;
        case PortStatus::Refused:
            line = "COM" + std::to_string(m_port.number) + "  refused";
            break;
    }
    if (line != m_shownLine) {
        m_shownLine = line;
        m_ui.SetLineText(line);
    }
}

bool TerminalSession::ReconnectAutomatically() const {
    return m_settings.GetInt(kOptionsSection, "Reconnect", 1) != 0;
}

bool TerminalSession::BindPort(int port, const std::string& name) {
    m_reconnect.Stop();  // a port bound by hand ends the wait for another
    if (OpenPort(port, name)) {
        return true;
    }
    if (port <= 0) {
        return false;
    }
    // The operator chose it: the window waits for it, and says why it has not got it.
    const SerialError error =
        m_pLink->OpenError() == SerialError::None ? SerialError::Failed : m_pLink->OpenError();
    m_port.number = port;
    m_port.name = name;
    m_port.identity = m_ports != nullptr ? m_ports->IdentityOf(port) : std::string();
    m_port.status = error == SerialError::NoSuchDevice ? PortStatus::Waiting : PortStatus::Refused;
    m_port.reason = error;
    ShowMessage(WantedText(), Topic::Port);
    AwaitWanted();
    ShowLine();
    return false;
}

bool TerminalSession::OpenPort(int port, const std::string& name) {
    DropQueue();
    SetMode(TermMode::Idle);
    if (m_port.Bound()) {
        PortsInUse::Release(m_port.number);
        m_port.status = PortStatus::Waiting;
    }
    bool opened = false;
    if (port > 0) {
        opened = m_pLink->Open(port, name);
    }
    if (!opened) {
        m_pLink->Close();
        m_ui.SetTitle(kSelectPort);
        ShowLine();
        return false;
    }
    m_port.status = PortStatus::Bound;
    m_port.number = port;
    m_port.name = name;
    m_port.reason = SerialError::None;
    PortsInUse::Hold(port);
    if (m_ports != nullptr) {
        m_port.identity = m_ports->IdentityOf(port);
    }
    if (m_messageTopic == Topic::Port) {
        ShowMessage({});  // what it said of the port is no longer true
    }
    m_ui.SetTitle("Terminal - COM" + std::to_string(port));
    m_record.Event(LineEvent::Bound, "Bound to " + PortLabel(port) + ".");
    m_settings.SetInt(kPortsSection, "COM", port);
    m_settings.SetString(kPortsSection, "Name", m_port.name);
    m_settings.SetString(kPortsSection, "Identity", m_port.identity);
    Listen(Turn::Silent);  // on the new device
    ShowLine();
    return true;
}

int TerminalSession::FindWanted() const {
    if (m_ports == nullptr || m_port.identity.empty()) {
        return m_port.number;  // nothing to recognise it by but its number
    }
    const int port = m_ports->PortFromIdentity(m_port.identity, -1);
    if (port > 0) {
        return port;
    }
    // A node that keeps its name (a fixed UART, a mapped link) is its own identity; a number
    // that now stands for another device is never taken for it.
    if (m_port.number > 0 && m_ports->IdentityOf(m_port.number) == m_port.identity) {
        return m_port.number;
    }
    return -1;
}

ReopenResult TerminalSession::TryWanted(SerialError& error) {
    const int port = FindWanted();
    if (port <= 0 || PortsInUse::Held(port)) {
        m_port.status = PortStatus::Waiting;  // another window has it now: it stays there
        return ReopenResult::Absent;
    }
    const std::string name = port == m_port.number ? m_port.name : std::string();
    if (OpenPort(port, name)) {
        return ReopenResult::Bound;
    }
    // None: it opened, but the line could not be set up (the link has said how).
    error = m_pLink->OpenError() == SerialError::None ? SerialError::Failed : m_pLink->OpenError();
    m_port.number = port;
    m_port.name = name;
    const bool listed = m_ports != nullptr && m_ports->PortFromIdentity(m_port.identity, -1) > 0;
    // Unlisted and missing: not back yet, rather than back and refusing.
    if (!listed && error == SerialError::NoSuchDevice) {
        m_port.status = PortStatus::Waiting;
        return ReopenResult::Absent;
    }
    m_port.status = PortStatus::Refused;
    m_port.reason = error;
    return ReopenResult::Refused;
}

void TerminalSession::AwaitWanted() {
    ShowLine();
    m_reconnect.Lost(m_port.identity);
}

std::string TerminalSession::WantedText() const {
    const std::string label = PortLabel(m_port.number);
    const std::string then =
        ReconnectAutomatically() ? " The window binds it when it can." : std::string();
    if (m_port.status == PortStatus::Refused) {
        return OpenErrorText(m_port.reason, label, m_pLink ? m_pLink->OpenErrorReason() : "") +
               then;
    }
    if (PortsInUse::Held(FindWanted())) {
        return label + " is in use by another window." + then;
    }
    return "There is no serial device " + label + " now." + then;
}

// An unplugged adapter: say so once and stop reading, instead of failing every tick.
void TerminalSession::ReportDeviceGone(const std::string& text) {
    const bool wasBound = m_port.Bound();
    if (wasBound) {
        PortsInUse::Release(m_port.number);
    }
    m_queue.Clear();  // nothing more can reach the card; the message below says so
    m_pLink->Close();
    m_port.status = PortStatus::Waiting;
    if (wasBound) {
        ShowMessage(
            text.empty() ? OpenErrorText(SerialError::Gone, PortLabel(m_port.number)) : text,
            Topic::Port, LineEvent::Gone);
    }
    m_ui.SetTitle(kSelectPort);
    AwaitWanted();
}

void TerminalSession::PortsChanged() {
    if (!m_pLink) {
        return;
    }
    if (OperationGate::Active()) {
        // Tried again once the operation is over: the timer is put off the same way.
        m_ui.StartReconnectTimer(Reconnect::kRetryMs);
        return;
    }
    m_reconnect.PortsChanged();  // nothing while the port dialog has the link
}

void TerminalSession::PortMoved(const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    if (m_settings.GetString(kPortsSection, "Identity", "") == from) {
        m_settings.SetString(kPortsSection, "Identity", to);
        m_settings.SetString(kPortsSection, "Name", "");
    }
    if (m_port.identity != from) {
        return;
    }
    m_port.identity = to;
    if (m_port.Wanted()) {
        m_port.name.clear();  // it named the entry of the old path
        m_reconnect.Moved(to);
    }
}

void TerminalSession::ReconnectTick() {
    if (!m_pLink) {
        return;
    }
    if (OperationGate::Active()) {
        m_ui.StartReconnectTimer(Reconnect::kRetryMs);
        return;
    }
    m_reconnect.Tick();
}

void TerminalSession::OnReconnect() {
    const bool on = !ReconnectAutomatically();
    m_settings.SetInt(kOptionsSection, "Reconnect", on ? 1 : 0);
    if (on && m_port.Wanted()) {
        m_reconnect.Lost(m_port.identity);
        m_reconnect.PortsChanged();  // it may be there already
    }
}

// The same steps as Reset Com Port: bound at 9600 and identified, then the window's rate,
// so the cards follow. Capture goes on into the same file; an operation the vanishing
// ended stays ended.
ReopenResult TerminalSession::Reopen(SerialError& error) {
    if (!ReconnectAutomatically() || OperationGate::Active() ||
        m_nTermMode == TermMode::Searching || m_nTermMode == TermMode::Downloading) {
        return ReopenResult::Absent;  // the operator binds it, or the next event tries
    }
    // Nobody asked for this attempt just now: what goes wrong goes to the status bar, as a
    // box for every attempt would pile up while the operator is away.
    m_pLink->SetBackground(true);
    m_pLink->SetIdentifyOnOpen(false);  // RestoreRate knows which rate to ask at first
    const ReopenResult result = TryWanted(error);
    m_pLink->SetIdentifyOnOpen(true);
    if (result == ReopenResult::Bound) {
        RestoreRate();
    }
    m_pLink->SetBackground(false);
    const std::string unshown = m_pLink->TakeUnshownBox();
    if (result == ReopenResult::Bound && !unshown.empty()) {
        ShowMessage(PortLabel(m_port.number) + ": " + unshown, Topic::Port);
    }
    ShowLine();
    return result;
}

void TerminalSession::RestoreRate() {
    m_pLink->SetAddress(static_cast<std::uint8_t>(LeadingHexNumber(m_strCardAddress) & 0xFF));
    const std::string label = PortLabel(m_port.number);
    // An adapter pulled and put back does not reset the cards, the commonest return: they still
    // listen at the window's rate, so that is asked first, once. Cards switched off and on
    // meanwhile listen at 9600, and are asked to follow the window again.
    bool answered =
        m_nBaudRate != AMiniTessel::kOpenRate && m_pLink->IdentifyAtRate(m_nBaudRate, true);
    if (!answered) {
        answered = m_pLink->IdentifyAtRate(AMiniTessel::kOpenRate);
        if (answered && m_nBaudRate != AMiniTessel::kOpenRate) {
            m_pLink->ChangeRateIdentified(m_nBaudRate);  // it answered a moment ago
        }
    }
    const int rate = m_pLink->LineRate();
    // A capture went on through the gap: the news of the return must not hide it.
    const std::string capturing = m_records.Capturing() && !m_records.CaptureTarget().empty()
                                      ? " Capturing to " + m_records.CaptureTarget() + "."
                                      : std::string();
    if (answered) {
        ShowMessage(kReconnected + label + "; the cards answer at " + Rate(rate) + "." + capturing);
    } else {
        const std::string tried = m_nBaudRate != AMiniTessel::kOpenRate
                                      ? Rate(AMiniTessel::kOpenRate) + " or " + Rate(m_nBaudRate)
                                      : Rate(AMiniTessel::kOpenRate);
        ShowMessage(label + " is back, but no card answered at " + tried + "." + capturing);
    }
}

void TerminalSession::ReconnectFailed(SerialError error) {
    (void)error;  // the port state holds it
    ShowMessage(WantedText(), Topic::Port);
}

void TerminalSession::OnNewBaudRate(int rate) {
    if (!m_port.Bound()) {
        m_nBaudRate = rate;  // the next bind asks the cards for it
        ShowLine();
        return;
    }
    StopPoll();
    const bool changed = m_pLink->ChangeRate(rate, m_strCardAddress);
    const int line = m_pLink->LineRate();
    if (changed || line <= 0) {
        m_nBaudRate = rate;
    } else {
        m_nBaudRate = line;
        if (!RateWithinTolerance(rate, line)) {
            ShowMessage(m_pLink->Identified()
                            ? "The cards did not take " + Rate(rate) + "; the line stays at " +
                                  Rate(line) + "."
                            : "No card answered at " + Rate(line) + "; the line stays at it.");
        }
    }
    Listen(Turn::Silent);
    ShowLine();
}

void TerminalSession::OnResetComPort() {
    if (!CanResetComPort()) {
        return;
    }
    const int port = m_pLink->IsOpen() ? m_pLink->Port() : m_port.number;
    m_pLink->Close();
    m_clock.Sleep(100);
    if (BindPort(port, m_port.name)) {
        m_pLink->ChangeRate(m_nBaudRate, m_strCardAddress);
        ShowLine();
    }
}

void TerminalSession::OnSerialPortInterface() {
    // The operator chooses now; the dialog has the link, so nothing may reopen it meanwhile.
    m_reconnect.Stop();
    StopPoll();
    const PortState before = m_port;
    // The window lets go of its port here, so another window may take it meanwhile.
    if (m_port.Bound()) {
        PortsInUse::Release(m_port.number);
        m_port.status = PortStatus::Waiting;
    }
    m_pLink->Close();
    int port = before.number;
    std::string name = before.name;
    int rate = m_nBaudRate;
    const PortDialogEnd end = m_ui.RunPortDialog(*m_pLink, port, name, rate);
    switch (end) {
        case PortDialogEnd::NoPort:
            m_pLink->Close();
            m_port = PortState{};
            m_ui.SetTitle(kSelectPort);
            ShowMessage("The window has no port now.");
            ShowLine();
            return;
        case PortDialogEnd::Absent:
            m_pLink->Close();
            m_nBaudRate = rate;
            m_port.status = PortStatus::Waiting;
            m_port.number = port;
            m_port.name = name;
            m_port.identity = m_ports != nullptr ? m_ports->IdentityOf(port) : std::string();
            if (m_port.identity.empty()) {
                m_port.identity = before.number == port ? before.identity : std::string();
            }
            m_ui.SetTitle(kSelectPort);
            ShowMessage(WantedText(), Topic::Port);
            AwaitWanted();
            return;
        case PortDialogEnd::Cancelled:
            if (!before.Bound()) {
                // Still without it: the wait goes on, or there was nothing to wait for. Its
                // device map entry may have moved meanwhile.
                const PortState meanwhile = m_port;
                m_port = before;
                if (meanwhile.identity != before.identity) {
                    m_port.identity = meanwhile.identity;
                    m_port.name.clear();
                }
                if (m_port.Wanted()) {
                    AwaitWanted();
                    m_reconnect.PortsChanged();  // it may have come while the dialog was open
                }
                ShowLine();
                return;
            }
            break;
        case PortDialogEnd::Opened:
            break;
    }
    m_nBaudRate = rate;
    if (BindPort(port, name)) {
        m_pLink->ChangeRate(m_nBaudRate, m_strCardAddress);
    }
    Listen(Turn::Silent);
    ShowLine();
}

}  // namespace wexley
