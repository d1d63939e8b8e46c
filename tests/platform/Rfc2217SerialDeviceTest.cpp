// The network serial device against a scripted server on the loopback, and the addresses it
// takes.
#include "Rfc2217SerialDevice.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "AMiniTessel.h"
#include "Pty.h"
#include "Rfc2217Address.h"
#include "ScriptedRfc2217Server.h"
#include "SystemSerialDevice.h"

namespace wexley {
namespace {

using test::ComPortFrame;
using test::IAC;
using test::Rate;
using test::ScriptedRfc2217Server;

// Reads until `want` bytes came or three seconds passed; the status of the last read.
IoStatus ReadSome(SerialDevice& device, std::size_t want, std::string& got) {
    IoStatus status = IoStatus::Ok;
    for (int i = 0; i < 300 && got.size() < want && status == IoStatus::Ok; ++i) {
        std::uint8_t buffer[256];
        std::size_t count = 0;
        status = device.Read(buffer, sizeof buffer, count);
        got.append(reinterpret_cast<const char*>(buffer), count);
    }
    return status;
}

void WriteAll(SerialDevice& device, const std::string& bytes) {
    std::size_t written = 0;
    ASSERT_EQ(
        device.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), written),
        IoStatus::Ok);
    ASSERT_EQ(written, bytes.size());
}

