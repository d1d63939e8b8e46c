// cardsim: a bus of Ts-Plexo4 controller cards on a pseudo-terminal, for trying, showing and
// testing WexleyTerm without cards.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "CardSim.h"
#include "WexleyVersion.h"

namespace {

// Each handler only sets its own flag, because little else is allowed inside a signal handler. The
// loop in main looks at the flags once a pass and does the real work there. Signals of one kind
// that arrive between two passes merge into one.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_report = 0;
volatile sig_atomic_t g_endFlood = 0;

void OnSignal(int) {
    g_stop = 1;
}

void OnReport(int) {
    g_report = 1;
}

void OnEndFlood(int) {
    g_endFlood = 1;
}

// One line a benchmark can read: the flood's bytes so far and when its last bytes went out,
// stamped with the wall clock now (seconds), so two reports give the rate the line took.
void ReportFlood(const wexley::sim::CardSim& sim) {
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    // Both times come out in seconds with six decimals: the clock's nanoseconds are divided by
    // 1e9, the simulator's microseconds by 1e6. The last write reads 0.000000 until flood bytes
    // have gone out. Two reports of 10000 bytes at 100.0 and 19600 bytes at 110.0 mean 960
    // bytes/s.
    std::fprintf(stderr, "cardsim: flood sent %zu bytes at %.6f, last write at %.6f\n",
                 sim.FloodSent(), static_cast<double>(wall.tv_sec) + wall.tv_nsec / 1e9,
                 static_cast<double>(sim.FloodLastWriteUs()) / 1e6);
}

// The line's new rate, stamped with the wall clock (seconds), so a script can tell whether and
// when the far end of a network port followed a rate change.
void ReportLineRate(int rate) {
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    // This runs on the bus thread while main may be printing too, so the whole line goes out in
    // one call and is not split by another.
    std::fprintf(stderr, "cardsim: line at %d bit/s at %.6f\n", rate,
                 static_cast<double>(wall.tv_sec) + wall.tv_nsec / 1e9);
}

const char* const kUsage =
    "usage: cardsim [options]\n"
    "       cardsim --help | --version\n"
    "Plays controller cards on a pseudo-terminal and prints its device path.\n"
    "\n"
    "  --card HH[:OPT,...]   a card at hexadecimal address HH (repeatable; default 00 1A 2F)\n"
    "        reply=done|error|locked|bad|ok|none   answer to a download (default done)\n"
    "        rate=follow|refuse|garble|stay|repeat answer to a rate change (default follow)\n"
    "        minor=NN                              minor version it reports (default 02)\n"
    "        model=plexo4|other                    other: no checksummed exchanges\n"
    "  --link PATH           also make PATH a symlink to the device (e.g. for a stable name)\n"
    "  --throttle N:MS       during downloads send XOFF every N bytes, XON MS ms later\n"
    "  --reply-delay MS      how long a card takes to answer (default 20)\n"
    "  --log FILE            append every byte the cards receive to FILE\n"
    "  --sent-log FILE       append every byte put on the line to FILE\n"
    "  --arrivals FILE       append each read from the line to FILE as a line: milliseconds\n"
    "                        since the start, then the bytes in hex\n"
    "  --vanish-after SEC    close the device after SEC seconds (the program sees it go)\n"
    "  --return-after SEC    SEC seconds after vanishing, come back on a new pty (the --link\n"
    "                        made again), the cards reset as after a power cycle\n"
    "  --keep-rate           with --return-after: the cards come back as they were, at the\n"
    "                        rate the program last set, as after a USB adapter is pulled\n"
    "                        and put back (the cards never notice)\n"
    "  --flood RATE          card output of its own, RATE bytes/s (0: as fast as it goes)\n"
    "  --noise               the flood is hostile: random bytes, escapes, long lines, NUL\n"
    "  --bus-rate RATE       the cards start at RATE bit/s (default 9600), e.g. to flood\n"
    "                        a program that sets the line's rate itself\n"
    "  --report-rate         say on standard error, with the time, whenever the line's\n"
    "                        rate changes\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Runs until interrupted (Ctrl+C, SIGTERM). SIGUSR1 reports the flood's progress on\n"
    "standard error; SIGUSR2 ends the flood.\n"
    "exit status:\n"
    "    0  ended by Ctrl+C or SIGTERM, or the device vanished for good\n"
    "    1  the pseudo-terminal could not be made, or made again on return\n"
    "    2  bad arguments\n";

// Returns the exit status for bad arguments, so main can leave with "return Usage(...)". An empty
// reason prints the text alone. Everything goes to standard error, as standard output carries the
// device path.
int Usage(const std::string& why) {
    if (!why.empty()) {
        std::fprintf(stderr, "cardsim: %s\n", why.c_str());
    }
    std::fputs(kUsage, stderr);
    return 2;
}

bool ParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Refused are text without digits, anything after the number ("12x"), negatives and values
    // above 1000000000. That limit fits an int, and it also catches overflow, where strtol returns
    // the largest long. On failure the caller's value stays as it was.
    if (end == text.c_str() || *end != '\0' || v < 0 || v > 1000000000L) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// Reads the options into SimOptions, starts the simulator and then only keeps time: the cards play
// on the simulator's own thread while this loop wakes about ten times a second to act on signal
// flags and on the vanish and return times. Leaving the loop, by signal or by a vanish with no
// return, leads to the same ending, which stops the simulator and reports how the cards were left.
int main(int argc, char** argv) {
    wexley::sim::SimOptions options;
    int vanishAfter = -1;
    int returnAfter = -1;
    bool keepRate = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(wexley::VersionLine("cardsim").c_str(), stdout);
            return 0;
        }
        if (arg == "--noise") {
            options.floodNoise = true;
            continue;
        }
        if (arg == "--report-rate") {
            options.onLineRate = ReportLineRate;
            continue;
        }
        if (arg == "--keep-rate") {
            keepRate = true;
            continue;
        }
        // Options without a value must be handled above this point, since everything below takes
        // the next argument as its value. An unknown word at the very end of the line is caught
        // here, one with something after it in the last else.
        if (!hasValue) {
            return Usage("missing value or unknown option: " + arg);
        }
        const std::string value = argv[++i];
        if (arg == "--card") {
            wexley::sim::CardSpec spec;
            std::string error;
            if (!wexley::sim::ParseCardSpec(value, spec, &error)) {
                return Usage(error);
            }
            options.cards.push_back(spec);
        } else if (arg == "--link") {
            options.linkPath = value;
        } else if (arg == "--throttle") {
            const auto colon = value.find(':');
            // The test for a missing colon must come first, as the two substr calls rely on its
            // position. "64:200" gives 64 bytes and 200 ms; ":200" and "1:2:3" are refused by
            // ParseInt.
            if (colon == std::string::npos ||
                !ParseInt(value.substr(0, colon), options.throttleBytes) ||
                !ParseInt(value.substr(colon + 1), options.throttlePauseMs)) {
                return Usage("--throttle wants N:MS");
            }
        } else if (arg == "--reply-delay") {
            if (!ParseInt(value, options.replyDelayMs)) {
                return Usage("--reply-delay wants milliseconds");
            }
        } else if (arg == "--log") {
            options.logPath = value;
        } else if (arg == "--sent-log") {
            options.sentLogPath = value;
        } else if (arg == "--arrivals") {
            options.arrivalsPath = value;
        } else if (arg == "--flood") {
            int rate = 0;
            if (!ParseInt(value, rate)) {
                return Usage("--flood wants bytes a second");
            }
            options.floodBytesPerSecond = rate == 0 ? wexley::sim::kFloodUnlimited : rate;
        } else if (arg == "--bus-rate") {
            if (!ParseInt(value, options.busRate) || options.busRate == 0) {
                return Usage("--bus-rate wants bit/s");
            }
        } else if (arg == "--vanish-after") {
            if (!ParseInt(value, vanishAfter)) {
                return Usage("--vanish-after wants seconds");
            }
        } else if (arg == "--return-after") {
            if (!ParseInt(value, returnAfter)) {
                return Usage("--return-after wants seconds");
            }
        } else {
            return Usage("unknown option: " + arg);
        }
    }
    // Checked after the loop, so the options may come in any order. The -1 defaults mean "not
    // given", which leaves 0 as a usable time.
    if (returnAfter >= 0 && vanishAfter < 0) {
        return Usage("--return-after needs --vanish-after");
    }
    if (keepRate && returnAfter < 0) {
        return Usage("--keep-rate needs --return-after");
    }
    // The default cards appear only when no --card was given; a single --card replaces all three.
    if (options.cards.empty()) {
        for (const char* address : {"00", "1A", "2F"}) {
            wexley::sim::CardSpec spec;
            wexley::sim::ParseCardSpec(address, spec, nullptr);
            options.cards.push_back(spec);
        }
    }

    // The simulator gets its own copy of the options; main goes on using its copy for the link
    // path and the card addresses.
    auto sim = std::make_unique<wexley::sim::CardSim>(options);
    std::string error;
    if (!sim->Start(&error)) {
        std::fprintf(stderr, "cardsim: %s\n", error.c_str());
        return 1;
    }
    // Standard output carries just this one line, the link if there is one and otherwise the pty,
    // so a script can read the path from it. The flush matters when it is a pipe: the line would
    // otherwise sit in the buffer while the program runs on.
    std::printf("%s\n",
                options.linkPath.empty() ? sim->SlavePath().c_str() : options.linkPath.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "cardsim: %zu card(s) on %s%s%s\n", options.cards.size(),
                 sim->SlavePath().c_str(), options.linkPath.empty() ? "" : " via ",
                 options.linkPath.c_str());

    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnReport;
    ::sigaction(SIGUSR1, &action, nullptr);
    action.sa_handler = OnEndFlood;
    ::sigaction(SIGUSR2, &action, nullptr);
    int returnAt = -1;  // in tenths of a second from the start
    for (int tenths = 0; g_stop == 0; ++tenths) {
        // A signal cuts the sleep short, so a report is stamped within microseconds of it.
        if (g_report != 0) {
            // Cleared before the report is made, so a signal arriving during the report is kept
            // for the next pass.
            g_report = 0;
            ReportFlood(*sim);
        }
        if (g_endFlood != 0) {
            g_endFlood = 0;
            sim->PauseFlood();
        }
        // With --vanish-after 5 and --return-after 3 the device goes at tenths 50 and returnAt
        // becomes 80. The count only rises, so this happens once in a run.
        if (vanishAfter >= 0 && tenths == vanishAfter * 10) {
            std::fprintf(stderr, "cardsim: vanishing\n");
            sim->Vanish();
            if (returnAfter < 0) {
                // No return was asked for, so the program ends in the normal way with status 0.
                break;
            }
            sim->Stop();  // the link goes too, as an unplugged adapter's by-id link does
            returnAt = tenths + returnAfter * 10;
        }
        // The initial -1 never matches, as tenths starts at 0. This test has to follow the vanish
        // step: with --return-after 0, returnAt equals the current count and the device comes back
        // in the same pass.
        if (tenths == returnAt) {
            using Cards = wexley::sim::CardSim::Cards;
            if (!sim->Return(keepRate ? Cards::Kept : Cards::PowerCycled, &error)) {
                std::fprintf(stderr, "cardsim: %s\n", error.c_str());
                return 1;
            }
            // The new pty may have another name, and it is told only here on standard error. A
            // program that must find the device again without reading this needs --link.
            std::fprintf(stderr, "cardsim: returned on %s, the cards at %d bit/s\n",
                         sim->SlavePath().c_str(), sim->BusRate());
        }
        ::usleep(100000);
    }
    // When a signal ends the run between vanishing and returning, Stop has already been called
    // above, so it must tolerate a second call.
    sim->Stop();
    // How the cards were left, for scripts that drove them.
    for (const wexley::sim::CardSpec& card : options.cards) {
        if (const auto state = sim->State(card.address)) {
            std::fprintf(stderr, "cardsim: card %02X show %s %s, %d bit/s\n", card.address,
                         state->showNumber.c_str(), wexley::sim::ShowStateName(state->show),
                         state->baud);
        }
    }
    // Compared with 0 rather than tested for being positive, because an unlimited flood is stored
    // as -1.
    if (options.floodBytesPerSecond != 0) {
        ReportFlood(*sim);
    }
    return 0;
}
