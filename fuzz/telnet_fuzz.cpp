// The Telnet Com Port Control codec fed whatever a hostile server might send, split anywhere;
// and the same bytes as the address of a network port, as a settings file might hold it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Rfc2217Address.h"
#include "Rfc2217Codec.h"

namespace {

using wexley::telnet::Rfc2217Codec;

std::string Decode(Rfc2217Codec& codec, const std::uint8_t* data, std::size_t size,
                   std::size_t cut) {
    std::string out;
    codec.Feed(data, cut, out);
    codec.Feed(data + cut, size - cut, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As a server's stream: any split decodes alike, and data never outgrows the input.
    const std::string opening = Rfc2217Codec().TakeOutput();
    Rfc2217Codec whole;
    Rfc2217Codec split;
    const std::string a = Decode(whole, data, size, 0);
    const std::string b = Decode(split, data, size, size == 0 ? 0 : data[0] % size);
    const std::string replies = whole.TakeOutput();
    if (a != b || a.size() > size || replies != split.TakeOutput() ||
        whole.ServerBaudRate() != split.ServerBaudRate() || whole.ComPort() != split.ComPort() ||
        whole.Ignored() != split.Ignored()) {
        std::abort();
    }
    // Each reply answers a three-byte request that changed something, so a server cannot make
    // us send more than it sent: no negotiation loop.
    if (replies.compare(0, opening.size(), opening) != 0 ||
        replies.size() > opening.size() + size) {
        std::abort();
    }

    // As data of ours: what we encode comes back unchanged, and only 0xFF grows.
    std::string wire;
    Rfc2217Codec::EncodeData(data, size, wire);
    Rfc2217Codec echo;
    echo.TakeOutput();
    std::string back;
    echo.Feed(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), back);
    if (back != std::string(reinterpret_cast<const char*>(data), size) || echo.HasOutput() ||
        echo.Ignored() != 0) {
        std::abort();
    }

    // An address is taken whole or refused with a reason; a port taken is a real one.
    const std::string written(reinterpret_cast<const char*>(data), size);
    wexley::telnet::Rfc2217Address address;
    std::string error;
    if (wexley::telnet::ParseRfc2217Address(wexley::telnet::kRfc2217Scheme + written, address,
                                            error)
            ? address.host.empty() || address.port < 1 || address.port > 65535 ||
                  address.shown != written || !error.empty()
            : error.empty()) {
        std::abort();
    }
    return 0;
}
