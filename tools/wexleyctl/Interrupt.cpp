#include "Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "AMiniTessel.h"

namespace wexley {

namespace {

// The signal that asked us to stop (SIGINT, SIGTERM), 0 while none has.
volatile sig_atomic_t g_interrupted = 0;
AMiniTessel* g_link = nullptr;  // the link to let go of when interrupted

void OnInterrupt(int caught) {
    g_interrupted = caught;
}

}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void SetLinkToClose(AMiniTessel* link) {
    g_link = link;
}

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

}  // namespace wexley
