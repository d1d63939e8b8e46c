#include "TerminalSession.h"

#include <algorithm>

#include "CardMessages.h"
#include "MouseSelection.h"

namespace wexley {

namespace {

constexpr const char* kPortsSection = "Ports";

}  // namespace

TerminalSession::TerminalSession(TerminalUi& ui, Settings& settings, SerialDevice& device,
                                 Clock& clock, PortLookup* ports)
    : m_emulation(m_editScreen, &ui),
      m_ui(ui),
      m_settings(settings),
      m_device(device),
      m_clock(clock),
      m_ports(ports),
      m_records(m_record, clock, ui, settings,
                [this](const std::string& text) { ShowMessage(text); }),
      m_readBuffer(kTurnBytes) {}

TerminalSession::~TerminalSession() {
    Destroy();
}

void TerminalSession::FirstShow() {
    m_editScreen.SetWindowText({});
    m_ui.SetTitle(kSelectPort);
    m_pLink = std::make_unique<AMiniTessel>(m_device, m_clock, m_ui, m_ports);
    m_pLink->SetMode(LinkMode::Idle, true);
    m_pLink->SetRecord(&m_record);
    PortState stored;
    stored.number = m_settings.GetInt(kPortsSection, "COM", -1);
    stored.name = m_settings.GetString(kPortsSection, "Name", "");
    stored.identity = m_settings.GetString(kPortsSection, "Identity", "");
    if (stored.identity.empty() && m_ports != nullptr && stored.number > 0) {
        stored.identity = m_ports->IdentityOf(stored.number);  // settings from before identities
    }
    if (stored.number > 0) {
        stored.status = PortStatus::Waiting;
        m_port = stored;
        const int port = FindWanted();
        if (port > 0 && PortsInUse::Held(port)) {
            m_port = PortState{};  // the remembered port goes to the first window only
        } else {
            // The adapter may be back under another number: its stored name then names
            // another port.
            SerialError error = SerialError::None;
            if (TryWanted(error) != ReopenResult::Bound) {
                ShowMessage(WantedText(), Topic::Port);
                AwaitWanted();
            }
        }
    }
    if (m_pLink->Identified()) {
        m_pLink->ChangeRate(m_nBaudRate);
    }
    m_pLink->SetRepaintTerminal(true);
    m_shown = true;
    Listen(Turn::Silent);
    m_strCardAddress = "00";
    RefreshButtons();
    ShowLine();
}

bool TerminalSession::Poll() {
    m_lastTurn = StreamTurn::Unknown;
    if (OperationGate::Active()) {
        ResumePoll();  // the operation reads the line itself; this window looks again after it
        return false;
    }
    FlushQueue();
    const bool gathering = m_tickMs == kGatherMs;
    const Turn turn = ReadTurn();
    if (gathering) {
        m_lastTurn = turn == Turn::Silent ? StreamTurn::Ended : StreamTurn::Continues;
    }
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

void TerminalSession::FlushCapture() {
    m_records.Flush();
}

void TerminalSession::RefreshButtons() {
    const std::string label =
        m_nTermMode == TermMode::Configuring ? kConfigDoneLabel : kConfigureLabel;
    if (label != m_shownLabel) {
        m_shownLabel = label;
        m_ui.SetConfigureLabel(label);
    }
    const bool statusEnabled = m_nTermMode == TermMode::Idle;
    if (statusEnabled != m_statusShown) {
        m_statusShown = statusEnabled;
        m_ui.SetStatusEnabled(statusEnabled);
    }
}

void TerminalSession::SetMode(TermMode mode) {
    m_nTermMode = mode;
    RefreshButtons();
}

void TerminalSession::OnTruncate80() {
    m_emulation.SetTruncate80(!m_emulation.Truncate80());
}

void TerminalSession::OnWrap80() {
    m_emulation.SetWrap80(!m_emulation.Wrap80());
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
    if (!CheckCardAddress() || !SendComposed(message)) {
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
        if (!SendComposed(std::string(kConfigDone))) {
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
    m_records.OnCaptureToFile();
}

void TerminalSession::ShowReceived(std::string_view bytes) {
    m_emulation.ShowReceived(bytes);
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
    return SendComposed(message);
}

bool TerminalSession::SendComposed(const std::string& message) {
    if (!m_pLink || !m_record.Active()) {
        return Send(message);
    }
    const AMiniTessel::Exchange named(*m_pLink, DescribeMessage(message));
    return Send(message);
}

// Every byte for the card goes this way, so keys and commands keep their order even while
// the card holds the line; the window itself never waits for it.
bool TerminalSession::Send(const std::uint8_t* data, std::size_t length) {
    if (!m_pLink) {
        return true;  // no link, no port: as a write to a closed port, nothing goes
    }
    if (!m_port.Bound()) {
        ShowMessage(m_port.Wanted() ? WantedText() : kNoPort, Topic::Port);
        return false;
    }
    const bool wasEmpty = m_queue.Empty();
    // The link records what the device takes, when it takes it: now or once the card resumes.
    const SendQueue::Result result = m_queue.Send(*m_pLink, data, length);
    switch (result) {
        case SendQueue::Result::Sent:
            return true;
        case SendQueue::Result::Waiting:
            if (wasEmpty) {
                ShowMessage(kOutputPaused, Topic::Other, LineEvent::Held);
                if (m_tickMs == 0) {
                    Listen(Turn::Silent);  // the retry timer runs while keys wait
                }
            }
            return true;
        case SendQueue::Result::Refused:
            m_ui.Beep();
            ShowMessage(kOutputPaused, Topic::Other, std::nullopt);  // held is recorded already
            return false;
    }
    return false;
}

void TerminalSession::FlushQueue() {
    if (m_queue.Empty() || !m_pLink) {
        return;
    }
    if (!m_queue.Flush(*m_pLink)) {
        return;
    }
    m_record.Event(LineEvent::Resumed, kOutputResumed);
    if (m_lastMessage == kOutputPaused) {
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

void TerminalSession::ShowMessage(const std::string& text, Topic topic,
                                  std::optional<LineEvent> record) {
    m_lastMessage = text;
    m_messageTopic = text.empty() ? Topic::Other : topic;
    if (record && !text.empty()) {
        m_record.Event(*record, text);
    }
    // With nothing else to say, a capture that goes on says so.
    m_ui.SetMessageText(
        text.empty() && m_records.Capturing() ? "Capturing to " + m_records.CaptureTarget() : text);
}

void TerminalSession::Destroy() {
    if (!m_pLink) {
        return;
    }
    StopPoll();
    m_reconnect.Stop();
    m_shown = false;
    if (m_port.Bound()) {
        PortsInUse::Release(m_port.number);
        m_port.status = PortStatus::Waiting;
    }
    m_pLink.reset();
    m_records.StopAll();
}

}  // namespace wexley
