// A network serial port named as "rfc2217://HOST:PORT": HOST a name, an IPv4 literal or an
// IPv6 literal in brackets ("[::1]"), PORT 1-65535. The port list, the device chooser and the
// network device all read the same form.
#pragma once

#include <string>

namespace wexley::telnet {

inline constexpr char kRfc2217Scheme[] = "rfc2217://";

struct Rfc2217Address {
    std::string host;  // without the brackets of an IPv6 literal
    int port = 0;
    std::string shown;  // "HOST:PORT" as written, for the port list and messages
};

// Whether `path` names a network port at all (it may still be a bad one).
bool IsRfc2217Path(const std::string& path);

// Fills `address`, or says in `error` what is wrong ("no port after the host", ...).
bool ParseRfc2217Address(const std::string& path, Rfc2217Address& address, std::string& error);

}  // namespace wexley::telnet
