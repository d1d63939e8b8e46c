// What a port across the network costs, through a real ser2net on 127.0.0.1 serving the
// simulated bus, beside the same pty opened directly: how long the far port takes to follow
// a rate change, and how much later a card's answer arrives. Medians of RUNS runs; prints its
// own figures (see remote_bench.sh).
//   remote_bench [RUNS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PosixSerialDevice.h"
#include "ServedBus.h"
#include "SystemSerialDevice.h"
#include "Termios2.h"

namespace {

using namespace wexley;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The pty's rate read from beside the server: the moment it changes shows to within some tens
// of microseconds, however long the simulator takes to look. Never reads a byte.
class RateWatch {
public:
    explicit RateWatch(const std::string& slave)
        : m_fd(::open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~RateWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    RateWatch(const RateWatch&) = delete;
    RateWatch& operator=(const RateWatch&) = delete;

    // When the line runs at `rate`; the epoch after 2 s without.
    Steady::time_point Until(int rate) const {
        const Steady::time_point limit = Steady::now() + std::chrono::seconds(2);
        LineSettings line;
        while (Steady::now() < limit) {
            if (termios2::Read(m_fd, line) && line.baudRate == rate) {
                return Steady::now();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        return {};
    }

private:
    int m_fd;
};

struct RateFigures {
    std::vector<double> follows;  // request to the far port at the new rate
    std::vector<double> answers;  // request to the call's return (a server's answer)
};

// Changes the line between 9600 and 115200 bit/s `runs` times.
RateFigures RateChanges(SerialDevice& device, const RateWatch& watch, int runs) {
    RateFigures figures;
    LineSettings settings;
    device.GetSettings(settings);
    for (int run = 0; run < runs; ++run) {
        settings.baudRate = run % 2 == 0 ? 115200 : 9600;
        std::future<Steady::time_point> followed = std::async(
            std::launch::async, [&watch, &settings] { return watch.Until(settings.baudRate); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the watch is under way
        const Steady::time_point start = Steady::now();
        const bool ok = device.SetSettings(settings);
        figures.answers.push_back(Ms(Steady::now() - start));
        const Steady::time_point at = followed.get();
        if (!ok || at == Steady::time_point{}) {
            std::fprintf(stderr, "remote_bench: the rate change to %d failed\n", settings.baudRate);
            continue;
        }
        figures.follows.push_back(Ms(at - start));
    }
    return figures;
}

// Card 00's status, asked `runs` times: from the request to the answer's last byte.
std::vector<double> RoundTrips(SerialDevice& device, int runs) {
    static const std::string kAsk = "i00";
    std::vector<double> trips;
    for (int run = 0; run < runs; ++run) {
        std::size_t count = 0;
        const Steady::time_point start = Steady::now();
        device.Write(reinterpret_cast<const std::uint8_t*>(kAsk.data()), kAsk.size(), count);
        std::string answer;
        std::uint8_t buffer[256];
        while (answer.find('\n') == std::string::npos &&
               Steady::now() - start < std::chrono::seconds(1)) {
            if (device.Read(buffer, sizeof buffer, count) != IoStatus::Ok) {
                break;
            }
            answer.append(reinterpret_cast<char*>(buffer), count);
        }
        if (answer.find('\n') != std::string::npos) {
            trips.push_back(Ms(Steady::now() - start));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the card falls quiet
    }
    return trips;
}

struct PathFigures {
    RateFigures rate;
    std::vector<double> trips;
};

PathFigures Measure(SerialDevice& device, const std::string& path, const RateWatch& watch,
                    int runs) {
    if (device.Open(path) != SerialError::None || !device.SetTimeouts(Timeouts::Normal)) {
        std::fprintf(stderr, "remote_bench: cannot open %s: %s\n", path.c_str(),
                     device.LastErrorText().c_str());
        std::exit(1);
    }
    LineSettings settings;
    device.GetSettings(settings);
    settings.baudRate = 9600;
    device.SetSettings(settings);
    PathFigures figures;
    figures.trips = RoundTrips(device, runs);
    figures.rate = RateChanges(device, watch, runs);
    device.Close();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    if (runs <= 0) {
        std::fputs("usage: remote_bench [RUNS]\n", stderr);
        return 2;
    }
    if (!test::Ser2netServer::Installed()) {
        std::fputs("remote_bench: ser2net is not installed (apt-get install ser2net)\n", stderr);
        return 2;
    }
    test::ServedBus bus(test::CardZero(0));  // the card answers at once: only the path counts
    std::string error;
    if (!bus.Start(error)) {
        std::fprintf(stderr, "remote_bench: %s\n", error.c_str());
        return 1;
    }
    PosixSerialDevice local;
    const RateWatch watch(bus.cards.SlavePath());
    const PathFigures direct = Measure(local, bus.cards.SlavePath(), watch, runs);
    SystemSerialDevice network;
    const PathFigures remote = Measure(network, bus.server.Url(), watch, runs);

    std::printf(
        "Through ser2net on 127.0.0.1 beside the same pty opened directly; medians of %d "
        "runs, in ms\n",
        runs);
    std::printf(
        "rate change 9600 <-> 115200, request to the far port at the new rate:\n"
        "  direct %.2f, through ser2net %.2f (the server's answer after %.2f)\n",
        Median(direct.rate.follows), Median(remote.rate.follows), Median(remote.rate.answers));
    std::printf(
        "status round trip, request to the answer's last byte (card answers at once):\n"
        "  direct %.2f, through ser2net %.2f: %.2f added per exchange\n",
        Median(direct.trips), Median(remote.trips), Median(remote.trips) - Median(direct.trips));
    return 0;
}
