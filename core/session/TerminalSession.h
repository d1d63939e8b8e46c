// Everything a terminal window does, without the window: its port binding, poll, modes,
// options, typed keys and clicks, Status and Configure, Find Cards and Send File, capture.
// The Qt view forwards its events here and draws what this decides.
// Defined in TerminalSession.cpp, TerminalSessionPort.cpp (the port: binding, losing it,
// binding it again), CardOperations.cpp (Find Cards, Send File), TerminalSessionPaste.cpp
// (Paste, Send Break) and TerminalSessionLog.cpp (the session log's opening line). The
// records of the line (capture, session log, line monitor) are SessionRecords, fed by the
// line's record alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AMiniTessel.h"
#include "ConfigRecognizer.h"
#include "EditControl.h"
#include "KeyTranslator.h"
#include "LineRecord.h"
#include "OperationGate.h"
#include "PaintPacer.h"
#include "PastePlan.h"
#include "PortState.h"
#include "PortsInUse.h"
#include "Reconnect.h"
#include "ScreenEmulation.h"
#include "SendQueue.h"
#include "SessionRecords.h"
#include "Settings.h"
#include "TerminalUi.h"

namespace wexley {

// What the window is busy with; the commands it allows follow from it.
enum class TermMode { Idle, Searching, Downloading, Configuring };

class TerminalSession : private ReconnectHost {
public:
    // A turn reads what the line holds up to these budgets, whichever comes first, then
    // yields so the window still paints and takes input during a flood.
    static constexpr std::size_t kTurnBytes = 64 * 1024;
    static constexpr std::int32_t kTurnMs = 4;
    // Keys held back by a card's XOFF are tried again this often, and only while they wait
    // (or where a device gives nothing to wait on).
    static constexpr int kRetryMs = 17;
    // After a turn that drained a busy line, the next look waits this long (and no longer),
    // gathering what arrives meanwhile: at most a few hundred wake-ups a second.
    static constexpr int kGatherMs = 15;
    // A turn that found this much or more reads on as soon as the line has more: the kernel
    // buffers only a few kilobytes, and a flood must not stall the sender.
    static constexpr std::size_t kGatherBelow = 4096;
    // Captured bytes reach the file at most this long after they arrived.
    static constexpr int kCaptureFlushMs = SessionRecords::kFlushMs;

    static constexpr const char* kSelectPort = "Terminal - Select COM Port!";
    static constexpr const char* kConfigureLabel = "&Configure";
    static constexpr const char* kConfigDoneLabel = "Config &Done";
    static constexpr const char* kReconnected = "Reconnected to ";
    static constexpr const char* kNoPort = "No port: choose one in File > Serial Port Interface.";
    static constexpr const char* kOutputPaused =
        "The card has paused output (XOFF); keys wait and go out when it resumes.";
    static constexpr const char* kOutputResumed =
        "The card resumed output (XON); the keys that waited went out.";

