// A real ser2net whose accepter is a plain "tcp": the open must not hand our Telnet
// negotiation to the cards, and must say which accepter to set.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Pty.h"
#include "Ser2netServer.h"
#include "SystemSerialDevice.h"

namespace wexley {
namespace {

// Connects to the server as a raw TCP client and sends `bytes`.
void SendRaw(const std::string& url, const std::string& bytes) {
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // ser2net may still be letting the last client go: try again for a while.
    for (int i = 0; i < 100; ++i) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(fd);
}

TEST(PlainTcpServer, TheCardsHearNothingAndTheOpenSaysWhatToSet) {
    if (!test::Ser2netServer::Installed()) {
        GTEST_SKIP() << "ser2net is not installed (apt-get install ser2net)";
    }
    test::Pty pty;
    test::Ser2netServer server;
    std::string error;
    ASSERT_TRUE(server.Start(pty.slavePath, error, "tcp")) << error;
    const auto device = CreateSerialDevice();
    EXPECT_EQ(device->Open(server.Url()), SerialError::Failed);
    EXPECT_NE(device->LastErrorText().find(
                  "does not speak RFC 2217 (Telnet Com Port Control): it sent no Telnet "
                  "negotiation within 1 s; a ser2net accepter must be telnet(rfc2217),tcp,PORT"),
              std::string::npos)
        << device->LastErrorText();
    device->Close();
    // A marker through the same path shows it works, and that nothing came before it.
    SendRaw(server.Url(), "mark");
    std::string got;
    for (int i = 0; i < 100 && got.find("mark") == std::string::npos; ++i) {
        got += pty.Receive(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, "mark");
}

}  // namespace
}  // namespace wexley
