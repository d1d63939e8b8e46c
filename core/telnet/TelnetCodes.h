// The byte values of the Telnet stream and of the Com Port Control option.
#pragma once

#include <cstdint>

namespace wexley::telnet {

enum Command : std::uint8_t {
    kSe = 240,
    kNop = 241,
    kSb = 250,
    kWill = 251,
    kWont = 252,
    kDo = 253,
    kDont = 254,
    kIac = 255,
};

enum Option : std::uint8_t {
    kBinary = 0,
    kEcho = 1,
    kSuppressGoAhead = 3,
    kComPort = 44,
};

// What the client asks; the server answers with the same code plus kServerOffset.
enum class ComPortCommand : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

enum class Parity : std::uint8_t { Query = 0, None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
enum class StopSize : std::uint8_t { Query = 0, One = 1, Two = 2, OneAndHalf = 3 };

enum class Control : std::uint8_t {
    QueryFlow = 0,
    NoFlow = 1,
    XonXoffFlow = 2,
    HardwareFlow = 3,
    QueryBreak = 4,
    BreakOn = 5,
    BreakOff = 6,
    QueryDtr = 7,
    DtrOn = 8,
    DtrOff = 9,
    QueryRts = 10,
    RtsOn = 11,
    RtsOff = 12,
};

enum class Purge : std::uint8_t { Receive = 1, Transmit = 2, Both = 3 };

}  // namespace wexley::telnet
