// What the card link needs from a serial device. Real implementations for a local port
// (PosixSerialDevice, termios) and a port across the network (Rfc2217SerialDevice), and a
// simulated one in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "NodeAccess.h"

namespace wexley {

// Why a device could not be opened, or what went wrong with it.
enum class SerialError {
    None,
    NoSuchDevice,      // the path does not exist or is not a serial device
    Busy,              // another program holds it (lock or exclusive mode)
    PermissionDenied,  // no right to open it
    Gone,              // it was open, and has disappeared (unplugged, pty master closed)
    Failed,            // any other failure of the system call
};

enum class Parity { None, Odd, Even, Mark, Space };

// Line settings of an open device, as the link reads and applies them.
struct LineSettings {
    int baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
    bool binary = true;
    bool outputXonXoff = false;  // DC3 from the far end pauses our output, DC1 resumes it
    std::uint8_t xonChar = 0x11;
    std::uint8_t xoffChar = 0x13;
};

// A driver that cannot make a rate exactly makes the nearest one it can; within 2 % of the
// rate asked for a UART still frames every byte, so that counts as the rate.
constexpr bool RateWithinTolerance(long wanted, long made) {
    return wanted > 0 && (made > wanted ? made - wanted : wanted - made) * 50 <= wanted;
}

// How reads and writes wait.
enum class Timeouts {
    // Read: bytes already received return at once; otherwise wait up to 10 ms for the first
    // byte and return it with whatever else has arrived. Write: give up after 2000 ms.
    Normal,
    // Read returns at once with what has arrived (possibly nothing); writes as Normal.
    Sending,
};

enum class IoStatus {
    Ok,      // success; the count may be 0 (read time-out) or short (write time-out)
    Gone,    // the device has disappeared: stop using it
    Failed,  // the call failed for another reason
};

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Opens `path` for exclusive use, raw. Returns SerialError::None on success.
    virtual SerialError Open(const std::string& path) = 0;
    // Releases the device; harmless when nothing is open. Like the driver's close, it may wait
    // for queued bytes to leave (up to 30 s on a UART held by XOFF): see DiscardOutput.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual bool GetSettings(LineSettings& settings) = 0;
    // Applies all settings at once; false when the device refuses any of them.
    virtual bool SetSettings(const LineSettings& settings) = 0;
    virtual bool SetTimeouts(Timeouts timeouts) = 0;

    virtual IoStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) = 0;
    // Takes what has arrived and never waits, whatever the time-outs; `count` may be 0.
    // Devices that cannot tell read as Read.
    virtual IoStatus ReadNow(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) {
        return Read(buffer, capacity, count);
    }
    virtual IoStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) = 0;
    // Takes what the device accepts now and never waits; `written` may be 0 while the far end
    // holds the line (XOFF) or the output queue is full. Devices that cannot tell write as Write.
    virtual IoStatus TryWrite(const std::uint8_t* data, std::size_t length, std::size_t& written) {
        return Write(data, length, written);
    }

    virtual bool SetBreak(bool on) = 0;
    // Waits until everything written has left the device, without limit: a far end that holds
    // XOFF holds this too. The card link never calls it; it waits on OutputQueueCount instead.
    virtual bool Drain() = 0;
    // Bytes written but not yet sent.
    virtual bool OutputQueueCount(std::size_t& count) = 0;
    // Drops the bytes written but not yet sent, so that a close does not wait for them.
    virtual bool DiscardOutput() = 0;
    // Clears any error condition of the device so that I/O can go on.
    virtual void ClearErrors() = 0;

    // A descriptor that polls readable while received bytes wait or once the device has hung
    // up, so a window can sleep through a silent line; -1 when there is none.
    virtual int ReadyHandle() const { return -1; }

    // The device has disappeared (unplugged, or the far end of a pseudo-terminal closed), as a
    // failed call or a hang-up shows. False while nothing is open.
    virtual bool Gone() { return false; }

    // Called about every 50 ms while Open waits on something slow (a server across the
    // network), so a window can repaint meanwhile. Devices that never wait ignore it.
    virtual void SetWaitHook(std::function<void()> /*hook*/) {}

    // errno-style detail of the last failure, for messages; empty when unknown.
    virtual std::string LastErrorText() const = 0;
    // After an Open refused as PermissionDenied: the node's owner, group and mode and the
    // user's groups. False when the device cannot tell (no node on this machine).
    virtual bool RefusedAccess(NodeAccess& access) const {
        (void)access;
        return false;
    }
};

}  // namespace wexley
