#include "TerminalSession.h"

#include <algorithm>

#include "CardMessages.h"
#include "MouseSelection.h"

namespace wexley {

namespace {

constexpr const char* kPortsSection = "Ports";
constexpr const char* kCaptureSection = "Capture";
constexpr const char* kOptionsSection = "Options";

}  // namespace

TerminalSession::TerminalSession(TerminalUi& ui, Settings& settings, SerialDevice& device,
                                 Clock& clock, PortLookup* ports)
    : m_emulation(m_editScreen, &ui),
      m_ui(ui),
      m_settings(settings),
      m_device(device),
      m_clock(clock),
      m_ports(ports),
      m_readBuffer(kTurnBytes) {}

TerminalSession::~TerminalSession() {
    Destroy();
}

void TerminalSession::FirstShow() {
    m_editScreen.SetWindowText({});
    m_ui.SetTitle(kSelectPort);
    m_nPortNumber = m_settings.GetInt(kPortsSection, "COM", -1);
    m_strPortName = m_settings.GetString(kPortsSection, "Name", "");
    m_bReconnect = m_settings.GetInt(kOptionsSection, "Reconnect", 1) != 0;
    // The adapter may be back under another number; its stored name then names another port.
    const std::string identity = m_settings.GetString(kPortsSection, "Identity", "");
    if (!identity.empty() && m_ports != nullptr && m_nPortNumber >= 0) {
        const int port = m_ports->PortFromIdentity(identity, m_nPortNumber);
        if (port != m_nPortNumber) {
            m_nPortNumber = port;
            m_strPortName.clear();
        }
    }
    m_pLink = std::make_unique<AMiniTessel>(m_device, m_clock, m_ui, m_ports);
    m_pLink->SetMode(LinkMode::Idle, true);
    if (m_nPortNumber >= 0 && !PortsInUse::Held(m_nPortNumber)) {
        BindPort(m_nPortNumber, m_strPortName);
    } else {
        m_nPortNumber = -1;
    }
    if (m_pLink->Identified()) {
        m_pLink->ChangeRate(m_nBaudRate);
    }
    m_pLink->SetRepaintTerminal(true);
    m_shown = true;
    Listen(Turn::Silent);
    m_strCardAddress = "00";
    RefreshButtons();
}

bool TerminalSession::Poll() {
    FlushQueue();
    const Turn turn = ReadTurn();
    RefreshButtons();
    Listen(turn);
    return turn != Turn::Silent;
}

TerminalSession::Turn TerminalSession::ReadTurn() {
    if (!m_pLink || !m_pLink->IsOpen()) {
        return Turn::Silent;
    }
    const std::uint32_t start = m_clock.Ticks();
    std::size_t total = 0;
    Turn turn = Turn::Cut;
    while (total < kTurnBytes) {
        int count = 0;
        const int room = static_cast<int>(kTurnBytes - total);
        if (!m_pLink->ReadNow(m_readBuffer.data(), room, count) || count <= 0) {
            if (m_pLink->DeviceGone()) {
                ReportDeviceGone();
            }
            if (total == 0) {
                turn = Turn::Silent;
            } else if (total < kGatherBelow) {
                turn = Turn::Drained;
            }
            break;
        }
        m_emulation.ShowReceived(m_readBuffer.data(), static_cast<std::uint32_t>(count));
        total += static_cast<std::size_t>(count);
        if (TickDiff(m_clock.Ticks(), start) >= kTurnMs) {
            break;  // the emulation is the slow part; the rest waits for the next turn
        }
    }
    if (total > 0) {
        ScheduleFlush();
    }
    return turn;
}

void TerminalSession::ResumePoll() {
    if (m_shown && m_tickMs == 0) {
        StartTicks(kRetryMs);
    }
}

// A silent line costs nothing: the device's readiness (bytes or a hang-up) wakes the next
// turn. A turn cut short by its budget is woken again at once, as the line is still
// readable, but only after the window has painted and taken its input. A turn that drained a
// busy line looks again after kGatherMs, so a steady stream is read in a few large gulps
// instead of one wake-up for each few bytes that arrive.
void TerminalSession::Listen(Turn turn) {
    if (!m_shown) {
        return;
    }
    if (!m_pLink || !m_pLink->IsOpen()) {
        StopPoll();
        return;
    }
    const int handle = m_pLink->ReadyHandle();
    int period = 0;
    if (turn == Turn::Drained) {
        period = kGatherMs;
    } else if (!m_queue.Empty() || handle < 0) {
        period = kRetryMs;
    }
    if (period != m_tickMs) {
        // Stopping ends the wait too: gathering does not wake for every byte. (A wait that
        // fired has ended already.)
        if (period == 0 || m_tickMs != 0) {
            StopPoll();
        }
        if (period > 0) {
            StartTicks(period);
        }
    }
    if (handle >= 0 && turn != Turn::Drained) {
        m_ui.WaitReadable(handle);
    }
}

void TerminalSession::StartTicks(int periodMs) {
    m_tickMs = periodMs;
    m_ui.StartPoll(periodMs);
}

void TerminalSession::StopPoll() {
    m_tickMs = 0;
    m_ui.StopPoll();
}

void TerminalSession::ScheduleFlush() {
    if (!m_flushArmed && m_emulation.CapturePending() > 0) {
        m_flushArmed = true;
        m_ui.StartFlushTimer(kCaptureFlushMs);
    }
}

void TerminalSession::FlushCapture() {
    m_flushArmed = false;
    m_emulation.FlushCapture();
}

void TerminalSession::RefreshButtons() {
    const std::string label =
        m_nTermMode == TermMode::Configuring ? kConfigDoneLabel : kConfigureLabel;
    if (label != m_shownLabel) {
        m_shownLabel = label;
        m_ui.SetConfigureLabel(label);
    }
    const int statusEnabled = m_nTermMode == TermMode::Idle ? 1 : 0;
    if (statusEnabled != m_statusShown) {
        m_statusShown = statusEnabled;
        m_ui.SetStatusEnabled(statusEnabled != 0);
    }
}

void TerminalSession::SetMode(TermMode mode) {
    m_nTermMode = mode;
    RefreshButtons();
}

bool TerminalSession::BindPort(int port, const std::string& name) {
    m_reconnect.Stop();  // a port bound by hand ends the wait for the lost one
    return OpenPort(port, name, true);
}

bool TerminalSession::OpenPort(int port, const std::string& name, bool report) {
    DropQueue();
    SetMode(TermMode::Idle);
    if (m_pLink->IsOpen()) {
        PortsInUse::Release(m_nPortNumber);
    }
    if (port > 0 && m_pLink->Open(port, name)) {
        m_nPortNumber = port;
        m_strPortName = name;
        PortsInUse::Hold(port);
        m_nLostPort = -1;
        m_identity = m_ports != nullptr ? m_ports->IdentityOf(port) : std::string();
        if (m_goneReported) {
            m_goneReported = false;
            ShowMessage({});  // the vanished device is no longer news
        }
        m_ui.SetTitle("Terminal - COM" + std::to_string(port));
        m_settings.SetInt(kPortsSection, "COM", port);
        m_settings.SetString(kPortsSection, "Name", m_strPortName);
        m_settings.SetString(kPortsSection, "Identity", m_identity);
        Listen(Turn::Silent);  // on the new device
        return true;
    }
    if (report) {
        ReportOpenFailure(port);
    }
    m_nPortNumber = -1;
    m_pLink->Close();
    m_ui.SetTitle(kSelectPort);
    return false;
}

// The link shows no box for a device that will not open; the status bar says why.
void TerminalSession::ReportOpenFailure(int port) {
    const SerialError error = m_pLink->OpenError();
    if (error == SerialError::None || port <= 0) {
        return;
    }
    const std::string path = m_ports != nullptr ? m_ports->DevicePath(port) : std::string();
    ShowMessage(OpenErrorText(error, path.empty() ? "COM" + std::to_string(port) : path,
                              m_pLink->OpenErrorReason()));
}

// An unplugged adapter: say so once and stop reading, instead of failing every tick.
void TerminalSession::ReportDeviceGone(const std::string& text) {
    const std::string path = m_ports != nullptr ? m_ports->DevicePath(m_nPortNumber) : "";
    if (m_nPortNumber > 0) {
        PortsInUse::Release(m_nPortNumber);
        m_nLostPort = m_nPortNumber;
    }
    m_queue.Clear();  // nothing more can reach the card; the message below says so
    m_pLink->Close();
    if (!m_goneReported) {
        m_goneReported = true;
        const std::string name = path.empty() ? "COM" + std::to_string(m_nPortNumber) : path;
        ShowMessage(text.empty() ? OpenErrorText(SerialError::Gone, name) : text);
    }
    m_nPortNumber = -1;
    m_ui.SetTitle(kSelectPort);
    if (m_bReconnect) {
        m_reconnect.Lost(m_identity);
    }
}

void TerminalSession::PortsChanged() {
    if (m_pLink) {
        m_reconnect.PortsChanged();
    }
}

void TerminalSession::ReconnectTick() {
    if (m_pLink) {
        m_reconnect.Tick();
    }
}

void TerminalSession::OnReconnect() {
    m_bReconnect = !m_bReconnect;
    m_settings.SetInt(kOptionsSection, "Reconnect", m_bReconnect ? 1 : 0);
    if (!m_bReconnect) {
        m_reconnect.Stop();
    } else if (m_goneReported) {
        m_reconnect.Lost(m_identity);  // still unbound since its device went
    }
}

// The same steps as Reset Com Port: bound at 9600 and identified, then the window's rate,
// so the cards follow. Capture goes on into the same file; an operation the vanishing
// ended stays ended.
ReopenResult TerminalSession::Reopen(SerialError& error) {
    if (m_ports == nullptr || m_nTermMode == TermMode::Searching ||
        m_nTermMode == TermMode::Downloading) {
        return ReopenResult::Absent;  // an operation holds the line; the next event tries
    }
    int port = m_ports->PortFromIdentity(m_identity, -1);
    const bool listed = port > 0;
    // A node that keeps its name (a fixed UART, a mapped link) is its own identity.
    if (!listed && m_nLostPort > 0 && m_ports->IdentityOf(m_nLostPort) == m_identity) {
        port = m_nLostPort;
    }
    if (port <= 0 || PortsInUse::Held(port)) {
        return ReopenResult::Absent;  // another window has it now: it stays there
    }
    m_nTriedPort = port;
    const std::string name = port == m_nLostPort ? m_strPortName : std::string();
    if (!OpenPort(port, name, false)) {
        // None: it opened, but the line could not be set up (the link has said how).
        error =
            m_pLink->OpenError() == SerialError::None ? SerialError::Failed : m_pLink->OpenError();
        // Unlisted and missing: not back yet, rather than back and refusing.
        return !listed && error == SerialError::NoSuchDevice ? ReopenResult::Absent
                                                             : ReopenResult::Refused;
    }
    m_pLink->ChangeRate(m_nBaudRate, m_strCardAddress);
    ShowMessage(kReconnected + m_ports->DevicePath(port));
    return ReopenResult::Bound;
}

void TerminalSession::ReconnectFailed(SerialError error) {
    const std::string path = m_ports != nullptr ? m_ports->DevicePath(m_nTriedPort) : "";
    ShowMessage(OpenErrorText(error, path.empty() ? m_identity : path,
                              m_pLink ? m_pLink->OpenErrorReason() : std::string()));
}

void TerminalSession::OnNewBaudRate(int rate) {
    m_nBaudRate = rate;
    StopPoll();
    m_pLink->ChangeRate(m_nBaudRate, m_strCardAddress);
    Listen(Turn::Silent);
}

void TerminalSession::OnResetComPort() {
    if (!CanResetComPort()) {
        return;
    }
    const int port = m_pLink->IsOpen() ? m_pLink->Port() : m_nLostPort;
    m_pLink->Close();
    m_clock.Sleep(100);
    if (BindPort(port, m_strPortName)) {
        m_pLink->ChangeRate(m_nBaudRate, m_strCardAddress);
    }
}

void TerminalSession::OnSerialPortInterface() {
    // The operator chooses now; the dialog has the link, so nothing may reopen it meanwhile.
    m_reconnect.Stop();
    StopPoll();
    // The window lets go of its port here, so another window may take it meanwhile.
    if (m_pLink->IsOpen()) {
        PortsInUse::Release(m_nPortNumber);
    }
    m_pLink->Close();
    int port = m_nPortNumber;
    std::string name = m_strPortName;
    int rate = m_nBaudRate;
    m_ui.RunPortDialog(*m_pLink, port, name, rate);
    m_strPortName = name;
    m_nPortNumber = port;
    m_nBaudRate = rate;
    if (BindPort(m_nPortNumber, m_strPortName)) {
        m_pLink->ChangeRate(m_nBaudRate, m_strCardAddress);
    }
    Listen(Turn::Silent);
}

void TerminalSession::OnTruncate80() {
    m_emulation.SetTruncate80(!m_emulation.Truncate80());
    if (m_emulation.Truncate80()) {
        m_emulation.SetWrap80(false);
    }
}

void TerminalSession::OnWrap80() {
    m_emulation.SetWrap80(!m_emulation.Wrap80());
    if (m_emulation.Wrap80()) {
        m_emulation.SetTruncate80(false);
    }
}

void TerminalSession::OnMouseSelection() {
    m_bMouseSelection = !m_bMouseSelection;
}

void TerminalSession::OnClearScreen() {
    m_emulation.ClearScreen();
}

bool TerminalSession::CheckCardAddress() {
    if (!IsTwoHexDigits(m_strCardAddress)) {
        m_ui.MessageBox(CardCheckText(CardCheck::BadAddress));
        return false;
    }
    return true;
}

bool TerminalSession::AskCard(const std::string& message) {
    if (!CheckCardAddress() || !Send(message)) {
        return false;
    }
    m_emulation.ClearScreen();  // the card's answer starts on an empty screen
    return true;
}

void TerminalSession::OnStatus() {
    m_ui.HideCommandDialog();
    if (!AskCard(StatusMessage(m_strCardAddress))) {
        return;
    }
    SetMode(TermMode::Idle);
    m_ui.FocusScreen();
}

void TerminalSession::OnConfigure() {
    m_ui.HideCommandDialog();
    if (m_nTermMode == TermMode::Configuring) {
        if (!Send(std::string(kConfigDone))) {
            return;
        }
        SetMode(TermMode::Idle);
        ShowMessage("Configuration complete.");
        m_ui.FocusScreen();
        return;
    }
    if (!AskCard(ConfigureMessage(m_strCardAddress))) {
        return;
    }
    SetMode(TermMode::Configuring);
    ShowMessage("Configuring Card.");
    m_ui.FocusScreen();
}

void TerminalSession::OnCaptureToFile() {
    if (m_emulation.Capturing()) {
        if (m_ui.AskYesNo("Stop capturing?")) {
            m_emulation.StopCapture();
            ShowMessage("Capture complete.");
        }
        return;
    }
    const std::string path = m_ui.AskCaptureFile(m_settings.GetString(kCaptureSection, "Path", ""));
    if (path.empty()) {
        return;
    }
    // The question names the file that will be emptied, which for a link is not the one chosen.
    const std::string target = CaptureFile::Target(path);
    if (CaptureFile::IsExistingFile(target)) {
        const std::string link = target != path ? path + " is a link to " + target + ".\n" : "";
        if (!m_ui.AskYesNo(link + target + " already exists.\nDo you want to replace it?")) {
            return;
        }
    }
    if (!m_fileCapture.Open(target)) {
        m_ui.MessageBox("Unable to open capture file!\n" + target + ": " +
                        m_fileCapture.ErrorText());
        return;
    }
    m_settings.SetString(kCaptureSection, "Path", path);
    m_emulation.StartCapture(&m_fileCapture);
    ShowMessage("Capturing to " + target);
}

void TerminalSession::ShowReceived(std::string_view bytes) {
    m_emulation.ShowReceived(bytes);
    ScheduleFlush();
}

void TerminalSession::InsertText(const std::string& text) {
    m_emulation.InsertText(text);
    m_ui.RepaintTerminal();
}

bool TerminalSession::KeyEvent(const KeyFacts& key) {
    const KeyBytes action = TranslateKey(key);
    switch (action.kind) {
        case KeyBytes::Kind::NotForCard:
            return false;
        case KeyBytes::Kind::Swallowed:
            return true;
        case KeyBytes::Kind::Typed:
            for (const char byte : action.bytes) {
                TypedCharacter(static_cast<std::uint8_t>(byte));
            }
            return true;
        case KeyBytes::Kind::Control:
            Send(action.bytes);
            return true;
    }
    return false;
}

void TerminalSession::TypedCharacter(std::uint8_t byte) {
    if (!Send(&byte, 1)) {
        return;  // refused: the card never sees it, so neither does the recogniser
    }
    switch (m_recognizer.Typed(byte)) {
        case ConfigRecognizer::Event::EnterConfig:
            SetMode(TermMode::Configuring);
            ShowMessage("Configuring Card.");
            break;
        case ConfigRecognizer::Event::LeaveConfig:
            SetMode(TermMode::Idle);
            ShowMessage("Configuration complete.");
            break;
        case ConfigRecognizer::Event::None:
            break;
    }
}

bool TerminalSession::ClickedScreen(int row, int column) {
    // A click past a line's end lands on its end, which reads as a click on nothing.
    const EditCharPos pos = m_editScreen.CharFromPos(row, column);
    const int clicked = pos.index - m_editScreen.LineIndex(pos.line);
    const MenuClick click = ClickMenu(m_editScreen.Line(pos.line), clicked);
    switch (click.kind) {
        case MenuClick::Kind::Ignore:
            return true;
        case MenuClick::Kind::Number:
            Send(click.bytes);  // the number and its CR go together or not at all
            return true;
        case MenuClick::Kind::Key: {
            const std::uint8_t byte = static_cast<std::uint8_t>(click.bytes[0]);
            if (Send(&byte, 1) &&
                m_recognizer.Clicked(byte) == ConfigRecognizer::Event::LeaveConfig) {
                SetMode(TermMode::Idle);
                ShowMessage("Configuration complete.");
            }
            return true;
        }
        case MenuClick::Kind::Beep:
            m_ui.Beep();
            return false;
    }
    return false;
}

bool TerminalSession::SendMessage(const std::string& message) {
    return Send(message);
}

// Every byte for the card goes this way, so keys and commands keep their order even while
// the card holds the line; the window itself never waits for it.
bool TerminalSession::Send(const std::uint8_t* data, std::size_t length) {
    if (!m_pLink) {
        return true;  // no link, no port: as a write to a closed port, nothing goes
    }
    const bool wasEmpty = m_queue.Empty();
    switch (m_queue.Send(*m_pLink, data, length)) {
        case SendQueue::Result::Sent:
            return true;
        case SendQueue::Result::Waiting:
            if (wasEmpty) {
                ShowMessage(kOutputPaused);
                if (m_tickMs == 0) {
                    Listen(Turn::Silent);  // the retry timer runs while keys wait
                }
            }
            return true;
        case SendQueue::Result::Refused:
            m_ui.Beep();
            ShowMessage(kOutputPaused);
            return false;
    }
    return false;
}

void TerminalSession::FlushQueue() {
    if (m_queue.Empty() || !m_pLink) {
        return;
    }
    if (m_queue.Flush(*m_pLink) && m_lastMessage == kOutputPaused) {
        ShowMessage({});
    }
}

// The port changes: bytes meant for the old line are not sent on the new one.
void TerminalSession::DropQueue() {
    if (m_queue.Empty()) {
        return;
    }
    const std::size_t count = m_queue.Size();
    m_queue.Clear();
    ShowMessage("The port closed while the card held the line; waiting keys not sent: " +
                std::to_string(count) + ".");
}

void TerminalSession::ShowMessage(const std::string& text) {
    m_lastMessage = text;
    m_ui.SetMessageText(text);
}

void TerminalSession::Destroy() {
    if (!m_pLink) {
        return;
    }
    StopPoll();
    m_reconnect.Stop();
    m_shown = false;
    if (m_nPortNumber >= 0) {
        PortsInUse::Release(m_nPortNumber);
    }
    m_pLink.reset();
    m_emulation.StopCapture();
}

}  // namespace wexley