    TerminalSession(TerminalUi& ui, Settings& settings, SerialDevice& device, Clock& clock,
                    PortLookup* ports);
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // The window is shown for the first time: bind the remembered port (or wait for it),
    // listen to the line.
    void FirstShow();
    // One turn: retries waiting keys, reads what the line holds (within the turn's budgets)
    // and shows it, then listens again: the device's readiness wakes the next turn, a timer
    // runs only while keys wait. True when bytes arrived. While an operation holds the
    // program (OperationGate) it reads nothing and looks again on the retry timer.
    bool Poll();
    // What the last turn tells the screen: read on the gathering timer, it continues a
    // stream, or, finding nothing, ends it.
    StreamTurn LastTurn() const { return m_lastTurn; }
    // The device waited on has something (bytes, or a hang-up).
    void Readable() { Poll(); }
    // The device woke while an operation holds the line: look again on the retry timer,
    // which the operation holds back until it is over.
    void ResumePoll();
    // The capture's flush timer ran out: held-back bytes go to the file.
    void FlushCapture();
    bool BindPort(int port, const std::string& name);
    void OnNewBaudRate(int rate);
    // The port list changed (a device came or went): a window that wants a port tries to
    // bind it. Put off while an operation holds the program.
    void PortsChanged();
    // The device map now gives the path `from` stood under to `to` (see MovedEntries): a
    // window that stands for `from` stands for `to`. A window that waits binds it as soon as
    // it can; a bound one keeps what it has, and follows `to` should it lose it. The
    // remembered port follows too. Call before the port list's change is announced.
    void PortMoved(const std::string& from, const std::string& to);
    // The reconnect timer ran out. Put off while an operation holds the program.
    void ReconnectTick();
    // Options > Reconnect Automatically, one setting for every window: on, a window binds the
    // port it wants once it is there; off, it stays unbound until the operator binds a port.
    void OnReconnect();
    bool ReconnectAutomatically() const;
    // The adapter the window's port stands for (see PortLookup::IdentityOf): the bound one's,
    // or the one it waits for; empty when it has none.
    const std::string& Identity() const { return m_port.identity; }
    const PortState& Port() const { return m_port; }
    Reconnect::State ReconnectState() const { return m_reconnect.Current(); }
    void OnResetComPort();
    void OnSerialPortInterface();
    void OnTruncate80();
    void OnWrap80();
    void OnMouseSelection();
    void OnClearScreen();
    // True when the card address is two hex digits; otherwise the operator is told.
    bool CheckCardAddress();
    void OnStatus();
    void OnConfigure();
    void OnCaptureToFile();
    // Lists the cards that answer, on a cleared screen, until the search ends or is cancelled.
    void OnFindCards();
    // Asks for a card file and sends it at the chosen character delay; the card's reply is
    // shown on the screen once the download is over.
    void OnSendFile();
    // Bytes as if they came from the card: interpreted and shown. (What really crosses the
    // line is recorded by the link as it crosses.)
    void ShowReceived(std::string_view bytes);
    // A key pressed or released in the window; true when it is the card's (consumed).
    bool KeyEvent(const KeyFacts& key);
    // A character typed on the screen: one byte to the card.
    void TypedCharacter(std::uint8_t byte);
    // Edit > Paste: the text goes to the card as typed keys would, paced as stored in the
    // settings (Options > Paste Pacing); a paste of more than a line or of characters the
    // cards cannot take is described and asked first, a paced one runs as an operation with
    // progress and Cancel. Nothing while an operation runs.
    void Paste(const std::u16string& text);
    bool CanPaste() const;
    // View > Line Monitor: while one is open, both directions of the line are recorded in
    // frames (LineMonitor); with none, nothing is.
    LineMonitor& StartMonitor() { return m_records.StartMonitor(); }
    void StopMonitor() { m_records.StopMonitor(); }
    LineMonitor* Monitor() { return m_records.Monitor(); }
    // File > Session Log...: starts a log (asking where) or stops the one that runs.
    void OnSessionLog();
    bool SessionLogActive() const { return m_records.LogActive(); }
    bool Capturing() const { return m_records.Capturing(); }
    // Everything that crosses the window's line, and what happens to it.
    LineRecord& Record() { return m_record; }
    // Options > Send Break: a break as long as a close's, for cards or adapters that listen
    // for one; the line keeps its rate.
    void OnSendBreak();
    bool CanSendBreak() const { return m_port.Bound() && CanPaste(); }
    // A left click on screen cell (row, column) while configuring; true when consumed.
    bool ClickedScreen(int row, int column);
    // A card message from the command dialog, in order behind the keys that wait. False when
    // it was refused because too much already waits (the operator has heard why).
    bool SendMessage(const std::string& message);
    // Bytes that wait for the card to resume.
    std::size_t Waiting() const { return m_queue.Size(); }
    // Captures into a sink of the caller's, without the capture command's questions.
    void StartCapture(CaptureSink* sink) { m_records.StartCapture(*sink); }
    void StopCapture() { m_records.StopCapture(); }
    // The window goes: stop the poll, release the port.
    void Destroy();

    // Enable and check rules of the window's commands.
    bool CanFindCards() const {
        return m_nTermMode == TermMode::Idle || m_nTermMode == TermMode::Searching;
    }
    bool CanSendFile() const {
        return m_nTermMode == TermMode::Idle || m_nTermMode == TermMode::Configuring;
    }
    // Also after the device vanished: the port it had can be bound again once it is back,
    // unless another window has taken it meanwhile.
    bool CanResetComPort() const {
        return m_pLink && (m_pLink->IsOpen() || (m_port.Wanted() && m_port.number > 0 &&
                                                 !PortsInUse::Held(m_port.number)));
    }
    bool MouseSelectionActive() const {
        return m_nTermMode == TermMode::Configuring && m_bMouseSelection;
    }

