// The card link of one terminal window: one serial port to the controller cards, opened at
// 9600 8N1 with output XON/XOFF, read without blocking the interface for more than a few
// milliseconds, written byte-exact, and closed with a break and a return to 9600.
//
// The exchanges with the cards over the line are members too, each kind in a file of its own:
// the frames (Frames.cpp), the identification (Identification.cpp), the rate change
// (RateChange.cpp), the status probe (CardSearch.cpp), the wait for the output queue
// (OutputWait.cpp) and the download (Download.cpp); the rest is in AMiniTessel.cpp.
// Everything runs synchronously on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Clock.h"
#include "DownloadResult.h"
#include "LineRecord.h"
#include "LinkUi.h"
#include "PortLookup.h"
#include "SerialDevice.h"

namespace wexley {

// How a wait for the output queue ended.
enum class OutputWait {
    Sent,       // the queue is empty
    Stuck,      // it did not go down for the write bound (a card holding XOFF)
    Cancelled,  // the operator pressed Cancel in the progress window
    Gone,       // the device has disappeared
};

// Who holds the line. Only Idle lets another operation have it; a download may also run
// while the line is marked Downloading.
enum class LinkMode : int {
    Idle = 0,
    Searching = 1,
    Downloading = 2,
    Configuring = 3,
};

class AMiniTessel {
public:
    // Message box texts.
    static constexpr const char* kBusy = "Serial port busy.";
    static constexpr const char* kBuildFailed = "Serial BuildCommDCB failed.";
    static constexpr const char* kSetStateFailed = "Serial SetCommState failed.";
    static constexpr const char* kSetTimeoutsFailed = "Serial SetCommTimeouts failed.";
    static constexpr const char* kManageFailed = "Unable to manage COM port settings.";
    static constexpr const char* kNoMemory = "Memory allocation error -- unable to download.";

    static constexpr int kOpenRate = 9600;
    static constexpr int kShortWindowMs = 50;
    static constexpr int kLongWindowMs = 200;
    static constexpr int kBreakMs = 33;
    // How long a write may make no progress before it counts as failed.
    static constexpr int kWriteBoundMs = 2000;

    AMiniTessel(SerialDevice& device, Clock& clock, LinkUi& ui, PortLookup* ports);
    virtual ~AMiniTessel();
    AMiniTessel(const AMiniTessel&) = delete;
    AMiniTessel& operator=(const AMiniTessel&) = delete;

    // Opens COM `port` (looked up by `name` first), sets it up and identifies the controller.
    // False when the port cannot be used; OpenError() then says why.
    bool Open(int port, const std::string& name);
    // Opens a device by path instead of a COM number (command-line use). Same steps as Open.
    bool OpenPath(const std::string& path);
    // Takes the device as its opener left it (open, line set up), without the identification
    // exchanges: for a line that was set up elsewhere. False when the device is not open.
    bool UseOpenDevice();
    void Close();

    // One read of what has arrived (waits up to 10 ms for a first byte). The result is the
    // read's success, not whether anything came; DeviceGone() tells a vanished device.
    bool Read(std::uint8_t* buffer, int capacity, int& count);
    // As Read, but never waits: what has arrived, possibly nothing.
    bool ReadNow(std::uint8_t* buffer, int capacity, int& count);
    // Collects bytes until a fixed window (50 ms short, 200 ms long) ends or the buffer is full.
    bool ReadWindow(std::uint8_t* buffer, int capacity, int& count, bool shortWindow);
    // Writes the bytes exactly as given; true when the device took the write. `written`, when
    // given, receives how many were taken.
    bool Write(const std::uint8_t* data, int length, int* written = nullptr);
    bool Write(const std::string& text, int* written = nullptr) {
        return Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                     static_cast<int>(text.size()), written);
    }
    // Writes what the device takes now, without waiting (see SerialDevice::TryWrite); false
    // when the port is closed or the write failed.
    bool TryWrite(const std::uint8_t* data, int length, int& written);
    bool SetNormalTimeouts();
    // Waits until the bytes written have left the port, for as long as the queue keeps going
    // down; never without limit. `progress`, when given, is serviced meanwhile and its Cancel
    // ends the wait.
    OutputWait WaitUntilSent(ProgressWindow* progress = nullptr);
    // Bytes written that the device still holds, not yet on the line (a card's XOFF keeps
    // them there); 0 when it cannot tell or nothing is open.
    std::size_t Unsent();
    // Throws away what the device still holds, recorded as such: bytes a card would get
    // later, out of their place.
    void DiscardUnsent();
    // Lets queued bytes go out first, then a break and a return to 9600.
    void SendBreak();
    // A break of kBreakMs on its own; the line keeps its rate. False when the device refused.
    bool Break();
    bool SetMode(LinkMode mode, bool force);
    int ResolvePort(const std::string& name, int port);

