// wexleyctl: the card link from the command line, for scripts and checks.
//
//   wexleyctl --device PATH [--card HH] COMMAND
//   wexleyctl ports
//
// PATH is a local port or a network one, rfc2217://HOST:PORT.
//
// kCommands lists the commands and ExitCodes() what the tool exits with; --help shows both.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AMiniTessel.h"
#include "CardMessages.h"
#include "CardSearch.h"
#include "CliUi.h"
#include "Clock.h"
#include "Download.h"
#include "EnumText.h"
#include "Interrupt.h"
#include "LineMonitor.h"
#include "PastePlan.h"
#include "PortsCommand.h"
#include "RateCodes.h"
#include "SystemSerialDevice.h"
#include "VisibleWriter.h"
#include "WexleyVersion.h"

namespace {

using namespace wexley;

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

// Says what is wrong with the arguments, then how to use the tool; the exit status is 2.
int Usage(const std::string& why);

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

// What the command line asked for, and what the checks before the open made of it.
struct Request {
    std::string device;
    std::string card = "00";
    bool verbose = false;
    bool all = false;
    std::string show = "00";
    std::string modifier;
    long delayIndex = 0;
    std::vector<std::string> words;  // the command and its arguments
    long rate = 0;                   // rate's, checked
    std::string message;             // cmd's, composed
    PastePacing pacing;              // type's
    PastePlan typed;                 // type's, planned from its text
    long listenRate = 9600;          // listen's
    long gapMs = LineMonitor::kDefaultGapMs;
    bool hex = false;
    long seconds = 0;  // listen's time limit; 0 for none
};

// The port and the link a command works on.
class Tool {
public:
    explicit Tool(Request& request)
        : request(request),
          address(static_cast<int>(std::strtol(request.card.c_str(), nullptr, 16))),
          clock(SystemClock()),
          link(port, clock, ui, nullptr) {
        // A network open waits for the server up to its bound; a signal must not wait with it.
        port.SetWaitHook([] { ExitIfInterrupted(); });
        ui.verbose = request.verbose;
        SetLinkToClose(&link);
        link.SetAddress(static_cast<std::uint8_t>(address));
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // Opens the port; when the device refused, says why.
    bool Open() {
        if (link.OpenPath(request.device)) {
            return true;
        }
        if (link.OpenError() != SerialError::None) {
            std::fprintf(
                stderr, "wexleyctl: %s\n",
                OpenErrorText(link.OpenError(), request.device, link.OpenErrorReason()).c_str());
            ui.openFailureShown = true;
        }
        return false;
    }

    // The exit status of a command that had the port open. The device may go at any point
    // after the open; whatever the command then met, the cause is the device, not the card.
    int Ended(int code) {
        if (link.DeviceGone()) {
            std::fprintf(stderr, "wexleyctl: %s\n",
                         OpenErrorText(SerialError::Gone, request.device, std::string()).c_str());
            return code == 0 ? 1 : code;
        }
        return code;
    }

    Request& request;
    const int address;
    SystemSerialDevice port;  // a local port, or rfc2217://HOST:PORT across the network
    CliUi ui;
    InterruptibleClock clock;
    AMiniTessel link;
};

// The checks that need no port: an exit status when the arguments end the tool there.
std::optional<int> CheckRate(Request& request) {
    if (!ParseNumber(request.words[1].c_str(), 1, 4000000, request.rate)) {
        return Usage("rate wants a rate in bit/s");
    }
    if (RateCode(static_cast<int>(request.rate)) == 0) {
        std::fprintf(stderr, "wexleyctl: the cards have no code for %ld bit/s; they know %s\n",
                     request.rate, SupportedRates().c_str());
        return 2;
    }
    return std::nullopt;
}

std::optional<int> CheckShowCommand(Request& request) {
    ShowCommand command;
    if (!ParseShowCommand(request.words[1], command)) {
        return Usage("unknown show command " + request.words[1]);
    }
    if (command == ShowCommand::EchoOff && !request.all) {
        // The cards have no one-card ECHO OFF; its message carries no address.
        std::fputs("wexleyctl: ECHO OFF goes to all cards\n", stderr);
        request.all = true;
    }
    const CardCheck check = ComposeShowCommand(
        command, request.all, ShowCommandFields{request.card, request.show, request.modifier},
        request.message);
    if (check != CardCheck::Ok) {
        std::fprintf(stderr, "%s\n", CardCheckText(check));
        return 2;
    }
    return std::nullopt;
}

// The text to type, from a file or standard input, planned as a paste is.
std::optional<int> CheckType(Request& request) {
    const std::string& source = request.words[1];
    std::FILE* in = source == "-" ? stdin : std::fopen(source.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "wexleyctl: %s: %s\n", source.c_str(), std::strerror(errno));
        return 1;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        text.append(buffer, n);
    }
    const bool failed = std::ferror(in) != 0;
    if (in != stdin) {
        std::fclose(in);
    }
    if (failed) {
        std::fprintf(stderr, "wexleyctl: %s: could not be read\n", source.c_str());
        return 1;
    }
    request.typed = PlanPaste(Utf16FromUtf8(text), request.pacing);
    if (!request.typed.leftOut.empty()) {
        std::string names;
        for (const char32_t ch : request.typed.leftOut) {
            names += (names.empty() ? "" : ", ") + CodePointName(ch);
        }
        std::fprintf(stderr, "wexleyctl: the cards use Windows-1252, which has no %s; left out\n",
                     names.c_str());
    }
    return std::nullopt;
}

int Ports(Tool&) {
    return ListPorts(stdout);
}

int Identify(Tool& tool) {
    if (!tool.Open()) {
        std::puts("not identified");
        return 1;
    }
    std::puts(tool.link.Identified() ? "identified" : "not identified");
    return tool.Ended(tool.link.Identified() ? 0 : 1);
}

int Rate(Tool& tool) {
    if (!tool.Open()) {
        std::puts("failed");
        return 1;
    }
    const bool ok = tool.link.ChangeRate(static_cast<int>(tool.request.rate), tool.address);
    std::puts(ok ? "ok" : "failed");
    return tool.Ended(ok ? 0 : 1);
}

// What the card answers within a second goes to stdout; on a terminal, made visible.
int PrintStatus(Tool& tool) {
    AMiniTessel& link = tool.link;
    link.Write(StatusMessage(tool.request.card));
    const std::uint32_t deadline = tool.clock.Ticks() + 1000;
    const bool visible = ::isatty(STDOUT_FILENO) != 0;
    VisibleWriter writer;
    std::size_t received = 0;
    std::uint8_t buffer[256];
    while (TickDiff(tool.clock.Ticks(), deadline) < 0 && !link.DeviceGone()) {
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
        std::fprintf(stderr, "wexleyctl: no answer from card %s\n", tool.request.card.c_str());
    }
    return received == 0 ? 1 : 0;
}

int Status(Tool& tool) {
    if (!tool.Open()) {
        return 1;
    }
    return tool.Ended(PrintStatus(tool));
}

// The search opens the port itself and says itself when the device went.
int Find(Tool& tool) {
    const SearchEnd end = SearchCards(
        tool.link, [&tool] { return tool.Open(); },
        [](int a) {
            std::fputs(PresentLine(a).c_str(), stdout);
            std::fflush(stdout);
        });
    if (end == SearchEnd::BadPort) {
        return 1;
    }
    std::puts(SearchEndSentence(end));
    return end == SearchEnd::BusBusy || end == SearchEnd::DeviceGone ? 1 : 0;
}

int Send(Tool& tool) {
    if (!tool.Open()) {
        std::puts(DownloadResultName(DownloadResult::PortClosed));
        return SendExitCode(DownloadResult::PortClosed);
    }
    tool.link.SetCharDelay(CharDelayForIndex(static_cast<int>(tool.request.delayIndex)));
    const DownloadResult result = tool.link.DownloadFile(tool.request.words[1]);
    std::puts(DownloadResultName(result));
    return tool.Ended(SendExitCode(result));
}

// Writes the show command; fails when any of it did not reach the cards.
int WriteShowCommand(Tool& tool) {
    AMiniTessel& link = tool.link;
    const std::string& message = tool.request.message;
    int taken = 0;
    const bool written = link.Write(message, &taken);
    // Bounded: a card holding XOFF must not hang the tool.
    const OutputWait wait = written ? link.WaitUntilSent() : OutputWait::Sent;
    ExitIfInterrupted();
    if (link.DeviceGone()) {
        return 1;  // said by Ended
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
}

// The planned text, chunk by chunk with the pacing's pauses; fails when any of it did not go.
int TypeText(Tool& tool) {
    AMiniTessel& link = tool.link;
    const PastePlan& plan = tool.request.typed;
    std::size_t sent = 0;
    for (const PasteChunk& chunk : plan.chunks) {
        int taken = 0;
        link.Write(chunk.bytes, &taken);
        sent += static_cast<std::size_t>(std::max(taken, 0));
        if (link.DeviceGone()) {
            return 1;  // said by Ended
        }
        if (static_cast<std::size_t>(taken) < chunk.bytes.size()) {
            std::fprintf(stderr,
                         "wexleyctl: %zu of %zu bytes were not sent: the line was held (XOFF, or "
                         "the server's flow control) for %d s\n",
                         plan.bytes - sent, plan.bytes, AMiniTessel::kWriteBoundMs / 1000);
            return 1;
        }
        tool.clock.Sleep(chunk.pauseMs);
    }
    if (link.WaitUntilSent() == OutputWait::Stuck) {
        std::fprintf(stderr, "wexleyctl: the last bytes were held in the port for %d s\n",
                     AMiniTessel::kWriteBoundMs / 1000);
        return 1;
    }
    return link.DeviceGone() ? 1 : 0;
}

int Type(Tool& tool) {
    if (!tool.Open()) {
        return 1;
    }
    return tool.Ended(TypeText(tool));
}

// A second adapter clipped onto a bus: frames of what crosses it, never a byte of ours, not
// even an identification or a break.
int Listen(Tool& tool) {
    const Request& request = tool.request;
    SetLinkToClose(nullptr);  // closing the link would send a break
    tool.link.SetIdentifyOnOpen(false);
    if (!tool.Open()) {
        return 1;
    }
    LineSettings settings;
    const bool read = tool.port.GetSettings(settings);
    settings.baudRate = static_cast<int>(request.listenRate);
    if (!read || !tool.port.SetSettings(settings)) {
        std::fprintf(stderr, "wexleyctl: the line cannot run at %ld bit/s: %s\n",
                     request.listenRate, tool.port.LastErrorText().c_str());
        tool.port.Close();
        return 1;
    }
    LineMonitor monitor(tool.clock);
    LineRecord record(tool.clock);
    record.Subscribe(monitor);  // what the link reads, it records
    tool.link.SetRecord(&record);
    monitor.SetGapMs(static_cast<int>(request.gapMs));
    std::uint64_t printed = 0;
    const auto print = [&] {
        const auto& frames = monitor.Frames();
        for (std::size_t i = frames.size() - static_cast<std::size_t>(monitor.Closed() - printed);
             i < frames.size(); ++i) {
            std::puts(
                FormatFrame(frames[i], MonitorTime::Wall, nullptr, nullptr, request.hex).c_str());
        }
        printed = monitor.Closed();
        std::fflush(stdout);
    };
    const std::uint32_t end =
        tool.clock.Ticks() + static_cast<std::uint32_t>(request.seconds * 1000);
    std::uint8_t buffer[4096];
    while (!tool.link.DeviceGone() &&
           (request.seconds == 0 || TickDiff(tool.clock.Ticks(), end) < 0)) {
        int n = 0;
        // Read waits for a first byte; a read that fails returns at once and must not spin.
        if (!tool.link.Read(buffer, sizeof buffer, n)) {
            tool.clock.MilliSleep(5);
        }
        monitor.Tick();
        print();
    }
    monitor.Finish();
    print();
    tool.link.SetRecord(nullptr);
    tool.port.Close();
    return tool.Ended(0);
}

int Cmd(Tool& tool) {
    if (!tool.Open()) {
        return 1;
    }
    return tool.Ended(WriteShowCommand(tool));
}

struct Command {
    const char* name;
    int arguments;     // the words after the name
    bool needsDevice;  // false: runs without --device and opens no port
    const char* synopsis;
    const char* help;                       // for --help; lines end in '\n'
    std::optional<int> (*check)(Request&);  // before the port is opened; may be null
    int (*run)(Tool&);
};

// Every command; --help lists them in this order.
constexpr Command kCommands[] = {
    {"ports", 0, false, "ports",
     "list the serial ports as the program sees them, with the\n"
     "settings' device map: a header, then port, device, stable\n"
     "path (- when none), identity and state (present or busy),\n"
     "separated by tabs\n",
     nullptr, Ports},
    {"identify", 0, true, "identify", "open the port; print identified or not identified\n",
     nullptr, Identify},
    {"rate", 1, true, "rate BAUD", "change the line rate together with the controller\n", CheckRate,
     Rate},
    {"status", 0, true, "status",
     "ask the card for its status; print what comes within 1 s\n"
     "(on a terminal, control bytes as \\xhh); exit 1 if nothing\n",
     nullptr, Status},
    {"find", 0, true, "find", "probe every address 00..FF; print HH Present lines\n", nullptr,
     Find},
    {"send", 1, true, "send FILE [--delay-index N]",
     "download a card file; print the result's name\n", nullptr, Send},
    {"cmd", 1, true, "cmd NAME [--all] [--show NN] [--mod M]",
     "one show command: play, stop, stop-at-end, loop, pause,\n"
     "resume, select-show, echo-on, echo-off (always all cards)\n",
     CheckShowCommand, Cmd},
    {"listen", 0, true, "listen [--rate R] [--gap MS] [--hex] [--seconds N]",
     "print what crosses the bus as time-stamped frames, sending\n"
     "nothing at all (a second adapter on a bus); a frame ends at a\n"
     "line end or a silence of the gap (20 ms); N seconds, or until\n"
     "Ctrl+C\n",
     nullptr, Listen},
    {"type", 1, true, "type FILE|- [--char-delay MS] [--line-delay MS] [--eol cr|crlf|lf]",
     "send a text as typed keys (Windows-1252), a line end as\n"
     "CR unless --eol says otherwise, with a pause after each\n"
     "character (0-100 ms) and line end (0-2000 ms)\n",
     CheckType, Type},
};

const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage: wexleyctl --device PATH [--card HH] [--verbose] COMMAND\n"
        "       wexleyctl ports\n"
        "       wexleyctl --help | --version\n"
        "commands:\n",
        out);
    // The help in a column of its own; a synopsis too wide for its place gets a line of its own.
    constexpr std::size_t kHelpColumn = 28;
    const std::string indent(kHelpColumn, ' ');
    for (const Command& command : kCommands) {
        std::string text = std::string("  ") + command.synopsis;
        text +=
            text.size() < kHelpColumn ? std::string(kHelpColumn - text.size(), ' ') : "\n" + indent;
        for (const char* c = command.help; *c != '\0'; ++c) {
            text += *c;
            if (*c == '\n' && c[1] != '\0') {
                text += indent;
            }
        }
        std::fputs(text.c_str(), out);
    }
    std::fputs(
        "Ctrl+C (SIGINT) or SIGTERM ends any command within a moment: the port is closed\n"
        "and the exit status is 130 (143 for SIGTERM).\n",
        out);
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

// Reads the options and the words; an exit status when the arguments end the tool here (--help,
// or a mistake).
std::optional<int> ParseArguments(int argc, char** argv, Request& request) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::pair<const char*, std::string*> texts[] = {{"--device", &request.device},
                                                              {"--card", &request.card},
                                                              {"--show", &request.show},
                                                              {"--mod", &request.modifier}};
        std::string* text = nullptr;
        for (const auto& [name, target] : texts) {
            text = arg == name ? target : text;
        }
        const std::pair<const char*, std::pair<long*, std::pair<long, long>>> numbers[] = {
            {"--rate", {&request.listenRate, {50, 4000000}}},
            {"--gap", {&request.gapMs, {1, 10000}}},
            {"--seconds", {&request.seconds, {1, 86400}}}};
        bool number = false;
        for (const auto& [name, target] : numbers) {
            number = number || arg == name;
        }
        const std::pair<const char*, std::pair<int*, long>> delays[] = {
            {"--char-delay", {&request.pacing.charDelayMs, PastePacing::kMaxCharDelayMs}},
            {"--line-delay", {&request.pacing.lineDelayMs, PastePacing::kMaxLineDelayMs}}};
        bool delay = false;
        for (const auto& [name, target] : delays) {
            delay = delay || arg == name;
        }
        if (text != nullptr || arg == "--delay-index" || delay || number || arg == "--eol") {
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
        } else if (arg == "--version") {
            std::fputs(VersionLine("wexleyctl").c_str(), stdout);
            return 0;
        } else if (arg == "--verbose") {
            request.verbose = true;
        } else if (arg == "--all") {
            request.all = true;
        } else if (arg == "--hex") {
            request.hex = true;
        } else if (number) {
            for (const auto& [name, target] : numbers) {
                if (arg == name && !ParseNumber(argv[++i], target.second.first,
                                                target.second.second, *target.first)) {
                    return Usage(arg + " wants " + std::to_string(target.second.first) + " to " +
                                 std::to_string(target.second.second));
                }
            }
        } else if (delay) {
            for (const auto& [name, target] : delays) {
                long value = 0;
                if (arg == name && !ParseNumber(argv[++i], 0, target.second, value)) {
                    return Usage(arg + " wants 0 to " + std::to_string(target.second) + " ms");
                }
                if (arg == name) {
                    *target.first = static_cast<int>(value);
                }
            }
        } else if (arg == "--eol") {
            const std::string eol = argv[++i];
            constexpr std::pair<const char*, LineEnd> kEnds[] = {
                {"cr", LineEnd::Cr}, {"crlf", LineEnd::CrLf}, {"lf", LineEnd::Lf}};
            bool known = false;
            for (const auto& [name, end] : kEnds) {
                if (eol == name) {
                    request.pacing.lineEnd = end;
                    known = true;
                }
            }
            if (!known) {
                return Usage("--eol wants cr, crlf or lf");
            }
        } else if (arg == "--delay-index") {
            if (!ParseNumber(argv[++i], -1, 9, request.delayIndex)) {
                return Usage("--delay-index wants -1 to 9");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {  // "-" alone is standard input
            return Usage("unknown option " + arg);
        } else {
            request.words.push_back(arg);
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (const auto end = ParseArguments(argc, argv, request)) {
        return *end;
    }
    const std::vector<std::string>& words = request.words;
    const Command* command = words.empty() ? nullptr : FindCommand(words[0]);
    const auto argumentsFit = [&] {
        // An unknown command takes none: "foo bar" has wrong arguments before it is unknown.
        return words.size() == 1 + static_cast<std::size_t>(command ? command->arguments : 0);
    };
    if (command != nullptr && !command->needsDevice) {
        if (!argumentsFit()) {
            return Usage("wrong arguments for " + words[0]);
        }
        Tool tool(request);
        return command->run(tool);
    }
    if (request.device.empty()) {
        return Usage("--device is required");
    }
    if (words.empty()) {
        return Usage("no command");
    }
    if (!IsTwoHexDigits(request.card)) {
        return Usage(std::string(CardCheckText(CardCheck::BadAddress)) + ": " + request.card);
    }
    if (!argumentsFit()) {
        return Usage("wrong arguments for " + words[0]);
    }
    if (command == nullptr) {
        return Usage("unknown command " + words[0]);
    }
    if (command->check != nullptr) {
        if (const auto end = command->check(request)) {
            return *end;
        }
    }

    CatchInterrupts();
    Tool tool(request);
    return command->run(tool);
}
