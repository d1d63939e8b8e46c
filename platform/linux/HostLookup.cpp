/*
 * Runs getaddrinfo on a detached thread while the caller waits in short slices up to a deadline,
 * calling the hook between them. Both sides hold one Lookup through a shared_ptr: the thread
 * stores its result under the mutex, sets finished and signals. If the deadline comes first the
 * caller returns, and a late result goes away with the last reference.
 */
#include "HostLookup.h"

#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace wexley {

namespace {

// Shared with the lookup thread, which may outlive the caller's wait.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int result = 0;
    std::vector<HostAddress> addresses;
};

void Resolve(const std::shared_ptr<Lookup>& lookup, const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;  // every address: Connect tries them in turn
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::vector<HostAddress> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_addrlen <= sizeof(sockaddr_storage)) {
            HostAddress one;
            std::memcpy(&one.address, a->ai_addr, a->ai_addrlen);
            one.length = a->ai_addrlen;
            one.family = a->ai_family;
            addresses.push_back(one);
        }
    }
    if (found != nullptr) {
        ::freeaddrinfo(found);
    }
    // Locked only after getaddrinfo has returned, so a slow lookup never keeps the caller waiting
    // on the mutex past its deadline.
    const std::lock_guard<std::mutex> hold(lookup->mutex);
    lookup->result = result;
    lookup->addresses = std::move(addresses);
    lookup->finished = true;
    lookup->done.notify_all();
}

}  // namespace

bool LookUpHost(const std::string& host, int port, int timeoutMs, int hookEveryMs,
                const std::function<void()>& hook, std::vector<HostAddress>& addresses,
                std::string& error) {
    auto lookup = std::make_shared<Lookup>();
    try {
        // std::thread copies host and the shared_ptr, so the lookup can go on after the caller's
        // string is gone.
        std::thread(Resolve, lookup, host, port).detach();
    } catch (const std::system_error& failure) {
        error = std::string("cannot look up ") + host + ": " + failure.what();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> hold(lookup->mutex);
    while (!lookup->finished) {
        // With timeoutMs 1000, hookEveryMs 300 and a quick hook, the slices end near 300, 600, 900
        // and 1000 ms: the deadline cuts the last one short.
        const auto next = std::min(
            deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(hookEveryMs));
        lookup->done.wait_until(hold, next);
        if (lookup->finished) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "no answer from the name server for " + host;
            return false;
        }
        if (hook) {
            // Released so the thread can store its result while the hook runs; the loop tests
            // finished again before waiting, so a signal sent meanwhile is not lost.
            hold.unlock();
            hook();
            hold.lock();
        }
    }
    if (lookup->result != 0 || lookup->addresses.empty()) {
        error = "unknown host " + host +
                (lookup->result != 0 ? " (" + std::string(::gai_strerror(lookup->result)) + ")"
                                     : std::string());
        return false;
    }
    addresses = lookup->addresses;
    return true;
}

}  // namespace wexley
