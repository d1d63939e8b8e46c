// How soon a window is bound again once its device is back, as the operator waits for it: from
// the simulator's link made again (a new pty, as cardsim --return-after makes it) to the
// status bar saying so, with the line at the window's rate and the cards answering there.
// Over a real pty, woken by an inotify watch of the link's folder as the GUI's watcher wakes
// it. At 9600 and at 115200, with the cards power-cycled meanwhile (they must be asked for the
// rate again) and kept (an adapter pulled and put back: they still run at it). Prints the
// median of 10 returns of each beside the goal of 1 s.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CardSim.h"
#include "Clock.h"
#include "LoopTerminalUi.h"
#include "MemorySettings.h"
#include "PosixSerialDevice.h"
#include "RecordingLinkUi.h"
#include "TerminalSession.h"

namespace {

using namespace wexley;
using Steady = std::chrono::steady_clock;

constexpr int kReturns = 10;
constexpr double kGoalMs = 1000;

// Notes when the window's title names its port again (the link is open and identified at
// 9600), and when the status bar says the window is back (every exchange is over).
class StampingUi : public test::LoopTerminalUi {
public:
    void SetTitle(const std::string& text) override {
        LoopTerminalUi::SetTitle(text);
        titled = Steady::now();
    }
    void SetMessageText(const std::string& text) override {
        LoopTerminalUi::SetMessageText(text);
        if (text.rfind(TerminalSession::kReconnected, 0) == 0) {
            told = Steady::now();
            lastTold = text;
        }
    }
    Steady::time_point titled, told;
    std::string lastTold;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 0 ? (values[half - 1] + values[half]) / 2 : values[half];
}

std::unique_ptr<sim::CardSim> StartBus(const sim::SimOptions& options) {
    auto bus = std::make_unique<sim::CardSim>(options);
    std::string error;
    if (!bus->Start(&error)) {
        std::fprintf(stderr, "reconnect_bench: %s\n", error.c_str());
        std::exit(1);
    }
    return bus;
}

// Runs the session until `done` holds: its line is read, and each change in the watched
// folder is a change of the port list. False after `ms`.
template <typename Done>
bool RunUntil(TerminalSession& session, test::LoopTerminalUi& ui, int watch, Done done, int ms) {
    const Steady::time_point end = Steady::now() + std::chrono::milliseconds(ms);
    while (!done() && Steady::now() < end) {
        session.Poll();
        pollfd pfd{watch, POLLIN, 0};
        if (::poll(&pfd, 1, 1) > 0) {
            alignas(inotify_event) char buffer[4096];
            while (::read(watch, buffer, sizeof buffer) > 0) {
            }
            session.PortsChanged();
        }
        if (ui.reconnectDue >= 0 && test::LoopTerminalUi::Now() >= ui.reconnectDue) {
            ui.reconnectDue = -1;
            session.ReconnectTick();
        }
    }
    return done();
}

struct Figures {
    std::vector<double> bound, told;
    std::string said;
};

// Ten returns of the bus with the window at `rate`; empty figures when a return failed.
Figures Measure(int rate, sim::CardSim::Cards cards) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("wexley-rbench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    sim::SimOptions options;
    options.linkPath = (dir / "bus").string();
    sim::CardSpec card;
    sim::ParseCardSpec("00", card, nullptr);
    options.cards.push_back(card);
    auto bus = StartBus(options);

    test::FixedPorts ports;
    ports.entries[120] = {"bus (COM120)", options.linkPath};
    test::MemorySettings settings;
    settings.SetInt("Ports", "COM", 120);
    settings.SetString("Ports", "Name", "bus (COM120)");
    PosixSerialDevice device;
    StampingUi ui;
    TerminalSession session(ui, settings, device, SystemClock(), &ports);
    session.FirstShow();
    session.OnNewBaudRate(rate);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
    const auto bound = [&] { return ui.title == "Terminal - COM120"; };
    const auto lost = [&] { return ui.title == TerminalSession::kSelectPort; };

    Figures figures;
    for (int i = 0; i < kReturns && bound() && bus->BusRate() == rate; ++i) {
        bus->Vanish();
        if (!RunUntil(session, ui, watch, lost, 2000)) {
            break;
        }
        ui.told = {};
        const Steady::time_point back = Steady::now();
        std::string error;
        if (!bus->Return(cards, &error)) {
            std::fprintf(stderr, "reconnect_bench: %s\n", error.c_str());
            break;
        }
        const auto told = [&] { return ui.told != Steady::time_point{}; };
        if (!RunUntil(session, ui, watch, told, 10000)) {
            break;
        }
        const auto ms = [&](Steady::time_point t) {
            return std::chrono::duration<double, std::milli>(t - back).count();
        };
        figures.bound.push_back(ms(ui.titled));
        figures.told.push_back(ms(ui.told));
        figures.said = ui.lastTold;
    }
    session.Destroy();
    bus.reset();
    ::close(watch);
    fs::remove_all(dir);
    if (figures.told.size() != kReturns) {
        std::fprintf(stderr, "reconnect_bench: the window was not bound again (%zu of %d)\n",
                     figures.told.size(), kReturns);
        return {};
    }
    return figures;
}

}  // namespace

int main() {
    struct Run {
        int rate;
        sim::CardSim::Cards cards;
        const char* name;
    };
    const Run runs[] = {
        {9600, sim::CardSim::Cards::PowerCycled, "cards power-cycled"},
        {115200, sim::CardSim::Cards::PowerCycled, "cards power-cycled"},
        {115200, sim::CardSim::Cards::Kept, "adapter pulled, cards kept the rate"},
    };
    for (const Run& run : runs) {
        const Figures figures = Measure(run.rate, run.cards);
        if (figures.told.empty()) {
            return 1;
        }
        const double median = Median(figures.told);
        std::printf(
            "reconnect at %d bit/s, %s: device back -> \"Reconnected\" on the status bar: median "
            "%.1f ms (min %.1f, max %.1f; bound and identified at 9600 after %.1f ms) over %d "
            "returns; goal within %.0f ms: %s\n  it said: %s\n",
            run.rate, run.name, median, *std::min_element(figures.told.begin(), figures.told.end()),
            *std::max_element(figures.told.begin(), figures.told.end()), Median(figures.bound),
            kReturns, kGoalMs, median <= kGoalMs ? "met" : "MISSED", figures.said.c_str());
    }
    return 0;
}
