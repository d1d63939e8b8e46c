/*
 * Runs one serial line from open to close and moves its bytes both ways. Open and OpenPath meet in
 * OpenDevice, which closes an earlier line, opens the node, sets up the line, and marks the link
 * open only after that has worked. Reads pass through Receive and writes through Put, and both end
 * in Transfer, which counts, records and notes a vanished device. Close sends a break and returns
 * the line to kOpenRate before letting the device go. The mode tells who holds the line, and an
 * open is refused unless it is Idle.
 */
#include "AMiniTessel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "AccessAdvice.h"

namespace wexley {

bool ParseSettingsText(const std::string& text, LineSettings& settings) {
    int rate = 0;
    char parity = 0;
    int dataBits = 0;
    int stopBits = 0;
    char extra = 0;
    // The fifth conversion is there to catch trailing text: "9600,n,8,1" yields 4, "9600,n,8,1x"
    // yields 5 and "9600,n,8" yields 3, so only the first passes.
    if (std::sscanf(text.c_str(), "%d,%c,%d,%d%c", &rate, &parity, &dataBits, &stopBits, &extra) !=
        4) {
        return false;
    }
    constexpr std::pair<char, Parity> kParities[] = {{'n', Parity::None},
                                                     {'o', Parity::Odd},
                                                     {'e', Parity::Even},
                                                     {'m', Parity::Mark},
                                                     {'s', Parity::Space}};
    // The match is case-sensitive: 'n' is found, 'N' is refused.
    const auto* letter =
        std::find_if(std::begin(kParities), std::end(kParities),
                     [parity](const auto& entry) { return entry.first == parity; });
    if (rate <= 0 || letter == std::end(kParities) || dataBits < 5 || dataBits > 8 ||
        (stopBits != 1 && stopBits != 2)) {
        return false;
    }
    // Written only once all checks have passed, so a refused text leaves the caller's settings
    // alone. The reset also drops flow control settings, so those have to be set after parsing.
    settings = LineSettings{};
    settings.baudRate = rate;
    settings.parity = letter->second;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    return true;
}

std::string OpenErrorText(SerialError error, const std::string& path, const std::string& reason) {
    // The full stop is added here, so a reason must come without one: "Is a directory" becomes ":
    // Is a directory.", an empty reason just ".".
    const std::string why = reason.empty() ? "." : ": " + reason + ".";
    switch (error) {
        case SerialError::None:
            return {};
        case SerialError::NoSuchDevice:
            return "There is no serial device " + path + why;
        case SerialError::Busy:
            return "The serial device " + path + " is in use by another program" + why;
        case SerialError::PermissionDenied:
            // Nothing is known of the node (a device that cannot tell): the usual cause.
            return "You may not open the serial device " + path + why +
                   (reason.empty()
                        ? " Ask for membership of its group (usually \"dialout\") and log in again."
                        : "");
        case SerialError::Gone:
            return "The serial device " + path + " has gone away" + why;
        case SerialError::Failed:
            return "The serial device " + path + " could not be opened" + why;
    }
    return {};
}

AMiniTessel::AMiniTessel(SerialDevice& device, Clock& clock, LinkUi& ui, PortLookup* ports)
    : m_device(device), m_clock(clock), m_ui(ui), m_ports(ports) {}

// Close still talks to the device, the clock and possibly the window, which are held by reference
// and so must outlive the link.
AMiniTessel::~AMiniTessel() {
    Close();
}

void AMiniTessel::TraceOpenFailure(const std::string& name, int port) {
    char line[512];
    if (!name.empty()) {
        std::snprintf(line, sizeof line, "Unable to open serial port \"%s\" (COM%d)", name.c_str(),
                      port);
    } else {
        std::snprintf(line, sizeof line, "Unable to open serial port COM%d", port);
    }
    m_ui.Trace(line);
}

void AMiniTessel::Box(const std::string& text) {
    if (!m_bBackground) {
        m_ui.MessageBox(text);
        return;
    }
    // Kept texts end up on one status line, so line breaks become spaces and successive texts are
    // joined by a space.
    std::string line = text;
    for (char& c : line) {
        c = c == '\n' ? ' ' : c;
    }
    m_ui.Trace("Not shown: " + line + "\n");
    m_unshownBox += (m_unshownBox.empty() ? "" : " ") + line;
}

std::string AMiniTessel::TakeUnshownBox() {
    std::string taken;
    // The swap empties the member, so each text is handed out once.
    taken.swap(m_unshownBox);
    return taken;
}

// A network server may have made another rate than the one asked for: it says which.
void AMiniTessel::SetStateFailed() {
    std::string reason = m_device.LastErrorText();
    if (!reason.empty()) {
        // The cast matters: toupper is undefined for a negative char, which a non-ASCII byte can
        // be.
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        reason = "\n" + reason + (reason.back() == '.' ? "" : ".");
    }
    Box(kSetStateFailed + reason);
}

bool AMiniTessel::Open(int port, const std::string& name) {
    m_bIdentified = false;
    // The line is left untouched while another operation holds it. The answer is then true only if
    // the link is already open under this same name.
    if (m_nMode != LinkMode::Idle) {
        Box(kBusy);
        return m_bOpen && name == m_strName;
    }
    // The name is resolved first because it may change the number. Without a lookup, or with a
    // negative number, the path stays empty and OpenDevice reports NoSuchDevice.
    port = ResolvePort(name, port);
    const std::string path = m_ports != nullptr && port >= 0 ? m_ports->DevicePath(port) : "";
    return OpenDevice(port, name, path);
}

bool AMiniTessel::OpenPath(const std::string& path) {
    m_bIdentified = false;
    if (m_nMode != LinkMode::Idle) {
        Box(kBusy);
        return m_bOpen && m_strName.empty();
    }
    return OpenDevice(0, "", path);
}

bool AMiniTessel::OpenDevice(int port, const std::string& name, const std::string& path) {
    if (m_bOpen) {
        Close();
    }
    // Cleared before the attempt, so a failed open leaves no old port number and a new device does
    // not inherit the vanished mark.
    m_nPort = -1;
    m_bGone = false;
    m_openError = path.empty() ? SerialError::NoSuchDevice : m_device.Open(path);
    m_openReason = path.empty() ? std::string() : m_device.LastErrorText();
    NodeAccess access;
    if (m_openError == SerialError::PermissionDenied && m_device.RefusedAccess(access)) {
        m_openReason += (m_openReason.empty() ? "" : ". ") + AccessAdvice(access);
    }
    if (m_openError != SerialError::None) {
        TraceOpenFailure(name, port);
        return false;
    }
    m_nPort = port;

    char settingsText[32];
    std::snprintf(settingsText, sizeof settingsText, "%d,n,8,1", kOpenRate);
    LineSettings settings;
    if (!ParseSettingsText(settingsText, settings)) {
        Box(kBuildFailed);
        TraceOpenFailure(name, port);
        // On a first open m_bOpen is still false here, so SendBreak returns at once and Close
        // merely releases the device.
        Close();
        return false;
    }
    // These must follow ParseSettingsText, which resets the whole structure.
    settings.binary = true;
    settings.outputXonXoff = true;
    settings.xonChar = 0x11;
    settings.xoffChar = 0x13;
    if (!m_device.SetSettings(settings)) {
        // Opened, yet of no use: the reason goes where the session tells of refused ports.
        m_openError = SerialError::Failed;
        m_openReason = m_device.LastErrorText();
        SetStateFailed();
        TraceOpenFailure(name, port);
        Close();
        return false;
    }
    if (!SetNormalTimeouts()) {
        Box(kSetTimeoutsFailed);
        TraceOpenFailure(name, port);
        Close();
        return false;
    }

    // This runs before m_bOpen is set, which works because Transfer asks the device itself whether
    // it is open.
    if (m_bIdentifyOnOpen) {
        IdentifyTwice(m_nAddress);
    }
    m_bOpen = true;
    m_nTracePort = port;
    m_strName = name;
    // Only this question to address 0 decides what Identified() reports. Open succeeds even when
    // no controller answers.
    m_bIdentified = m_bIdentifyOnOpen && CheckForplexos(0);
    return true;
}

bool AMiniTessel::UseOpenDevice() {
    // From here on Close sends its break on this line too, since SendBreak goes by m_bOpen.
    m_bOpen = m_device.IsOpen();
    return m_bOpen;
}

void AMiniTessel::Close() {
    m_nMode = LinkMode::Idle;
    if (m_device.IsOpen()) {
        // The break has to come first: SendBreak does nothing once m_bOpen is false or the device
        // is closed.
        SendBreak();
        m_device.Close();
        m_bOpen = false;
    }
}

void AMiniTessel::SendBreak() {
    if (!m_bOpen || !m_device.IsOpen()) {
        return;
    }
    // A break cuts what the line is sending. What a card still holds back with XOFF goes:
    // it would follow the break at the reset rate, and close() would wait for it.
    if (WaitUntilSent() == OutputWait::Stuck) {
        m_device.DiscardOutput();
    }
    if (m_device.SetBreak(true)) {
        Recorded(LineEvent::Break, BreakText());
    }
    // At 9600 bit/s a character of 10 bits takes about 1.04 ms, so 33 ms is some 32 characters
    // long, well beyond the one that a receiver needs to tell a break from data.
    m_clock.Sleep(kBreakMs);
    m_device.SetBreak(false);
    m_clock.Sleep(1);
    LineSettings settings;
    if (!m_device.GetSettings(settings)) {
        if (m_bGone || m_device.Gone()) {
            // Nothing is left to manage; whoever notices the vanished device says so, once.
            m_bGone = true;
            return;
        }
        Box(kManageFailed);
        return;
    }
    // Only the rate is changed in the settings just read back, so parity and flow control stay as
    // they were.
    settings.baudRate = kOpenRate;
    if (!m_device.SetSettings(settings)) {
        TraceOpenFailure(m_strName, m_nTracePort);
    }
}

bool AMiniTessel::Break() {
    // Unlike SendBreak, this neither waits for queued output nor touches the rate.
    if (!m_bOpen || !m_device.SetBreak(true)) {
        return false;
    }
    Recorded(LineEvent::Break, BreakText());
    m_clock.Sleep(kBreakMs);
    return m_device.SetBreak(false);
}

std::string AMiniTessel::BreakText() {
    return "Break sent (" + std::to_string(kBreakMs) + " ms).";
}

void AMiniTessel::Recorded(LineEvent kind, const std::string& text) {
    if (m_record != nullptr) {
        m_record->Event(kind, text);
    }
}

bool AMiniTessel::SetLineRate(LineSettings& settings, int rate) {
    settings.baudRate = rate;
    // On a refusal the caller's structure already holds the new rate although the line does not
    // run at it. The event is recorded only after success.
    if (!m_device.SetSettings(settings)) {
        return false;
    }
    Recorded(LineEvent::RateSet, "The line runs at " + std::to_string(rate) + " bit/s.");
    return true;
}

bool AMiniTessel::Read(std::uint8_t* buffer, int capacity, int& count) {
    return Receive(buffer, capacity, count, true);
}

bool AMiniTessel::ReadNow(std::uint8_t* buffer, int capacity, int& count) {
    return Receive(buffer, capacity, count, false);
}

// The device counts in size_t, the link's callers in int: the one place that converts, and
// notes a vanished device.
template <typename Call>
bool AMiniTessel::Transfer(LineDirection direction, const std::uint8_t* data, int length,
                           int& count, Call call) {
    count = 0;
    // A negative length would turn into a huge size_t in the conversion below. The count is
    // already 0 for either refusal.
    if (!m_device.IsOpen() || length < 0) {
        return false;
    }
    std::size_t done = 0;
    const IoStatus status = call(static_cast<std::size_t>(length), done);
    // The count is passed on and the bytes are recorded whatever the status, so a transfer that
    // fails halfway still shows what crossed the line.
    count = static_cast<int>(done);
    if (m_record != nullptr && done > 0 && m_record->Active()) {
        m_record->Bytes(direction, data, done, m_exchange);
    }
    if (status == IoStatus::Gone) {
        // Stays set until the next OpenDevice; later successful transfers do not clear it.
        m_bGone = true;
    }
    return status == IoStatus::Ok;
}

bool AMiniTessel::Receive(std::uint8_t* buffer, int capacity, int& count, bool mayWait) {
    // Transfer is bypassed here, so the count has to be zeroed on this path as well.
    if (capacity <= 0) {
        count = 0;
        return false;
    }
    return Transfer(
        LineDirection::Received, buffer, capacity, count, [&](std::size_t room, std::size_t& got) {
            return mayWait ? m_device.Read(buffer, room, got) : m_device.ReadNow(buffer, room, got);
        });
}

bool AMiniTessel::ReadWindow(std::uint8_t* buffer, int capacity, int& count, bool shortWindow) {
    // The sum may wrap around at 32 bits, so the time left is judged by the sign of TickDiff, not
    // by comparing the two values.
    const std::uint32_t deadline =
        m_clock.Ticks() + static_cast<std::uint32_t>(shortWindow ? kShortWindowMs : kLongWindowMs);
    int total = 0;
    while (total < capacity && TickDiff(m_clock.Ticks(), deadline) < 0) {
        int got = 0;
        if (!Read(buffer + total, capacity - total, got)) {
            // A closed or failing port returns at once: wait instead of spinning.
            m_clock.Sleep(1);
        }
        // Added after a failed read too, since that may have delivered bytes. The result tells
        // only whether anything came, not whether a read failed.
        total += got;
    }
    count = total;
    return total > 0;
}

bool AMiniTessel::Write(const std::uint8_t* data, int length, int* written) {
    int done = 0;
    const bool ok = Put(data, length, done, true);
    if (written != nullptr) {
        *written = done;
    }
    return ok;
}

bool AMiniTessel::TryWrite(const std::uint8_t* data, int length, int& written) {
    return Put(data, length, written, false);
}

bool AMiniTessel::Put(const std::uint8_t* data, int length, int& written, bool wait) {
    return Transfer(
        LineDirection::Sent, data, length, written, [&](std::size_t count, std::size_t& done) {
            return wait ? m_device.Write(data, count, done) : m_device.TryWrite(data, count, done);
        });
}

bool AMiniTessel::SetNormalTimeouts() {
    return m_device.SetTimeouts(Timeouts::Normal);
}

bool AMiniTessel::SetMode(LinkMode mode, bool force) {
    // Asking for the mode already held succeeds without force. While Downloading, an unforced
    // change to Searching fails, and so does one to Idle: giving the line back takes force or
    // Close.
    if (mode == m_nMode) {
        return true;
    }
    if (!force && m_nMode != LinkMode::Idle) {
        return false;
    }
    m_nMode = mode;
    return true;
}

int AMiniTessel::ResolvePort(const std::string& name, int port) {
    if (m_ports == nullptr || name.empty()) {
        return port;
    }
    return m_ports->PortFromFriendlyName(name, port);
}

}  // namespace wexley
