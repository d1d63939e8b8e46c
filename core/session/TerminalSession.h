// Everything a terminal window does, without the window: its port binding, poll, modes,
// options, typed keys and clicks, Status and Configure, capture. The Qt view forwards its
// events here and draws what this decides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AMiniTessel.h"
#include "CaptureFile.h"
#include "ConfigRecognizer.h"
#include "EditControl.h"
#include "ScreenEmulation.h"
#include "SendQueue.h"

namespace wexley {

// The per-user settings store.
class Settings {
public:
    virtual ~Settings() = default;
    virtual int GetInt(const std::string& section, const std::string& key, int fallback) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& fallback) = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int value) = 0;
    virtual void SetString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
};

// What the session needs from its window.
class TerminalUi : public ScreenHooks, public LinkUi {
public:
    virtual void SetTitle(const std::string& title) = 0;
    // The main window's status bar message.
    virtual void SetMessageText(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The save dialog for a capture file; empty when the operator cancels. It asks nothing
    // about an existing file: the session does, naming the file that would be replaced.
    virtual std::string AskCaptureFile(const std::string& proposal) = 0;
    virtual void SetConfigureLabel(const std::string& label) = 0;
    virtual void SetStatusEnabled(bool enabled) = 0;
    // The poll ticks every periodMs. Starting or stopping it ends any WaitReadable.
    virtual void StartPoll(int periodMs) = 0;
    virtual void StopPoll() = 0;
    // Call the session's Readable() once `handle` polls readable (bytes, or a hang-up).
    virtual void WaitReadable(int handle) = 0;
    virtual void HideCommandDialog() {}
    // Runs the Serial Port Interface dialog on this window's link; it may change the three
    // values (and leave the chosen port open).
    virtual void RunPortDialog(int& port, std::string& name, int& rate) {
        (void)port;
        (void)name;
        (void)rate;
    }
};

// Which COM numbers the windows of this process hold.
class PortsInUse {
public:
    static bool Held(int port);
    static void Hold(int port);
    static void Release(int port);
};

class TerminalSession {
public:
    enum Mode { kIdle = 0, kSearching = 1, kDownloading = 2, kConfiguring = 3 };

    static constexpr int kPollMs = 17;
    static constexpr int kFastPollMs = 1;
    // After a tick that emptied the line, the next may wait this long: a busy line then costs
    // a few hundred wake-ups a second instead of a thousand. A full read (kMaxRead) means the
    // line is ahead of us, and the ticks go back to the period set.
    static constexpr int kDrainedPollMs = 4;
    static constexpr int kMaxRead = 255;

    static constexpr const char* kSelectPort = "Terminal - Select COM Port!";
    static constexpr const char* kConfigureLabel = "&Configure";
    static constexpr const char* kConfigDoneLabel = "Config &Done";
    static constexpr const char* kOutputPaused =
        "The card has paused output (XOFF); keys wait and go out when it resumes.";

    TerminalSession(TerminalUi& ui, Settings& settings, SerialDevice& device, Clock& clock,
                    PortLookup* ports);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // The window is shown for the first time: bind the remembered port, start the poll.
    void FirstShow();
    // One tick of the poll; true when bytes arrived. A silent line or an unbound window stops
    // the ticks: the window then waits for the device (WaitReadable) or for a new binding.
    bool Poll();
    // The device waited on has something: tick at once, and on from there.
    void Readable();
    // Tick on without reading now (the line woke while an operation holds it).
    void ResumePoll() {
        if (m_pollMs > 0) {
            StartPoll(m_pollMs);
        }
    }
    bool BindPort(int port, const std::string& name);
    void OnNewBaudRate(int rate);
    void OnResetComPort();
    void OnSerialPortInterface();
    void OnTruncate80();
    void OnWrap80();
    void OnMouseSelection();
    void OnClearScreen();
    void OnStatus();
    void OnConfigure();
    void OnCaptureToFile();
    void OnShowCharacter(std::uint8_t byte);
    // A character typed on the screen: one byte to the card.
    void TypedCharacter(std::uint8_t byte);
    // Ctrl with a letter key ('A'..'Z'): its control byte.
    void ControlLetter(char letter);
    // A left click on screen cell (row, column) while configuring; true when consumed.
    bool ClickedScreen(int row, int column);
    // A card message from the command dialog, in order behind the keys that wait. False when
    // it was refused because too much already waits (the operator has heard why).
    bool SendMessage(const std::string& message);
    // Bytes that wait for the card to resume.
    std::size_t Waiting() const { return m_queue.Size(); }
    // The window goes: stop the poll, release the port.
    void Destroy();

    // Enable and check rules of the window's commands.
    bool CanFindCards() const { return m_nTermMode == kIdle || m_nTermMode == kSearching; }
    bool CanSendFile() const { return m_nTermMode == kIdle || m_nTermMode == kConfiguring; }
    // Also after the device vanished: the port it had can be bound again once it is back,
    // unless another window has taken it meanwhile.
    bool CanResetComPort() const {
        return m_pLink &&
               (m_pLink->IsOpen() || (m_nLostPort > 0 && !PortsInUse::Held(m_nLostPort)));
    }
    bool MouseSelectionActive() const {
        return m_nTermMode == kConfiguring && m_bMouseSelection != 0;
    }

    EditControl m_editScreen;
    ScreenEmulation m_emulation;
    std::unique_ptr<AMiniTessel> m_pLink;
    std::string m_strCardAddress;
    int m_nDelayIndex = 0;
    int m_nPortNumber = -1;
    std::string m_strPortName;
    int m_nBaudRate = 9600;
    int m_bMouseSelection = 1;
    CaptureFile m_fileCapture;
    ConfigRecognizer m_recognizer;
    int m_nTermMode = kIdle;

    // Mode changes show at once in the window's buttons.
    void SetMode(int mode);
    // The device has vanished: say so once (with `text` on the status bar when given, else
    // a sentence naming the device), let the port go and remember it for Reset Com Port.
    void ReportDeviceGone(const std::string& text = {});

private:
    void StartPoll(int periodMs);
    void StopPoll();
    void Rest();
    void RefreshButtons();
    void ReportOpenFailure(int port);
    bool Send(const std::uint8_t* data, std::size_t length);
    bool Send(const std::string& text) {
        return Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void FlushQueue();
    void DropQueue();
    void ShowMessage(const std::string& text);

    TerminalUi& m_ui;
    Settings& m_settings;
    SerialDevice& m_device;
    Clock& m_clock;
    PortLookup* m_ports;
    std::string m_shownLabel;
    int m_statusShown = -1;
    bool m_goneReported = false;
    int m_nLostPort = -1;  // the port whose device vanished, until a port is bound again
    int m_pollMs = 0;      // 0 until the window is first shown
    int m_tickMs = 0;      // the period the ticks run at now
    bool m_polling = false;
    SendQueue m_queue;
    std::string m_lastMessage;  // what the session last put on the status bar
};

}  // namespace wexley