    // The screen's text; the screen widget moves its caret and deletes in it.
    const EditControl& EditScreen() const { return m_editScreen; }
    EditControl& EditScreen() { return m_editScreen; }
    const ScreenEmulation& Emulation() const { return m_emulation; }
    const std::string& CardAddress() const { return m_strCardAddress; }
    void SetCardAddress(const std::string& address) { m_strCardAddress = address; }
    // The Character delay list's index: "None", "10ms", ... "90ms".
    int DelayIndex() const { return m_nDelayIndex; }
    void SetDelayIndex(int index) { m_nDelayIndex = index; }
    // The bound port's COM number; -1 while none is bound.
    int PortNumber() const { return m_port.Bound() ? m_port.number : -1; }
    const std::string& PortName() const { return m_port.name; }
    int BaudRate() const { return m_nBaudRate; }
    // A port as the port list shows it: "/dev/ttyUSB0 (COM33)", or "COM33" when it has no path.
    std::string PortLabel(int port) const;
    bool MouseSelection() const { return m_bMouseSelection; }
    TermMode Mode() const { return m_nTermMode; }
    // Mode changes show at once in the window's buttons.
    void SetMode(TermMode mode);

private:
    // Status and Configure: `message` for the card address typed, when that is a valid one,
    // and an empty screen for the answer. False when nothing was sent.
    bool AskCard(const std::string& message);
    enum class Turn {
        Silent,   // nothing arrived
        Drained,  // a few bytes arrived and the line is empty now
        Cut,      // a budget ended the turn, or much arrived: more is on its way
    };
    // Reads until the line is drained or a budget is spent.
    Turn ReadTurn();
    // After a turn: wait for the device, gather for a moment, or tick the retry timer while
    // keys wait; nothing while unbound.
    void Listen(Turn turn);
    void StartTicks(int periodMs);
    void StopPoll();
    void RefreshButtons();
    // What the status bar says. Port messages (a failure to open, a vanished device) go once
    // the window is bound again: they are no longer true. The text is recorded as the line's
    // event `record` (the window's news by default); nullopt for one the link recorded itself.
    enum class Topic { Other, Port };
    void ShowMessage(const std::string& text, Topic topic = Topic::Other,
                     std::optional<LineEvent> record = LineEvent::Note);
    void ShowLine();
    // Opens `port` as the window's port; on failure m_port is as it was.
    bool OpenPort(int port, const std::string& name);
    // The present port with the identity the window wants; -1 when none is.
    int FindWanted() const;
    // One try at the wanted port; the window's port state follows what happened.
    ReopenResult TryWanted(SerialError& error);
    // The window wants its port and has not got it: the reconnect looks for it.
    void AwaitWanted();
    // Words for the wanted port's absence or refusal.
    std::string WantedText() const;
    // After a bind by the reconnect: the cards identified at 9600, or at the window's rate
    // (cards that kept it while the adapter was away), and the line at the window's rate.
    void RestoreRate();
    // ReconnectHost
    ReopenResult Reopen(SerialError& error) override;
    void StartReconnectTimer(int ms) override { m_ui.StartReconnectTimer(ms); }
    void StopReconnectTimer() override { m_ui.StopReconnectTimer(); }
    void ReconnectFailed(SerialError error) override;
    // A long operation ended cut off by a vanished device: said on the status bar, and in a
    // box that stays until the operator answers it.
    void OperationCutOff(const std::string& text);
    bool Send(const std::uint8_t* data, std::size_t length);
    bool Send(const std::string& text) {
        return Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    // A message the terminal composed (status, configure, a show command): sent as Send does,
    // named on the line monitor by what it asks.
    bool SendComposed(const std::string& message);
    void FlushQueue();
    std::string PasteQuestion(const PastePlan& plan);
    void RunPaste(const PastePlan& plan);
    bool PastePause(int ms, ProgressWindow* progress);
    // Reads the line until no more than `most` bytes wait in the window's queue (and in the
    // device, with `device`); why the paste ends when they do not, or empty.
    std::string PasteWait(std::size_t most, bool device, ProgressWindow* progress);
    // How many of the `handed` bytes of a paste crossed the line; a `stopped` one drops what
    // of it still waits.
    std::size_t PasteEnded(std::size_t handed, std::uint64_t takenBefore, bool stopped);
    // Text the program writes on the screen itself: not interpreted, not captured.
    void InsertText(const std::string& text);
    // The device has vanished: say so once (with `text` on the status bar when given, else
    // a sentence naming the device), let the port go and remember it for Reset Com Port.
    void ReportDeviceGone(const std::string& text = {});
    void DropQueue();

    EditControl m_editScreen;
    ScreenEmulation m_emulation;
    std::unique_ptr<AMiniTessel> m_pLink;
    std::string m_strCardAddress;
    int m_nDelayIndex = 0;
    PortState m_port;
    // The rate the window asks the cards for: the line's own while they answer.
    int m_nBaudRate = 9600;
    bool m_bMouseSelection = true;
    ConfigRecognizer m_recognizer;
    TermMode m_nTermMode = TermMode::Idle;
    TerminalUi& m_ui;
    Settings& m_settings;
    SerialDevice& m_device;
    Clock& m_clock;
    PortLookup* m_ports;
    LineRecord m_record{m_clock};
    SessionRecords m_records;
    Reconnect m_reconnect{*this, m_clock};
    std::string m_shownLabel;
    std::optional<bool> m_statusShown;  // the Status button as last shown
    bool m_shown = false;               // listening starts at the first show
    int m_tickMs = 0;                   // the period the timer runs at; 0 when it is stopped
    StreamTurn m_lastTurn = StreamTurn::Unknown;
    std::vector<std::uint8_t> m_readBuffer;
    SendQueue m_queue;
    std::string m_lastMessage;  // what the session last put on the status bar
    Topic m_messageTopic = Topic::Other;
    std::string m_shownLine;
};

}  // namespace wexley