    // Frames of the checksummed exchanges: the sum goes into the last four bytes.
    bool WriteFrame(std::uint8_t* buffer, int length, int start);
    static std::uint16_t CheckFrame(const std::uint8_t* buffer, int length, int start,
                                    bool lineEnd);
    // Asks controller `address` who it is; true for a Ts-Plexo4 with a sound reply.
    bool CheckForplexos(int address);
    // Switches the controller and the line to `rate` together; the address defaults to the one
    // last used, and a text address is read as hexadecimal.
    bool ChangeRate(int rate);
    bool ChangeRate(int rate, const std::string& addressText);
    bool ChangeRate(int rate, int address);
    // As ChangeRate, for a controller that the last exchange identified at the line's rate and
    // the link's address: it is not asked who it is again first.
    bool ChangeRateIdentified(int rate);
    // Sets the line to `rate` without asking the cards, then asks who is there (twice, or
    // `once`): for cards that kept a rate the line lost (an adapter pulled and put back). True
    // when they answered.
    bool IdentifyAtRate(int rate, bool once = false);
    // Off: Open sets the line up but asks no one who is there, for a caller that knows better
    // which rate to ask at first.
    void SetIdentifyOnOpen(bool on) { m_bIdentifyOnOpen = on; }
    // The rate the line runs at now; 0 when it cannot be read (or nothing is open).
    int LineRate();
    // On: attempts nobody asked for just now (a reconnect) raise no box; what a box would have
    // said is traced and kept for the caller's status line (TakeUnshownBox).
    void SetBackground(bool on) { m_bBackground = on; }
    // What boxes the background kept back, one line each; empty once taken.
    std::string TakeUnshownBox();

    // Asks card `address` for its status; true when a complete line came back.
    bool ProbeCard(int address);

    // Sends a card file: "xn", the settle pause, the bytes paced by CharDelay(), then waits
    // for the card's reply line. Returns a DownloadResult; `reply`, when given, receives what
    // the card answered (NULs left out), for a terminal to show.
    DownloadResult DownloadFile(const std::string& path, std::string* reply = nullptr);
    // A terminal window shows the download as it goes: the bytes go one at a time and the
    // terminal is repainted after each.
    void SetRepaintTerminal(bool on) { m_bRepaintTerminal = on; }

    // Where every byte read or written (both directions, with the exchange it belongs to) and
    // the line's breaks and rate changes are recorded; none while null. Not owned.
    void SetRecord(LineRecord* record) { m_record = record; }
    // What a break is recorded as, and what the window says of one.
    static std::string BreakText();

    // While it lives, what crosses the line belongs to this exchange of the link's own.
    class Exchange {
    public:
        Exchange(AMiniTessel& link, std::string name) : m_link(link), m_outer(link.m_exchange) {
            link.m_exchange = std::move(name);
        }
        ~Exchange() { m_link.m_exchange = m_outer; }
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

    private:
        AMiniTessel& m_link;
        std::string m_outer;
    };

