// wexleyctl: the card link from the command line, for scripts and checks.
//
//   wexleyctl --device PATH [--card HH] COMMAND
//   wexleyctl ports
//
// PATH is a local port or a network one, rfc2217://HOST:PORT.
//
// Commands: identify, rate BAUD, status, find, send FILE [--delay-index N],
// cmd NAME [--all] [--show NN] [--mod M]. ExitCodes() lists what it exits with.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AMiniTessel.h"
#include "CardMessages.h"
#include "CardSearch.h"
#include "Clock.h"
#include "Download.h"
#include "EnumText.h"
#include "PortsCommand.h"
#include "RateCodes.h"
#include "SystemSerialDevice.h"
#include "VisibleWriter.h"

namespace {

using namespace wexley;

// The signal that asked us to stop (SIGINT, SIGTERM), 0 while none has.
volatile sig_atomic_t g_interrupted = 0;
AMiniTessel* g_link = nullptr;  // the link to let go of when interrupted

// Ends the tool at once when a signal asked for it: the port is closed properly (so the next
// command can open it) and the exit status is the one shells expect (130 for Ctrl+C).
void ExitIfInterrupted() {
    static bool exiting = false;
    const int caught = g_interrupted;
    if (caught == 0 || exiting) {
        return;
    }
    exiting = true;  // the close below waits on the clock too
    std::fflush(stdout);
    std::fprintf(stderr, "%swexleyctl: interrupted\n", ::isatty(STDERR_FILENO) != 0 ? "\n" : "");
    if (g_link != nullptr) {
        g_link->Close();
    }
    std::exit(128 + caught);
}

// The link's waits go through this clock, so every wait on the line notices a signal within
// a few tens of milliseconds; the link itself knows nothing of signals.
class InterruptibleClock : public Clock {
public:
    explicit InterruptibleClock(Clock& inner) : m_inner(inner) {}
    std::uint32_t Ticks() override {
        ExitIfInterrupted();
        return m_inner.Ticks();
    }
    void Sleep(int milliseconds) override {
        Slices(milliseconds, [this](int ms) { m_inner.Sleep(ms); });
    }
    void MilliSleep(int milliseconds) override {
        Slices(milliseconds, [this](int ms) { m_inner.MilliSleep(ms); });
    }

private:
    static constexpr int kSliceMs = 50;
    template <typename Pause>
    void Slices(int milliseconds, Pause pause) {
        ExitIfInterrupted();
        while (milliseconds > 0) {
            const int slice = milliseconds < kSliceMs ? milliseconds : kSliceMs;
            pause(slice);
            milliseconds -= slice;
            ExitIfInterrupted();
        }
    }
    Clock& m_inner;
};

void OnInterrupt(int caught) {
    g_interrupted = caught;
}

const char* const kUsage =
    "usage: wexleyctl --device PATH [--card HH] [--verbose] COMMAND\n"
    "       wexleyctl ports\n"
    "commands:\n"
    "  ports                     list the serial ports as the program sees them, with the\n"
    "                            settings' device map: a header, then port, device, stable\n"
    "                            path (- when none), identity and state (present or busy),\n"
    "                            separated by tabs\n"
    "  identify                  open the port; print identified or not identified\n"
    "  rate BAUD                 change the line rate together with the controller\n"
    "  status                    ask the card for its status; print what comes within 1 s\n"
    "                            (on a terminal, control bytes as \\xhh); exit 1 if nothing\n"
    "  find                      probe every address 00..FF; print HH Present lines\n"
    "  send FILE [--delay-index N]\n"
    "                            download a card file; print the result's name\n"
    "  cmd NAME [--all] [--show NN] [--mod M]\n"
    "                            one show command: play, stop, stop-at-end, loop, pause,\n"
    "                            resume, select-show, echo-on, echo-off (always all cards)\n"
    "Ctrl+C (SIGINT) or SIGTERM ends any command within a moment: the port is closed\n"
    "and the exit status is 130 (143 for SIGTERM).\n";

// Done is success; every other result is clear of 1 (a failure) and 2 (bad arguments).
int SendExitCode(DownloadResult result) {
    return result == DownloadResult::Done ? 0 : 10 + static_cast<int>(result);
}

struct ExitCode {
    int code;
    std::string meaning;
};

// Every exit status the tool gives. --help prints this table; the README shows the same.
std::vector<ExitCode> ExitCodes() {
    std::vector<ExitCode> codes = {
        {0, "success"},
        {1, "the port, the card or the device failed the command"},
        {2, "bad arguments"},
    };
    // Each download result that has a name, so a new one is listed without anyone here
    // remembering it.
    for (int value = 0;; ++value) {
        const auto result = static_cast<DownloadResult>(value);
        const std::string name = DownloadResultName(result);
        if (name == "?") {
            break;
        }
        if (result != DownloadResult::Done) {
            codes.push_back({SendExitCode(result), "send: " + name});
        }
    }
    codes.push_back({128 + SIGINT, "interrupted by Ctrl+C (SIGINT)"});
    codes.push_back({128 + SIGTERM, "ended by SIGTERM"});
    return codes;
}

void PrintUsage(std::FILE* out) {
    std::fputs(kUsage, out);
    std::fputs("exit status:\n", out);
    for (const ExitCode& entry : ExitCodes()) {
        std::fprintf(out, "  %3d  %s\n", entry.code, entry.meaning.c_str());
    }
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "wexleyctl: %s\n", why.c_str());
    PrintUsage(stderr);
    return 2;
}

