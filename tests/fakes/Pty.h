// A pseudo-terminal for tests: the test holds the master, the code under test opens the slave.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace wexley::test {

// Opens the master at construction and publishes the slave's path for the code under test; the
// test then plays the far end with Send and Receive, and closing the master hangs up the line.
class Pty {
public:
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // The slave cannot be opened until it is unlocked; if a step fails, slavePath stays empty.
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
            const char* name = ::ptsname(master);
            slavePath = name != nullptr ? name : "";
        }
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void CloseMaster() {
        if (master >= 0) {
            ::close(master);
            // Lets a test hang up early without the destructor closing the descriptor again.
            master = -1;
        }
    }
    bool Send(const std::string& bytes) const {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Reads what arrives within `ms` milliseconds of silence.
    std::string Receive(int ms) const {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd pfd{master, POLLIN, 0};
            // The wait starts afresh after each read, so steady traffic can keep this going well
            // past `ms`.
            if (::poll(&pfd, 1, ms) <= 0) {
                return got;
            }
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // On Linux the master reads EIO once the slave's last descriptor is closed; what came
            // before is still returned.
            if (n <= 0) {
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int master = -1;
    std::string slavePath;
};

}  // namespace wexley::test
