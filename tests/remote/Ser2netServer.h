// A real ser2net serving one device over Telnet Com Port Control (RFC 2217) on 127.0.0.1, for
// tests and benchmarks of network ports; the C++ twin of ser2net.sh. The server dies with the
// process that started it, whatever way that ends.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace wexley::test {

class Ser2netServer {
public:
    Ser2netServer() {
        char pattern[] = "/tmp/wexley-ser2net-XXXXXX";
        m_dir = ::mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~Ser2netServer() {
        Stop();
        if (!m_dir.empty()) {
            std::remove((m_dir + "/ser2net.yaml").c_str());
            std::remove((m_dir + "/ser2net.log").c_str());
            ::rmdir(m_dir.c_str());
        }
    }
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    static bool Installed() { return !Program().empty(); }

    // Where ser2net is: on PATH, or in /usr/sbin (not always on a user's PATH); empty if nowhere.
    static std::string Program() {
        const char* path = ::getenv("PATH");
        std::istringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            if (!dir.empty() && ::access((dir + "/ser2net").c_str(), X_OK) == 0) {
                return dir + "/ser2net";
            }
        }
        return {};
    }

    // Serves `device` on a free port; false with the reason in `error` when it will not
    // listen within a few seconds. `accepter` is what comes before the address: a plain
    // "tcp" passes bytes through without Telnet.
    bool Start(const std::string& device, std::string& error,
               const std::string& accepter = "telnet(rfc2217),tcp") {
        for (int attempt = 0; attempt < 3 && m_pid < 0; ++attempt) {
            m_port = FreePort();
            std::ofstream(m_dir + "/ser2net.yaml")
                << "connection: &bus\n  accepter: " << accepter << ",127.0.0.1," << m_port
                << "\n  connector: serialdev," << device << ",9600n81,local\n";
            m_pid = Spawn();
            if (m_pid > 0 && !AwaitListening()) {
                Stop();  // another program took the port meanwhile, or ser2net failed
            }
        }
        if (m_pid < 0) {
            error = "ser2net did not start: " + Log();
        }
        return m_pid > 0;
    }

    // The same server again, on the same port, after Stop.
    bool Restart() {
        m_pid = Spawn();
        if (m_pid > 0 && !AwaitListening()) {
            Stop();
        }
        return m_pid > 0;
    }

    std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }

    // Sends `signal` and waits for the end (SIGKILL after 2 s: ser2net may linger on SIGTERM).
    void Stop(int signal = SIGTERM) {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, signal);
        for (int tenth = 0; tenth < 20 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++tenth) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (tenth == 19) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
        }
        m_pid = -1;
    }

private:
    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(fd);
        return port;
    }

    // Everything the child needs is made before the fork: the test's threads (the bus) may
    // hold the allocator's lock at that moment.
    pid_t Spawn() const {
        const std::string program = Program();
        const std::string config = m_dir + "/ser2net.yaml";
        const std::string logPath = m_dir + "/ser2net.log";
        // -n: in the foreground; -d: its log on standard output; -u: no lock files.
        const char* const argv[] = {"ser2net", "-n", "-d", "-u", "-c", config.c_str(), nullptr};
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(1);
            }
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::execv(program.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        return pid;
    }

    // Up to 5 s for the kernel to list our port as listening (no test connection: that
    // would open the device).
    bool AwaitListening() {
        char local[48];
        std::snprintf(local, sizeof local, " 0100007F:%04X 00000000:0000 0A ", m_port);
        for (int tenth = 0; tenth < 50; ++tenth) {
            if (Log().find("Unable to startup network port") != std::string::npos) {
                return false;  // whoever listens there, it is not our server
            }
            std::ifstream tcp("/proc/net/tcp");
            for (std::string line; std::getline(tcp, line);) {
                if (line.find(local) != std::string::npos) {
                    return true;
                }
            }
            if (::waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;  // it ended: nothing left to stop
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string Log() const {
        std::ifstream log(m_dir + "/ser2net.log");
        return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    }

    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace wexley::test
