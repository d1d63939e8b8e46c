/*
 * Splits the text after kRfc2217Scheme into a host and a port, or words the reason why it cannot.
 * The host is cut off first, at its brackets or at the last colon, and its characters are checked
 * before the port is looked at, so a bad host is reported ahead of a bad port. Nothing is resolved
 * or connected here.
 */
#include "Rfc2217Address.h"

#include <algorithm>
#include <cstring>

namespace wexley::telnet {

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters, digits, dots, hyphens and underscores: what a host name or an IPv4 literal holds.
// Anything else (spaces, '/', '@', '%') is a typing slip, not something to hand the resolver.
bool PlainHost(const std::string& host) {
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

bool Ipv6Literal(const std::string& host) {
    return host.find(':') != std::string::npos && std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
                      c == ':' || c == '.';
           });
}

}  // namespace

// A path shorter than the scheme compares unequal rather than throwing; case matters.
bool IsRfc2217Path(const std::string& path) {
    return path.compare(0, std::strlen(kRfc2217Scheme), kRfc2217Scheme) == 0;
}

// `address` is written only on success; on failure it keeps its old values and `error` says why.
bool ParseRfc2217Address(const std::string& path, Rfc2217Address& address, std::string& error) {
    if (!IsRfc2217Path(path)) {
        error = "it does not begin with " + std::string(kRfc2217Scheme);
        return false;
    }
    const std::string rest = path.substr(std::strlen(kRfc2217Scheme));
    std::string host;
    std::string afterHost;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) {
            error = "no ']' after the IPv6 address";
            return false;
        }
        host = rest.substr(1, close - 1);
        afterHost = rest.substr(close + 1);
        if (!Ipv6Literal(host)) {
            error = "\"" + host + "\" is no IPv6 address";
            return false;
        }
    } else {
        // An unbracketed "::1:2217" splits into "::1" and ":2217"; the colons left in the host
        // then fail PlainHost.
        const std::size_t colon = rest.rfind(':');
        host = rest.substr(0, colon);
        afterHost = colon == std::string::npos ? std::string() : rest.substr(colon);
        if (!PlainHost(host)) {
            error = "\"" + host + "\" is no host name (an IPv6 address goes in brackets)";
            return false;
        }
    }
    // ":2217" gets this far, as PlainHost accepts an empty string.
    if (host.empty()) {
        error = "no host";
        return false;
    }
    if (afterHost.empty() || afterHost[0] != ':') {
        error = "no port after the host";
        return false;
    }
    // "host:" leaves this empty, which AllDigits refuses before std::stoi could throw on it.
    const std::string port = afterHost.substr(1);
    // Six digits cannot be a port; checking the length first keeps the number small.
    if (!AllDigits(port) || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        error = "the port \"" + port + "\" is not a number from 1 to 65535";
        return false;
    }
    address.host = host;
    address.port = std::stoi(port);
    // Unlike `host`, this keeps the brackets and the port.
    address.shown = rest;
    error.clear();
    return true;
}

}  // namespace wexley::telnet
