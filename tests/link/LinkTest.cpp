/*
 * Tests the serial link itself: framing with checksums, identifying a card, opening and closing a
 * port, timed reads, the mode lock and changing the line rate. Frames carry a sum in four
 * hexadecimal digits, and opening and rate changes rely on the identification exchange built from
 * them. A rate change is the longest path: the controller is asked at the old rate, acknowledges,
 * the line is switched, and the controller must answer again at the new rate. Rig joins a fake
 * device, virtual clock, recording user interface and fixed port list; RateRig adds a simulated
 * card and an open port.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "AMiniTessel.h"
#include "CardBus.h"
#include "FakeSerialDevice.h"
#include "RecordingLinkUi.h"
#include "SimulatedBus.h"
#include "VirtualClock.h"

namespace wexley {
namespace {

using sim::IdentityReply;
using test::FakeSerialDevice;
using test::SimulatedBus;

struct Rig {
    Rig() {
        // The index is the port number: Open finds the path by the friendly name or by the number.
        // The device stays closed here, so tests that bypass Open open it themselves.
        ports.entries[3] = {"FT232R USB UART ttyUSB0 (COM3)", "/dev/ttyUSB0"};
        ports.entries[7] = {"other (COM7)", "/dev/ttyS6"};
    }
    test::VirtualClock clock;
    FakeSerialDevice device{clock};
    test::RecordingLinkUi ui;
    test::FixedPorts ports;
    AMiniTessel link{device, clock, ui, &ports};
};

// The pointer refers to the string's own storage and is good only while that string lives
// unchanged.
const std::uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(Frames, IdentificationRequestForAddressZero) {
    Rig rig;
    rig.device.Open("x");
    // The four "z" hold the place of the checksum and are overwritten. Summing starts at index 1,
    // the last argument, so the leading 0x01 is left out: 0x30 + 0x30 = 0x60, sent as "0060".
    std::uint8_t frame[7] = {0x01, '0', '0', 'z', 'z', 'z', 'z'};
    EXPECT_TRUE(rig.link.WriteFrame(frame, 7, 1));
    EXPECT_EQ(rig.device.Written(), std::string("\x01"
                                                "0000"
                                                "60"));
    // Four bytes leave no room for anything besides the checksum digits. The frame is refused and
    // nothing reaches the device.
    std::uint8_t tiny[4] = {1, 2, 3, 4};
    EXPECT_FALSE(rig.link.WriteFrame(tiny, 4, 1));
    EXPECT_EQ(rig.device.writes.size(), 1u);
}

TEST(Frames, CheckFrameJudgesTheTrailer) {
    struct Case {
        const char* name;
        std::string frame;
        bool lineEnd;
        std::uint16_t want;
    };
    // The result is the sum of the bytes before the trailer, or 0 when the frame's shape is wrong.
    // "ACK" with CR LF gives 65 + 67 + 75 + 13 + 10 = 230 = 0xE6. The last case returns 21
    // although its trailer reads 00E6, so comparing the two is not done here.
    const Case cases[] = {
        {"acknowledgement", "ACK\r\n00E6\r\n", true, 0xE6},
        {"six bytes are too few", "A\r\n00E", true, 0},
        {"no CR after the number", "ACK\r\n00E6xy", true, 0},
        {"LF after a non-hex byte still counts", "ACK\r\n00E6x\n", true, 0xE6},
        {"without line end any trailer is taken", "ACK\r\n00E6", false, 0xE6},
        {"negative bytes sum as signed", "\xff\xff\r\n00E6\r\n", true,
         static_cast<std::uint16_t>(-2 + 13 + 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            AMiniTessel::CheckFrame(Bytes(c.frame), static_cast<int>(c.frame.size()), 0, c.lineEnd),
            c.want);
    }
}

TEST(Identification, AcceptsOnlyTheExactReply) {
    struct Case {
        const char* name;
        std::string reply;
        bool identified;
    };
    std::string lowerSum = IdentityReply("00");
    for (char& c : lowerSum) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Puts the first 17 characters, the model line with its CR LF, back as they were. Only the
    // checksum digits stay in lower case, so they alone can cause the refusal.
    lowerSum.replace(0, 17, "v4.00 Ts-Plexo4\r\n");
    std::string wrongSum = IdentityReply("00");
    // The third byte from the end is the last checksum digit, in front of CR LF. Flipping its
    // lowest bit always changes it.
    wrongSum[wrongSum.size() - 3] ^= 1;
    // Compared as C strings this would pass: everything up to the NUL matches.
    const std::string withNul = IdentityReply("00") + std::string(1, '\0') + "0000\r\n";
    const Case cases[] = {
        {"any minor version", IdentityReply("42"), true},
        {"lower-case checksum digits", lowerSum, false},
        {"a byte appended", IdentityReply("00") + "x", false},
        {"wrong checksum", wrongSum, false},
        {"no line feed at all", "v4.00 Ts-Plexo4 0000\r", false},
        {"a NUL inside is not ignored", withNul, false},
        {"silence", "", false},
        {"another model", "v4.00 Ts-Plexo5\r\n07E8\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.Open("x");
        rig.device.peer = [&](const std::string&) { rig.device.Queue(c.reply, 30); };
        const std::uint32_t start = rig.clock.now;
        EXPECT_EQ(rig.link.CheckForplexos(0x1A), c.identified);
        // The address goes out as lower-case "1a", and the sum is 0x31 + 0x61 = 0x92. The literal
        // is split because the digits would otherwise be read as part of the \x01 escape.
        EXPECT_EQ(rig.device.Written(), std::string("\x01"
                                                    "1a0092"));
        // The time is the same for good, bad and missing replies: a complete answer does not end
        // the window early.
        EXPECT_EQ(rig.clock.now - start, 250u) << "a 50 ms discard and a 200 ms reply window";
        if (!c.identified && c.reply.empty()) {
            // The trace gives the address in decimal, so 0x1A appears as 26.
            EXPECT_EQ(rig.ui.traces,
                      std::vector<std::string>{"CheckForplexos @26 failed read 0 bytes \"\"\n"});
        }
    }
}

TEST(Open, SetsUpTheLineAndIdentifies) {
    Rig rig;
    SimulatedBus card(rig.device, rig.clock, {"00:minor=17"});
    // There is no entry for port 9, so the friendly name alone leads to entry 3. Port() must then
    // report 3, not the number asked for.
    EXPECT_TRUE(rig.link.Open(9, "FT232R USB UART ttyUSB0 (COM3)"));
    EXPECT_EQ(rig.device.openedPaths, std::vector<std::string>{"/dev/ttyUSB0"});
    EXPECT_EQ(rig.link.Port(), 3) << "looked up by friendly name";
    EXPECT_TRUE(rig.link.IsOpen());
    EXPECT_TRUE(rig.link.Identified());
    EXPECT_EQ(rig.device.settings.baudRate, 9600);
    EXPECT_EQ(rig.device.settings.dataBits, 8);
    EXPECT_EQ(rig.device.settings.parity, Parity::None);
    EXPECT_EQ(rig.device.settings.stopBits, 1);
    EXPECT_TRUE(rig.device.settings.outputXonXoff);
    EXPECT_EQ(rig.device.timeouts, Timeouts::Normal);
    EXPECT_EQ(card.Card(0).identifications, 2) << "once for the configured card, once for card 00";
    EXPECT_TRUE(rig.ui.boxes.empty());
}

// A port without a single answering card still opens; it is just not identified. Three requests of
// 250 ms and two pauses of 100 ms make 950 ms.
TEST(Open, ASilentCardIsAskedTwiceThenCardZero) {
    Rig rig;
    const std::uint32_t start = rig.clock.now;
    EXPECT_TRUE(rig.link.Open(3, ""));
    EXPECT_FALSE(rig.link.Identified());
    EXPECT_EQ(rig.device.writes.size(), 3u);
    EXPECT_EQ(rig.clock.now - start, 3 * 250u + 2 * 100u);
}

TEST(Open, FailuresAtTheDeviceShowNoBoxAndLeaveTheLinkClosed) {
    Rig rig;
    EXPECT_TRUE(rig.link.Open(3, ""));
    // The first open succeeded, so this failure meets a port in use. The old port is closed before
    // the new one is tried and is not reopened afterwards.
    rig.device.openResult = SerialError::Busy;
    EXPECT_FALSE(rig.link.Open(7, ""));
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_FALSE(rig.device.IsOpen());
    EXPECT_EQ(rig.link.OpenError(), SerialError::Busy);
    ASSERT_FALSE(rig.device.breaks.empty()) << "the port open before was closed with a break";
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_EQ(rig.ui.traces.back(), "Unable to open serial port COM7");

    // The device would still answer Busy, so NoSuchDevice shows that the look-up failed before the
    // device was asked.
    EXPECT_FALSE(rig.link.Open(-1, "gone (COM40)"));
    EXPECT_EQ(rig.link.OpenError(), SerialError::NoSuchDevice);
    EXPECT_EQ(rig.ui.traces.back(), "Unable to open serial port \"gone (COM40)\" (COM-1)");
}

TEST(Open, SetUpFailuresShowTheirBox) {
    struct Case {
        bool settings;
        bool timeouts;
        const char* box;
    };
    for (const Case c : {Case{true, false, AMiniTessel::kSetStateFailed},
                         Case{false, true, AMiniTessel::kSetTimeoutsFailed}}) {
        Rig rig;
        rig.device.failSetSettings = c.settings;
        rig.device.failTimeouts = c.timeouts;
        EXPECT_FALSE(rig.link.Open(3, ""));
        EXPECT_EQ(rig.ui.boxes, std::vector<std::string>{c.box});
        EXPECT_FALSE(rig.device.IsOpen());
        EXPECT_TRUE(rig.device.breaks.empty()) << "not yet open: released without a break";
    }
}

TEST(Open, BusyRule) {
    Rig rig;
    ASSERT_TRUE(rig.link.Open(3, ""));
    rig.link.SetMode(LinkMode::Downloading, false);
    // While the link is busy, asking for the port and name already open returns true, and another
    // name returns false. The box appears in both cases, and the device is not opened again.
    EXPECT_TRUE(rig.link.Open(3, "")) << "empty names are equal";
    EXPECT_FALSE(rig.link.Open(3, "other"));
    EXPECT_EQ(rig.ui.boxes, (std::vector<std::string>{"Serial port busy.", "Serial port busy."}));
    EXPECT_EQ(rig.device.openedPaths.size(), 1u);
}

TEST(Close, SendsABreakAndReturnsTo9600) {
    Rig rig;
    // A second link on the same device that never opened it. Closing it resets its mode but must
    // not send a break on a line it does not hold.
    AMiniTessel idle(rig.device, rig.clock, rig.ui, &rig.ports);
    idle.SetMode(LinkMode::Configuring, true);
    idle.Close();
    EXPECT_EQ(idle.Mode(), LinkMode::Idle);
    EXPECT_TRUE(rig.device.breaks.empty());

    ASSERT_TRUE(rig.link.Open(3, ""));
    // Set behind the link's back, so that going back to 9600 on closing is a visible change.
    rig.device.settings.baudRate = 115200;
    const std::uint32_t start = rig.clock.now;
    rig.link.Close();
    ASSERT_EQ(rig.device.breaks.size(), 2u);
    EXPECT_EQ(rig.device.breaks[0], std::make_pair(start, true));
    // The break is held for 33 ms and then released, both before the device is closed.
    EXPECT_EQ(rig.device.breaks[1], std::make_pair(start + 33, false));
    EXPECT_EQ(rig.device.rateChanges.back(), 9600);
    EXPECT_FALSE(rig.device.IsOpen());
}

TEST(ReadWindow, EndsAtTheDeadlineOrWhenFull) {
    for (const bool shortWindow : {true, false}) {
        Rig rig;
        rig.device.Open("x");
        std::uint8_t buffer[16];
        int count = -1;
        const std::uint32_t start = rig.clock.now;
        EXPECT_FALSE(rig.link.ReadWindow(buffer, 16, count, shortWindow));
        EXPECT_EQ(count, 0);
        // The short window lasts 50 ms and the normal one 200 ms. A window without a byte returns
        // false with a count of 0.
        EXPECT_EQ(rig.clock.now - start, shortWindow ? 50u : 200u);
    }
    Rig rig;
    rig.device.Open("x");
    // Two bytes arrive every 2 ms, 40 in all. The buffer of 16 is full with the eighth piece, at
    // 14 ms, so the window ends long before its 200 ms.
    for (int i = 0; i < 20; ++i) {
        rig.device.Queue("ab", i * 2);
    }
    std::uint8_t buffer[16];
    int count = 0;
    const std::uint32_t start = rig.clock.now;
    EXPECT_TRUE(rig.link.ReadWindow(buffer, 16, count, false));
    EXPECT_EQ(count, 16);
    EXPECT_LT(rig.clock.now - start, 20u);

    // A closed port fails every read; the window still lasts its time without spinning.
    AMiniTessel closed(rig.device, rig.clock, rig.ui, &rig.ports);
    rig.device.Close();
    EXPECT_FALSE(closed.ReadWindow(buffer, 16, count, true));
}

TEST(SetMode, RefusesAnotherModeUnlessForced) {
    Rig rig;
    EXPECT_TRUE(rig.link.SetMode(LinkMode::Searching, false));
    EXPECT_FALSE(rig.link.SetMode(LinkMode::Configuring, false));
    // A refused change must leave the old mode in force, since the mode is what keeps two
    // operations off the same line.
    EXPECT_EQ(rig.link.Mode(), LinkMode::Searching);
    EXPECT_TRUE(rig.link.SetMode(LinkMode::Configuring, true));
    EXPECT_TRUE(rig.link.SetMode(LinkMode::Idle, true));
    EXPECT_EQ(rig.link.Mode(), LinkMode::Idle);
}

TEST(Read, ReportsAVanishedDevice) {
    Rig rig;
    ASSERT_TRUE(rig.link.Open(3, ""));
    // The port was opened properly first, so the failed read is due to the loss alone.
    // DeviceGone() tells that apart from a read that merely brought nothing.
    rig.device.gone = true;
    std::uint8_t buffer[8];
    int count = 0;
    EXPECT_FALSE(rig.link.Read(buffer, 8, count));
    EXPECT_TRUE(rig.link.DeviceGone());
}

struct RateRig : Rig {
    // The Rig part is built first, so device and clock exist when the card is tied to them.
    // Opening leaves requests and traces behind; both lists are cleared so that tests count from
    // zero. EXPECT is used because gtest's fatal checks cannot stand in a constructor.
    explicit RateRig(const std::string& card = "12:minor=17") : card(device, clock, {card}) {
        EXPECT_TRUE(link.Open(3, ""));
        device.writes.clear();
        ui.traces.clear();
    }
    SimulatedBus card;
};

TEST(ChangeRate, TheControllerAndTheLineSwitchTogether) {
    RateRig rig;
    EXPECT_TRUE(rig.link.ChangeRate(115200, "12"));
    EXPECT_EQ(rig.device.settings.baudRate, 115200);
    EXPECT_EQ(rig.card.Rate(), 115200);
    EXPECT_EQ(rig.link.Address(), 0x12);
    // The three writes are an identification at the old rate, the rate request, and an
    // identification at the new rate.
    ASSERT_EQ(rig.device.writes.size(), 3u);
    // After the leading 0x02 the digits 1, 2, 0 and 7 are summed: 0x31 + 0x32 + 0x30 + 0x37 =
    // 0xCA.
    EXPECT_EQ(rig.device.writes[1].bytes, std::string("\x02"
                                                      "1207"
                                                      "00ca"));
    EXPECT_EQ(rig.device.writes[1].rate, 9600) << "the request goes out at the old rate";
    EXPECT_EQ(rig.device.writes[2].rate, 115200) << "then the controller is asked at the new";
    EXPECT_EQ(rig.ui.traces.back(), "Good response \"ACK\r\n00E6\r\n\" setting new rate 115200\n");
}

TEST(ChangeRate, RefusalsLeaveTheLineAsItWas) {
    struct Case {
        const char* name;
        int rate;
        const char* card;
        bool ok;
        int finalRate;
        std::string trace;
    };
    // An empty trace marks the case refused before any request is sent. The acknowledgement is 11
    // bytes long, so the 22 bytes hold it twice; a reply that begins with it is enough.
    const Case cases[] = {
        {"rate outside the table", 300, "12", false, 9600, ""},
        {"no acknowledgement", 19200, "12:rate=refuse", false, 9600, "Not ACK"},
        {"garbled reply", 19200, "12:rate=garble", false, 9600, "Bad response"},
        {"22 bytes starting with the ACK", 19200, "12:rate=repeat", true, 19200, "Good response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateRig rig(c.card);
        EXPECT_EQ(rig.link.ChangeRate(c.rate, 0x12), c.ok);
        EXPECT_EQ(rig.device.settings.baudRate, c.finalRate);
        if (c.trace.empty()) {
            EXPECT_EQ(rig.card.Card(0x12).rateRequests, 0);
        } else {
            ASSERT_FALSE(rig.ui.traces.empty());
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(rig.ui.traces.back().rfind(c.trace, 0), 0u) << rig.ui.traces.back();
        }
    }
}

TEST(ChangeRate, SameRateSendsNoRequest) {
    RateRig rig;
    EXPECT_TRUE(rig.link.ChangeRate(9600, 0x12));
    // The call still succeeds, so callers may ask for the current rate without checking it first.
    EXPECT_EQ(rig.card.Card(0x12).rateRequests, 0);
}

// A UART makes the rates its clock divides down to: 250000 comes out as 249600, close
// enough to work; 1000000 as 921600, which would garble every byte.
TEST(ChangeRate, TheDriversNearestRate) {
    RateRig rig;
    // 249600 is 0.16 % away from the rate asked for and is accepted. 921600 is 7.84 % away and is
    // refused.
    rig.device.nearestRate = {{250000, 249600}, {1000000, 921600}};
    EXPECT_TRUE(rig.link.ChangeRate(250000, 0x12));
    EXPECT_EQ(rig.device.settings.baudRate, 249600);
    // The port now reports 249600, not 250000. An exact comparison would take this for a change
    // and ask the controller a second time.
    EXPECT_TRUE(rig.link.ChangeRate(250000, 0x12));
    EXPECT_EQ(rig.card.Card(0x12).rateRequests, 1) << "already at that rate: nothing more is asked";

    EXPECT_FALSE(rig.link.ChangeRate(1000000, 0x12));
    EXPECT_EQ(rig.ui.boxes, std::vector<std::string>{"Serial SetCommState failed."});
    EXPECT_EQ(rig.device.settings.baudRate, 249600) << "the port keeps its old rate";
}

TEST(ChangeRate, ControllerSilentAtTheNewRate) {
    RateRig rig("12:rate=stay");
    EXPECT_FALSE(rig.link.ChangeRate(57600, 0x12));
    // False does not mean that the old rate is back. Here the request was sent and the line
    // switched before the controller fell silent, unlike the refusals above, which keep 9600.
    EXPECT_EQ(rig.device.settings.baudRate, 57600) << "the line stays at the new rate";
}

TEST(ChangeRate, BusyOrClosedOrUnreadable) {
    {
        RateRig rig;
        rig.link.SetMode(LinkMode::Searching, true);
        EXPECT_FALSE(rig.link.ChangeRate(19200, 0x12));
        EXPECT_EQ(rig.ui.boxes, std::vector<std::string>{"Serial port busy."});
    }
    {
        // A plain Rig, whose port was never opened. The call fails without a box, but only after
        // two identification attempts of 250 ms and two pauses of 100 ms.
        Rig rig;
        const std::uint32_t start = rig.clock.now;
        EXPECT_FALSE(rig.link.ChangeRate(19200, 0));
        EXPECT_TRUE(rig.ui.boxes.empty());
        EXPECT_EQ(rig.clock.now - start, 2 * 250u + 2 * 100u) << "about 0.7 s";
    }
    {
        RateRig rig;
        // Settings that cannot be read bring up two boxes, and their order is part of the check.
        rig.device.failGetSettings = true;
        EXPECT_FALSE(rig.link.ChangeRate(19200, 0x12));
        EXPECT_EQ(rig.ui.boxes, (std::vector<std::string>{"Serial BuildCommDCB failed.",
                                                          "Unable to manage COM port settings."}));
    }
    {
        RateRig rig;
        // The driver turns down this one rate outright, instead of choosing a near one, and the
        // line stays at 9600.
        rig.device.refusedRate = 250000;
        EXPECT_FALSE(rig.link.ChangeRate(250000, 0x12));
        EXPECT_EQ(rig.ui.boxes, std::vector<std::string>{"Serial SetCommState failed."});
        EXPECT_EQ(rig.device.settings.baudRate, 9600);
    }
}

TEST(ChangeRate, AddressTextIsHexadecimal) {
    RateRig rig("1F");
    EXPECT_TRUE(rig.link.ChangeRate(19200, "1f"));
    EXPECT_EQ(rig.link.Address(), 0x1F);
    // Text without a hexadecimal digit is read as address 0, not rejected. The call fails because
    // the simulated bus holds card 1F alone.
    EXPECT_FALSE(rig.link.ChangeRate(38400, "zz")) << "no digit: card 00, which is silent here";
}

}  // namespace
}  // namespace wexley
