// Name lookup with a bound: getaddrinfo may wait on a silent name server for far longer than
// a window may be held, so it runs on a thread of its own that is abandoned at the deadline.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wexley {

struct HostAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// The stream addresses of `host`:`port` in the resolver's order. False with `error` set when
// the name is unknown or the answer did not come within `timeoutMs`; `hook` (if any) runs
// every `hookEveryMs` meanwhile.
bool LookUpHost(const std::string& host, int port, int timeoutMs, int hookEveryMs,
                const std::function<void()>& hook, std::vector<HostAddress>& addresses,
                std::string& error);

}  // namespace wexley