// A port number nobody listens on, from a socket bound and closed again.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(Rfc2217Address, BadAddressesAreRefusedWithTheirReason) {
    struct Case {
        std::string path;
        std::string error;  // empty: good
    };
    for (const Case& c : {
             Case{"rfc2217://127.0.0.1:4001", ""},
             Case{"rfc2217://rack-7.example:65535", ""},
             Case{"rfc2217://[::1]:1", ""},
             Case{"rfc2217://", "no host"},
             Case{"rfc2217://host", "no port after the host"},
             Case{"rfc2217://host:", "the port \"\" is not a number from 1 to 65535"},
             Case{"rfc2217://host:0", "the port \"0\" is not a number from 1 to 65535"},
             Case{"rfc2217://host:99999", "the port \"99999\" is not a number from 1 to 65535"},
             Case{"rfc2217://host:4001/", "the port \"4001/\" is not a number from 1 to 65535"},
             Case{"rfc2217://:4001", "no host"},
             Case{"rfc2217://[::1]:x", "the port \"x\" is not a number from 1 to 65535"},
             Case{"rfc2217://[::1]", "no port after the host"},
             Case{"rfc2217://[::1:4001", "no ']' after the IPv6 address"},
             Case{"rfc2217://[]:4001", "\"\" is no IPv6 address"},
             Case{"rfc2217://::1:4001",
                  "\"::1\" is no host name (an IPv6 address goes in brackets)"},
             Case{"rfc2217://user@host:4001",
                  "\"user@host\" is no host name (an IPv6 address goes in brackets)"},
             Case{"/dev/ttyS0", "it does not begin with rfc2217://"},
         }) {
        telnet::Rfc2217Address address;
        std::string error;
        EXPECT_EQ(telnet::ParseRfc2217Address(c.path, address, error), c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    telnet::Rfc2217Address address;
    std::string error;
    ASSERT_TRUE(telnet::ParseRfc2217Address("rfc2217://[::1]:4001", address, error));
    EXPECT_EQ(address.host, "::1");
    EXPECT_EQ(address.port, 4001);
    EXPECT_EQ(address.shown, "[::1]:4001");

    Rfc2217SerialDevice device;
    EXPECT_EQ(device.Open("rfc2217://host:0"), SerialError::NoSuchDevice);
    EXPECT_EQ(device.LastErrorText(),
              "bad address: the port \"0\" is not a number from 1 to 65535");
    EXPECT_FALSE(device.IsOpen());
}

// Each way a server can fail the open gives its own words, and no open hangs: the silent
// server is cut off at the bound.
TEST(Rfc2217SerialDevice, AnOpenThatFailsSaysWhy) {
    ScriptedRfc2217Server refusing({IAC + test::DONT + test::COM, {}, true});
    ScriptedRfc2217Server silent({"", {}, true});
    ScriptedRfc2217Server closing({"", {}, true});
    ScriptedRfc2217Server held({test::kAgree + "Port already in use\r\n", {}, true, true});
    const std::string nobody = "rfc2217://127.0.0.1:" + std::to_string(FreePort());
    struct Case {
        std::string path;
        std::function<void()> meanwhile;
        SerialError error;
        std::string text;
    };
    for (const Case& c : {
             Case{refusing.Address(),
                  {},
                  SerialError::Failed,
                  "the server does not offer serial port control (RFC 2217)"},
             Case{silent.Address(),
                  {},
                  SerialError::Failed,
                  "no answer to the negotiation within 1 s"},
             Case{closing.Address(), [&] { closing.Hangup(); }, SerialError::Failed,
                  "the server closed the connection"},
             Case{nobody, {}, SerialError::Failed, "connection refused"},
             Case{held.Address(),
                  {},
                  SerialError::Busy,
                  "the server closed the connection: \"Port already in use\""},
         }) {
        Rfc2217SerialDevice device;
        device.SetOpenLimitMs(1000);  // short, yet long enough for a busy machine
        int waits = 0;
        device.SetWaitHook([&] {
            ++waits;
            if (c.meanwhile) {
                c.meanwhile();
            }
        });
        EXPECT_EQ(device.Open(c.path), c.error) << c.path;
        EXPECT_EQ(device.LastErrorText(), c.text) << c.path;
        // What the status bar and wexleyctl say: the address and the cause.
        const std::string message = OpenErrorText(c.error, c.path, device.LastErrorText());
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_NE(message.find(": " + c.text), std::string::npos) << message;
        EXPECT_FALSE(device.IsOpen());
        EXPECT_EQ(device.ReadyHandle(), -1);
        if (c.path == silent.Address()) {
            EXPECT_GE(waits, 2) << "a window may paint while the server keeps it waiting";
        }
    }
}

TEST(Rfc2217SerialDevice, SettingsGoToTheServerAndTheRateIsReadBack) {
    struct Case {
        int asked;
        std::optional<std::uint32_t> made;
        bool answers;
        bool accepted;
    };
    for (const Case& c : {
             Case{115200, {}, true, true},
             Case{250000, 250050, true, true},  // within the tolerance of a UART
             Case{115200, 9600, true, false},
             Case{57600, {}, false, true},  // a server that never says: taken at its word
             // Nonsense answers are refusals that say what the server did.
             Case{115200, 0, true, false},
             Case{115200, 1, true, false},
             Case{115200, 2147483648U, true, false},
             Case{115200, 4294967295U, true, false},
         }) {
        ScriptedRfc2217Server server({test::kAgree, c.made, c.answers});
        Rfc2217SerialDevice device;
        ASSERT_EQ(device.Open(server.Address()), SerialError::None) << device.LastErrorText();
        LineSettings before;
        ASSERT_TRUE(device.GetSettings(before));
        LineSettings settings;
        settings.baudRate = c.asked;
        settings.parity = Parity::Even;
        settings.dataBits = 7;
        settings.stopBits = 2;
        settings.outputXonXoff = true;
        EXPECT_EQ(device.SetSettings(settings), c.accepted) << c.asked;
        EXPECT_TRUE(server.Saw(ComPortFrame("\x01" + Rate(c.asked)) + ComPortFrame("\x02\x07") +
                               ComPortFrame("\x03\x03") + ComPortFrame("\x04\x02") +
                               ComPortFrame("\x05\x02")))
            << c.asked;
        LineSettings back;
        ASSERT_TRUE(device.GetSettings(back));
        EXPECT_EQ(back.baudRate, c.accepted ? c.asked : before.baudRate);
        if (!c.accepted) {
            EXPECT_EQ(device.LastErrorText(),
                      "the server set " + std::to_string(*c.made) + " bit/s instead of 115200");
        }
    }
}

// A window sleeps on the ready handle; bytes taken in while the rate's answer was awaited
// must wake it as bytes on the socket would.
TEST(Rfc2217SerialDevice, DataThatCameWithAnAnswerWakesTheReader) {
    ScriptedRfc2217Server server({});
    Rfc2217SerialDevice device;
    ASSERT_EQ(device.Open(server.Address()), SerialError::None);
    const auto readable = [&] {
        pollfd ready{device.ReadyHandle(), POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    };
    EXPECT_FALSE(readable());
    server.Send("early");
    for (int i = 0; i < 300 && !readable(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(device.SetSettings(LineSettings{}));
    EXPECT_TRUE(readable()) << "held by the device, not in the socket";
    std::string got;
    ReadSome(device, 5, got);
    EXPECT_EQ(got, "early");
    EXPECT_FALSE(readable());
}

// 0xFF is doubled on the wire both ways; a subnegotiation split across two reads, with data
// around it, leaves the data exact.
TEST(Rfc2217SerialDevice, DataCrossesByteExact) {
    ScriptedRfc2217Server server({});
    Rfc2217SerialDevice device;
    ASSERT_EQ(device.Open(server.Address()), SerialError::None);
    const std::string ours("\xFF\x00\x13\xFF\xFFz", 6);
    WriteAll(device, ours);
    EXPECT_TRUE(server.Saw(std::string("\xFF\xFF\x00\x13\xFF\xFF\xFF\xFFz", 9)));
    EXPECT_EQ(server.Data(), ours);

    const std::string notify = ComPortFrame("\x6A\x10");  // NOTIFY-LINESTATE
    server.Send("a" + IAC + IAC + notify.substr(0, 4));
    std::string got;
    ReadSome(device, 2, got);
    server.Send(notify.substr(4) + "b" + IAC + IAC);
    EXPECT_EQ(ReadSome(device, 4, got), IoStatus::Ok);
    EXPECT_EQ(got,
              "a\xFF"
              "b\xFF");
    std::uint8_t buffer[16];
    std::size_t count = 1;
    EXPECT_EQ(device.ReadNow(buffer, sizeof buffer, count), IoStatus::Ok);
    EXPECT_EQ(count, 0u);
}

// Break, the purge of the far port's queue, and flow control the server asks for; nothing
// waits on an answer a server may never give.
TEST(Rfc2217SerialDevice, PortRequestsAndTheServersFlowControl) {
    ScriptedRfc2217Server server({});
    Rfc2217SerialDevice device;
    ASSERT_EQ(device.Open(server.Address()), SerialError::None);
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::string wire;
    };
    for (const Case& c : {
             Case{"break on", [&] { return device.SetBreak(true); }, ComPortFrame("\x05\x05")},
             Case{"break off", [&] { return device.SetBreak(false); }, ComPortFrame("\x05\x06")},
             Case{"discard", [&] { return device.DiscardOutput(); }, ComPortFrame("\x0C\x02")},
         }) {
        EXPECT_TRUE(c.call()) << c.what;
        EXPECT_TRUE(server.Saw(c.wire)) << c.what;
    }

    const std::uint8_t key = 'k';
    std::size_t written = 0;
    server.Send(ComPortFrame("\x6C") + "s");  // FLOWCONTROL-SUSPEND
    // Arrived, and not read: a window busy sending a file reads nothing meanwhile.
    pollfd arrived{device.ReadyHandle(), POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 3000), 1);
    EXPECT_EQ(device.TryWrite(&key, 1, written), IoStatus::Ok);
    EXPECT_EQ(written, 0u) << "held by the server";
    std::string got;
    server.Send(ComPortFrame("\x6D") + "r");  // FLOWCONTROL-RESUME
    EXPECT_EQ(device.Write(&key, 1, written), IoStatus::Ok);
    EXPECT_EQ(written, 1u);
    EXPECT_TRUE(server.Saw("k"));
    EXPECT_EQ(ReadSome(device, 2, got), IoStatus::Ok);
    EXPECT_EQ(got, "sr") << "data that came with the resume is kept";
    EXPECT_TRUE(device.Drain());
    std::size_t queued = 1;
    EXPECT_TRUE(device.OutputQueueCount(queued));
    EXPECT_EQ(queued, 0u);
}

// A server that turns the option off again can no longer set the port: requests say so
// instead of going nowhere.
TEST(Rfc2217SerialDevice, AServerThatDropsTheOptionRefusesFurtherRequests) {
    ScriptedRfc2217Server server({});
    Rfc2217SerialDevice device;
    ASSERT_EQ(device.Open(server.Address()), SerialError::None);
    server.Send(IAC + test::DONT + test::COM + "w");
    std::string got;
    ReadSome(device, 1, got);
    EXPECT_TRUE(server.Saw(IAC + test::WONT + test::COM));
    EXPECT_FALSE(device.SetBreak(true));
    EXPECT_FALSE(device.SetSettings(LineSettings{}));
    EXPECT_EQ(device.LastErrorText(), "the server no longer offers serial port control (RFC 2217)");
    EXPECT_EQ(got, "w");
}

// A server that goes away is an unplugged adapter: what it sent first is read, then Gone.
TEST(Rfc2217SerialDevice, AClosedConnectionIsGone) {
    ScriptedRfc2217Server server({});
    Rfc2217SerialDevice device;
    ASSERT_EQ(device.Open(server.Address()), SerialError::None);
    EXPECT_FALSE(device.Gone());
    server.Send("bye");
    server.Hangup();
    std::string got;
    EXPECT_EQ(ReadSome(device, 4, got), IoStatus::Gone);
    EXPECT_EQ(got, "bye");
    EXPECT_TRUE(device.Gone());
    const std::uint8_t key = 'k';
    std::size_t written = 0;
    IoStatus status = IoStatus::Ok;
    for (int i = 0; i < 100 && status == IoStatus::Ok; ++i) {
        status = device.TryWrite(&key, 1, written);  // the first may still leave: TCP says later
    }
    EXPECT_EQ(status, IoStatus::Gone);
    device.Close();
    EXPECT_FALSE(device.Gone());
}

// A server that makes offer after offer and reads nothing back: our refusals wait for it up
// to a cap, not without end, and then the connection ends with the reason.
TEST(Rfc2217SerialDevice, AServerThatTakesNothingIsCutOffAndWhatWaitsStaysBounded) {
    ScriptedRfc2217Server::Plan plan;
    plan.readsAfterOpening = false;
    ScriptedRfc2217Server server(plan);
    Rfc2217SerialDevice device;
    ASSERT_EQ(device.Open(server.Address()), SerialError::None) << device.LastErrorText();
    std::string offers;  // each withdrawn at once, so that each comes again as a new question
    for (int option = 100; option < 200; ++option) {
        const std::string x(1, static_cast<char>(option));
        offers +=
            IAC + test::WILL + x + IAC + test::WONT + x + IAC + test::DO + x + IAC + test::DONT + x;
    }
    std::size_t offered = 0;
    std::size_t most = 0;
    IoStatus status = IoStatus::Ok;
    const auto start = std::chrono::steady_clock::now();
    while (status == IoStatus::Ok && offered < (64u << 20) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        offered += server.SendSome(offers);
        std::uint8_t buffer[4096];
        std::size_t count = 0;
        status = device.ReadNow(buffer, sizeof buffer, count);
        most = std::max(most, device.PendingOutput());
    }
    EXPECT_EQ(status, IoStatus::Gone) << offered << " bytes of offers";
    EXPECT_LE(most, Rfc2217SerialDevice::kMaxPendingOut + 4096);
    EXPECT_EQ(device.LastErrorText(), "the server takes nothing we send (16 KB waiting for 2 s)");
}

// A server that pours data while the open waits for its answer: the window still paints at
// the hook's pace, the open ends at its bound, and the wait sleeps rather than spins.
TEST(Rfc2217SerialDevice, AFloodDuringTheOpenKeepsTheWaitHookOnTimeWithoutSpinning) {
    ScriptedRfc2217Server::Plan plan;
    plan.opening = "";
    plan.floods = true;
    ScriptedRfc2217Server server(plan);
    Rfc2217SerialDevice device;
    device.SetOpenLimitMs(1000);
    int waits = 0;
    device.SetWaitHook([&] { ++waits; });
    const auto cpuMs = [] {
        timespec used{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return used.tv_sec * 1000 + used.tv_nsec / 1000000;
    };
    const long cpuBefore = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.Open(server.Address()), SerialError::Failed);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    const long cpu = cpuMs() - cpuBefore;
    EXPECT_EQ(device.LastErrorText(), "no answer to the negotiation within 1 s");
    EXPECT_GE(waits, 10) << "every 50 ms over a 1 s open, whatever arrives";
    EXPECT_LT(tookMs, 3000) << "a generous bound for a busy machine";
    EXPECT_LT(cpu, tookMs / 2) << "ms of CPU over " << tookMs << " ms";
}

// Only a server that opens with its own negotiation, as ser2net's telnet(rfc2217) accepter
// does, hears ours: a plain TCP port would pass it to the cards as data.
TEST(Rfc2217SerialDevice, AServerThatSpeaksNoTelnetGetsNoByteAndIsToldApart) {
    struct Case {
        std::string greeting;
        std::string why;
    };
    for (const Case& c : {
             Case{"", "it sent no Telnet negotiation within 1 s"},
             Case{"Card 1A ready\r\n", "it sent plain data first"},
         }) {
        ScriptedRfc2217Server::Plan plan;
        plan.greeting = c.greeting;
        ScriptedRfc2217Server server(plan);
        Rfc2217SerialDevice device;
        EXPECT_EQ(device.Open(server.Address()), SerialError::Failed) << c.why;
        EXPECT_EQ(device.LastErrorText(),
                  "the server at " + server.Address().substr(10) +
                      " does not speak RFC 2217 (Telnet Com Port Control): " + c.why +
                      "; a ser2net accepter must be telnet(rfc2217),tcp,PORT");
        EXPECT_EQ(server.WireAtEnd(), "") << c.why;
    }
}

// The window's device picks by the path at each open, so one window can go from a network
// port to a local one and back.
TEST(SystemSerialDevice, ChoosesByThePath) {
    ScriptedRfc2217Server server({});
    test::Pty pty;
    const auto device = CreateSerialDevice();
    ASSERT_EQ(device->Open(server.Address()), SerialError::None);
    EXPECT_TRUE(server.Saw(IAC + test::WILL + test::COM));
    EXPECT_EQ(device->Open("rfc2217://host"), SerialError::NoSuchDevice);
    EXPECT_EQ(device->LastErrorText(), "bad address: no port after the host");
    ASSERT_EQ(device->Open(pty.slavePath), SerialError::None);
    WriteAll(*device, "x");
    EXPECT_EQ(pty.Receive(50), "x");
}

}  // namespace
}  // namespace wexley
