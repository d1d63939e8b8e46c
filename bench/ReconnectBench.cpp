// How soon a window is bound again once its device is back: from the simulator's link made
// again (a new pty, as cardsim --return-after makes it) to the window bound with its cards
// identified, over a real pty, woken by an inotify watch of the link's folder as the GUI's
// watcher wakes it. Prints the median of 10 returns; the goal is within 1 s.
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

// Notes when the window's title names its port again: the link is open and identified then;
// the window's rate exchange follows.
class StampingUi : public test::LoopTerminalUi {
public:
    void SetTitle(const std::string& text) override {
        LoopTerminalUi::SetTitle(text);
        titled = Steady::now();
    }
    Steady::time_point titled;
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

}  // namespace

int main() {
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
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
    const auto bound = [&] { return ui.title == "Terminal - COM120"; };
    const auto lost = [&] { return ui.title == TerminalSession::kSelectPort; };

    std::vector<double> took, whole;
    for (int i = 0; i < kReturns && bound(); ++i) {
        bus.reset();  // vanishes, and its link goes with it
        if (!RunUntil(session, ui, watch, lost, 2000)) {
            break;
        }
        const Steady::time_point back = Steady::now();
        bus = StartBus(options);
        if (!RunUntil(session, ui, watch, bound, 10000)) {
            break;
        }
        const auto ms = [&](Steady::time_point t) {
            return std::chrono::duration<double, std::milli>(t - back).count();
        };
        took.push_back(ms(ui.titled));
        whole.push_back(ms(Steady::now()));
    }
    session.Destroy();
    bus.reset();
    ::close(watch);
    fs::remove_all(dir);
    if (took.size() != kReturns) {
        std::fprintf(stderr, "reconnect_bench: the window was not bound again (%zu of %d)\n",
                     took.size(), kReturns);
        return 1;
    }
    const double median = Median(took);
    std::printf(
        "reconnect: device back -> window bound and identified: median %.1f ms "
        "(min %.1f, max %.1f) over %d returns; goal within %.0f ms: %s\n",
        median, *std::min_element(took.begin(), took.end()),
        *std::max_element(took.begin(), took.end()), kReturns, kGoalMs,
        median <= kGoalMs ? "met" : "MISSED");
    std::printf("reconnect: ... and the window's rate exchanged again: median %.1f ms\n",
                Median(whole));
    return 0;
}
