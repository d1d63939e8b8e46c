/*
 * Turns process signals into one Qt signal through a pipe. The constructor opens the pipe and then
 * installs the handlers; OnSignal writes a byte, the socket notifier wakes the event loop, and
 * Take reads the byte, puts the default actions back and emits. The pipe is global because a
 * signal handler receives no object pointer.
 */
#include "ExitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>

namespace wexley {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request, which is all the reader needs.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void RestoreDefaults() {
    for (const int signal : kSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == OnSignal) {
            ::signal(signal, SIG_DFL);
        }
    }
}

}  // namespace

ExitSignals::ExitSignals(QObject* parent) : QObject(parent) {
    // Non-blocking, so a full pipe cannot hang the handler.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::Take);
    for (const int signal : kSignals) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnSignal;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

ExitSignals::~ExitSignals() {
    // Handlers go first, so none can write to a closed descriptor.
    RestoreDefaults();
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void ExitSignals::Take() {
    unsigned char byte = 0;
    if (::read(g_pipe[0], &byte, 1) != 1) {
        return;
    }
    // Bytes of further signals may remain unread and would keep the notifier firing.
    m_notifier->setEnabled(false);
    RestoreDefaults();
    emit received(byte);
}

}  // namespace wexley