class BarProgress : public ProgressWindow {
public:
    explicit BarProgress(std::string message) : m_message(std::move(message)) { Draw(0); }
    ~BarProgress() override { std::fputs("\n", stderr); }
    void SetPosition(double percent) override { Draw(percent); }
    void Pump() override {}
    bool Cancelled() const override {
        ExitIfInterrupted();
        return false;
    }

private:
    void Draw(double percent) {
        const int filled = static_cast<int>(percent / 100.0 * 30.0 + 0.5);
        std::fprintf(stderr, "\r%s [%-30.*s] %3.0f%%", m_message.c_str(), filled,
                     "##############################", percent);
        std::fflush(stderr);
    }
    std::string m_message;
};

class CliUi : public LinkUi {
public:
    void MessageBox(const std::string& text) override {
        // The search follows a failed open with its own box; the open's line already said why.
        if (openFailureShown && text == kBadPortNumber) {
            return;
        }
        std::fprintf(stderr, "wexleyctl: %s\n", text.c_str());
    }
    void Trace(const std::string& line) override {
        if (verbose) {
            std::fprintf(stderr, "trace: %s%s", line.c_str(),
                         !line.empty() && line.back() == '\n' ? "" : "\n");
        }
    }
    std::unique_ptr<ProgressWindow> CreateProgress(const std::string& message,
                                                   bool cancelable) override {
        (void)cancelable;
        if (::isatty(STDERR_FILENO) == 0) {
            return std::make_unique<SilentProgress>();
        }
        return std::make_unique<BarProgress>(message);
    }
    bool verbose = false;
    bool openFailureShown = false;

private:
    // No bar, but Ctrl+C still ends the command.
    class SilentProgress : public ProgressWindow {
    public:
        void SetPosition(double) override {}
        void Pump() override {}
        bool Cancelled() const override {
            ExitIfInterrupted();
            return false;
        }
    };
};

std::string SupportedRates() {
    std::string rates;
    for (const RateCodeEntry& entry : kRateCodes) {
        rates += (rates.empty() ? "" : " ") + std::to_string(entry.rate);
    }
    return rates;
}

constexpr EnumText<ShowCommand> kShowCommandNames[] = {{ShowCommand::Play, "play"},
                                                       {ShowCommand::Stop, "stop"},
                                                       {ShowCommand::StopAtEnd, "stop-at-end"},
                                                       {ShowCommand::Loop, "loop"},
                                                       {ShowCommand::Pause, "pause"},
                                                       {ShowCommand::Resume, "resume"},
                                                       {ShowCommand::SelectShow, "select-show"},
                                                       {ShowCommand::EchoOn, "echo-on"},
                                                       {ShowCommand::EchoOff, "echo-off"}};