    // Why the last Open failed at the device (None when it did not fail there).
    SerialError OpenError() const { return m_openError; }
    // The system's words for that failure ("Is a directory"); empty when it has none. A
    // refused permission adds what the node allows and what would help (AccessAdvice).
    const std::string& OpenErrorReason() const { return m_openReason; }
    // The device vanished during a read or write; the link should be closed.
    bool DeviceGone() const { return m_bGone; }
    // See SerialDevice::ReadyHandle; -1 while nothing is open.
    int ReadyHandle() const { return m_device.IsOpen() ? m_device.ReadyHandle() : -1; }
    SerialDevice& Device() { return m_device; }
    Clock& GetClock() { return m_clock; }
    LinkUi& Ui() { return m_ui; }

    // The COM number of the last open (-1 when the device could not be opened).
    int Port() const { return m_nPort; }
    bool IsOpen() const { return m_bOpen; }
    // The last identification found a Ts-Plexo4 controller.
    bool Identified() const { return m_bIdentified; }
    LinkMode Mode() const { return m_nMode; }
    // The pause after each byte of a download, in ms (0: none).
    int CharDelay() const { return m_nCharDelay; }
    void SetCharDelay(int milliseconds) { m_nCharDelay = milliseconds; }
    // The controller address of the identification and rate exchanges.
    std::uint8_t Address() const { return m_nAddress; }
    void SetAddress(std::uint8_t address) { m_nAddress = address; }
    // The friendly name the port was opened under (empty for a COM number or a path).
    const std::string& Name() const { return m_strName; }

private:
    // The phases of DownloadFile, with the download's file and buffers (Download.cpp).
    friend class DownloadRun;

    // Write (waiting within the bound) or TryWrite (taking what the device takes now).
    bool Put(const std::uint8_t* data, int length, int& written, bool wait);
    // Read (waiting for a first byte) or ReadNow.
    bool Receive(std::uint8_t* buffer, int capacity, int& count, bool mayWait);
    // Either, through `call`: the count converted, and a vanished device noted. True when it
    // went well. A template (AMiniTessel.cpp alone uses it): every read and write passes here,
    // and a std::function would allocate for each.
    template <typename Call>
    bool Transfer(LineDirection direction, const std::uint8_t* data, int length, int& count,
                  Call call);
    bool OpenDevice(int port, const std::string& name, const std::string& path);
    bool IdentifyTwice(int address);
    // The rate change from the request on, the controller identified.
    bool RequestRate(int rate);
    void TraceOpenFailure(const std::string& name, int port);
    // The line's events, to the record when there is one.
    void Recorded(LineEvent kind, const std::string& text);
    // Sets the line to `rate` (recorded when the device took it); false when it refused.
    bool SetLineRate(LineSettings& settings, int rate);
    // A message box, or in the background a trace line kept for the status line.
    void Box(const std::string& text);
    // The device would not take the line settings: the box, with its reason when it has one.
    void SetStateFailed();

    SerialDevice& m_device;
    Clock& m_clock;
    LinkUi& m_ui;
    PortLookup* m_ports;
    SerialError m_openError = SerialError::None;
    std::string m_openReason;
    bool m_bGone = false;
    bool m_bRepaintTerminal = false;
    int m_nTracePort = -1;  // port of the last successful open, for the trace
    int m_nPort = -1;
    bool m_bOpen = false;
    bool m_bIdentified = false;
    LinkMode m_nMode = LinkMode::Idle;
    int m_nCharDelay = 0;
    std::uint8_t m_nAddress = 0;
    std::string m_strName;
    LineRecord* m_record = nullptr;
    std::string m_exchange;  // the link's own exchange in progress; empty for none
    bool m_bIdentifyOnOpen = true;
    bool m_bBackground = false;
    std::string m_unshownBox;
};

// Parses a settings text such as "9600,n,8,1" (rate, parity, data bits, stop bits).
bool ParseSettingsText(const std::string& text, LineSettings& settings);

// Words for an open failure, naming the device path, with the system's reason when known.
// A refused permission with no reason at all gets the usual advice (the "dialout" group);
// with one, the reason says what is true of the node (OpenErrorReason).
std::string OpenErrorText(SerialError error, const std::string& path,
                          const std::string& reason = {});

}  // namespace wexley