bool ParseShowCommand(const std::string& name, ShowCommand& command) {
    return ValueOf(kShowCommandNames, name, command);
}

bool ParseNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    std::string device;
    std::string card = "00";
    bool verbose = false;
    std::vector<std::string> words;
    bool all = false;
    std::string show = "00";
    std::string modifier;
    long delayIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::pair<const char*, std::string*> texts[] = {
            {"--device", &device}, {"--card", &card}, {"--show", &show}, {"--mod", &modifier}};
        std::string* text = nullptr;
        for (const auto& [name, target] : texts) {
            text = arg == name ? target : text;
        }
        if (text != nullptr || arg == "--delay-index") {
            if (i + 1 >= argc) {
                return Usage(arg + " needs a value");
            }
            if (text != nullptr) {
                *text = argv[++i];
                continue;
            }
        }
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--delay-index") {
            if (!ParseNumber(argv[++i], -1, 9, delayIndex)) {
                return Usage("--delay-index wants -1 to 9");
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            words.push_back(arg);
        }
    }
    if (!words.empty() && words[0] == "ports") {
        // Needs no port of its own.
        return words.size() == 1 ? ListPorts(stdout) : Usage("wrong arguments for ports");
    }
    if (device.empty()) {
        return Usage("--device is required");
    }
    if (words.empty()) {
        return Usage("no command");
    }
    if (!IsTwoHexDigits(card)) {
        return Usage(std::string(CardCheckText(CardCheck::BadAddress)) + ": " + card);
    }
    const std::string command = words[0];
    const std::size_t wantWords =
        command == "rate" || command == "send" || command == "cmd" ? 2 : 1;
    if (words.size() != wantWords) {
        return Usage("wrong arguments for " + command);
    }
    const int address = static_cast<int>(std::strtol(card.c_str(), nullptr, 16));

    // Checks that need no port come first.
    std::string message;
    if (command == "cmd") {
        ShowCommand show_command;
        if (!ParseShowCommand(words[1], show_command)) {
            return Usage("unknown show command " + words[1]);
        }
        if (show_command == ShowCommand::EchoOff && !all) {
            // The cards have no one-card ECHO OFF; its message carries no address.
            std::fputs("wexleyctl: ECHO OFF goes to all cards\n", stderr);
            all = true;
        }
        const CardCheck check =
            ComposeShowCommand(show_command, all, ShowCommandFields{card, show, modifier}, message);
        if (check != CardCheck::Ok) {
            std::fprintf(stderr, "%s\n", CardCheckText(check));
            return 2;
        }
    }
    long rate = 0;
    if (command == "rate" && !ParseNumber(words[1].c_str(), 1, 4000000, rate)) {
        return Usage("rate wants a rate in bit/s");
    }
    if (command == "rate" && RateCode(static_cast<int>(rate)) == 0) {
        std::fprintf(stderr, "wexleyctl: the cards have no code for %ld bit/s; they know %s\n",
                     rate, SupportedRates().c_str());
        return 2;
    }
    if (command != "identify" && command != "rate" && command != "status" && command != "find" &&
        command != "send" && command != "cmd") {
        return Usage("unknown command " + command);
    }

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    SystemSerialDevice port;  // a local port, or rfc2217://HOST:PORT across the network
    // A network open waits for the server up to its bound; a signal must not wait with it.
    port.SetWaitHook([] { ExitIfInterrupted(); });
    CliUi ui;
    ui.verbose = verbose;
    InterruptibleClock clock(SystemClock());
    AMiniTessel link(port, clock, ui, nullptr);
    g_link = &link;
    link.SetAddress(static_cast<std::uint8_t>(address));

    auto open = [&] {
        if (link.OpenPath(device)) {
            return true;
        }
        if (link.OpenError() != SerialError::None) {
            std::fprintf(stderr, "wexleyctl: %s\n",
                         OpenErrorText(link.OpenError(), device, link.OpenErrorReason()).c_str());
            ui.openFailureShown = true;
        }
        return false;
    };

    if (command == "find") {
        const SearchEnd end = SearchCards(link, open, [](int a) {
            std::fputs(PresentLine(a).c_str(), stdout);
            std::fflush(stdout);
        });
        if (end == SearchEnd::BadPort) {
            return 1;
        }
        std::puts(SearchEndSentence(end));
        return end == SearchEnd::BusBusy || end == SearchEnd::DeviceGone ? 1 : 0;
    }
    if (!open()) {
        if (command == "identify") {
            std::puts("not identified");
        } else if (command == "rate") {
            std::puts("failed");
        } else if (command == "send") {
            std::puts(DownloadResultName(DownloadResult::PortClosed));
            return SendExitCode(DownloadResult::PortClosed);
        }
        return 1;
    }
    // The device may go at any point after the open; whatever the command then met, the
    // cause is the device, not the card.
    const int code = [&] {
        if (command == "identify") {
            std::puts(link.Identified() ? "identified" : "not identified");
            return link.Identified() ? 0 : 1;
        }
        if (command == "rate") {
            const bool ok = link.ChangeRate(static_cast<int>(rate), address);
            std::puts(ok ? "ok" : "failed");
            return ok ? 0 : 1;
        }
        if (command == "status") {
            link.Write(StatusMessage(card));
            const std::uint32_t deadline = clock.Ticks() + 1000;
            const bool visible = ::isatty(STDOUT_FILENO) != 0;
            VisibleWriter writer;
            std::size_t received = 0;
            std::uint8_t buffer[256];
            while (TickDiff(clock.Ticks(), deadline) < 0 && !link.DeviceGone()) {
                int n = 0;
                if (link.Read(buffer, sizeof buffer, n) && n > 0) {
                    if (visible) {
                        writer.Write(buffer, static_cast<std::size_t>(n), stdout);
                    } else {
                        std::fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
                    }
                    received += static_cast<std::size_t>(n);
                }
            }
            if (visible) {
                writer.Finish(stdout);
            }
            std::fflush(stdout);
            if (received == 0 && !link.DeviceGone()) {
                std::fprintf(stderr, "wexleyctl: no answer from card %s\n", card.c_str());
            }
            return received == 0 ? 1 : 0;
        }
        if (command == "send") {
            link.SetCharDelay(CharDelayForIndex(static_cast<int>(delayIndex)));
            const DownloadResult result = link.DownloadFile(words[1]);
            std::puts(DownloadResultName(result));
            return SendExitCode(result);
        }
        int taken = 0;
        const bool written = link.Write(message, &taken);  // cmd
        // Bounded: a card holding XOFF must not hang the tool.
        const OutputWait wait = written ? link.WaitUntilSent() : OutputWait::Sent;
        ExitIfInterrupted();
        if (link.DeviceGone()) {
            return 1;  // said below
        }
        if (!written) {
            std::fputs("wexleyctl: the command could not be written to the port\n", stderr);
            return 1;
        }
        // What the port never took, and what still waits in it once the bound has passed
        // (closing drops it), did not reach the cards.
        std::size_t queued = 0;
        std::size_t unsent = message.size() - static_cast<std::size_t>(taken);
        if (wait == OutputWait::Stuck && link.Device().OutputQueueCount(queued)) {
            unsent = std::min(message.size(), unsent + queued);
        }
        if (unsent > 0) {
            std::fprintf(stderr,
                         "wexleyctl: %zu of the command's %zu bytes were not sent: the line was "
                         "held (XOFF, or the server's flow control) for %d s\n",
                         unsent, message.size(), AMiniTessel::kWriteBoundMs / 1000);
            return 1;
        }
        return 0;
    }();
    if (link.DeviceGone()) {
        std::fprintf(stderr, "wexleyctl: %s\n",
                     OpenErrorText(SerialError::Gone, device, std::string()).c_str());
        return code == 0 ? 1 : code;
    }
    return code;
}
