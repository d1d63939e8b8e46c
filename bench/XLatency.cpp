// A terminal program measured from outside, through the X server and a pty it is bound to:
// serves a pty at LINK whose far end echoes every byte back at once (or, with --relay, passes
// bytes to and from a card simulator's pty until the line reaches --echo-at's rate, and echoes
// from then on), starts COMMAND (a shell command; it should open LINK), and prints key/value
// lines:
// - start-up, per start: from the exec to the first map of a window of the program
//   (_NET_WM_PID in the program's session), to the pty's first open, and to its first byte;
// - echo latency, per key: an XTest key press at the window's centre, after a click there,
//   to the first DAMAGE report on any window of the program's top-level window after the
//   echo went back, and to the byte's arrival on the pty;
// {pts} in COMMAND becomes the pty's own node (/dev/pts/N).
// - with --hold, "ready PID" once the keys are done, then the program runs on for that long.
//   x_latency [--starts N] [--keys N] [--gap MS] [--settle S] [--hold S]
//             [--relay CARDLINK --echo-at RATE] LINK COMMAND
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

volatile sig_atomic_t g_stop = 0;
void OnStop(int) {
    g_stop = 1;
}

int g_damageEvent = 0;

// The kernel's termios2 (its header clashes with <termios.h>): the rate as a number, also
// when it was set with BOTHER.
struct Termios2 {
    tcflag_t iflag, oflag, cflag, lflag;
    cc_t line;
    cc_t cc[19];
    speed_t ispeed, ospeed;
};

speed_t Rate(int fd) {
    Termios2 t{};
    return ioctl(fd, _IOR('T', 0x2A, Termios2), &t) == 0 ? t.ospeed : 0;
}

void SetRate(int fd, speed_t rate) {
    Termios2 t{};
    if (ioctl(fd, _IOR('T', 0x2A, Termios2), &t) == 0) {
        constexpr tcflag_t kOther = 0010000;  // BOTHER
        constexpr int kInShift = 16;          // IBSHIFT
        t.cflag = (t.cflag & ~static_cast<tcflag_t>(CBAUD | (CBAUD << kInShift))) | kOther |
                  (kOther << kInShift);
        t.ispeed = t.ospeed = rate;
        ioctl(fd, _IOW('T', 0x2B, Termios2), &t);
    }
}

// The pty, its far end and what happened on it since the last Reset.
struct Line {
    int master = -1;
    int relay = -1;  // the card simulator's pty, while relaying
    speed_t echoAt = 0;
    std::string slave;
    int watch = -1;  // inotify on the slave's node: opens
    double firstOpen = 0;
    double firstByte = 0;
    double lastByte = 0;
    double lastEcho = 0;
    long bytes = 0;

    void Reset() { firstOpen = firstByte = lastByte = lastEcho = 0; }

    // Echoes (or relays) what has arrived; called whenever poll says so.
    void Serve(short masterEvents, short relayEvents, short watchEvents) {
        char buf[4096];
        if (watchEvents & POLLIN) {
            char ev[4096];
            if (read(watch, ev, sizeof ev) > 0 && firstOpen == 0) {
                firstOpen = Now();
            }
        }
        if (masterEvents & POLLIN) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                const double t = Now();
                if (firstByte == 0) {
                    firstByte = t;
                }
                lastByte = t;
                bytes += n;
                if (relay >= 0) {
                    (void)!write(relay, buf, static_cast<size_t>(n));
                } else {
                    (void)!write(master, buf, static_cast<size_t>(n));
                    lastEcho = Now();
                }
            }
        }
        if (relay >= 0 && (relayEvents & POLLIN)) {
            const ssize_t n = read(relay, buf, sizeof buf);
            if (n > 0) {
                (void)!write(master, buf, static_cast<size_t>(n));
            }
        }
        if (relay >= 0) {
            // The master reads the rate the program set; the simulator's line follows it, and
            // once it is the wanted one the cards are done with and every byte comes back.
            const speed_t rate = Rate(master);
            if (rate != 0 && rate != Rate(relay)) {
                SetRate(relay, rate);
            }
            if (rate == echoAt) {
                close(relay);
                relay = -1;
                std::fprintf(stderr, "x_latency: echoing from now on\n");
            }
        }
    }
};

struct Tool {
    Display* dpy = nullptr;
    Line line;
    pid_t child = -1;
    Atom netWmPid = None;

    // Waits up to `seconds`, serving the line and handing X events to `onEvent` (which
    // returns true to stop).
    template <typename F>
    void Pump(double seconds, F onEvent) {
        const double end = Now() + seconds;
        while (!g_stop) {
            while (XPending(dpy) > 0) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (onEvent(ev)) {
                    return;
                }
            }
            const double left = end - Now();
            if (left <= 0) {
                return;
            }
            pollfd fds[4] = {{ConnectionNumber(dpy), POLLIN, 0},
                             {line.master, POLLIN, 0},
                             {line.relay, POLLIN, 0},
                             {line.watch, POLLIN, 0}};
            const int timeout = line.relay >= 0 ? 5 : std::max(1, static_cast<int>(left * 1000));
            if (poll(fds, 4, std::min(timeout, static_cast<int>(left * 1000) + 1)) < 0 &&
                errno != EINTR) {
                return;
            }
            line.Serve(fds[1].revents, fds[2].revents, fds[3].revents);
        }
    }

    bool Ours(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) != Success ||
            data == nullptr) {
            return false;
        }
        const auto pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        return count == 1 && (pid == child || getsid(pid) == child);
    }

    // Starts the command in its own session; returns the time of the exec.
    double Start(const std::string& command) {
        line.Reset();
        XSync(dpy, False);
        const double t = Now();
        child = fork();
        if (child == 0) {
            setsid();
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return t;
    }

    void End() {
        if (child <= 0) {
            return;
        }
        kill(-child, SIGTERM);
        const double until = Now() + 5;
        while (waitpid(child, nullptr, WNOHANG) == 0) {
            if (Now() > until) {
                kill(-child, SIGKILL);
                waitpid(child, nullptr, 0);
                break;
            }
            Pump(0.02, [](XEvent&) { return false; });
        }
        kill(-child, SIGKILL);  // what the program left behind (picocom under xterm)
        child = -1;
    }

    // Waits for a window of the child to be mapped: new top-level windows (children of the
    // root, or the window manager's frames) are watched for their own map.
    Window AwaitMap(double seconds) {
        Window mapped = None;
        Pump(seconds, [&](XEvent& ev) {
            if (ev.type == CreateNotify) {
                XSelectInput(dpy, ev.xcreatewindow.window,
                             StructureNotifyMask | SubstructureNotifyMask);
            } else if (ev.type == MapNotify && Ours(ev.xmap.window)) {
                mapped = ev.xmap.window;
                return true;
            }
            return false;
        });
        return mapped;
    }
};

double Median(std::vector<double> v) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Windows that can be drawn in: the top level and its descendants, bar input-only ones.
void Tree(Display* dpy, Window w, std::vector<Window>& out) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, w, &a) != 0 && a.c_class == InputOutput) {
        out.push_back(w);
    }
    Window root = None;
    Window parent = None;
    Window* kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n) != 0) {
        for (unsigned int i = 0; i < n; ++i) {
            Tree(dpy, kids[i], out);
        }
        XFree(kids);
    }
}

// A window may go between the listing and the request; that is not worth dying for.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

int Usage() {
    std::fputs(
        "usage: x_latency [--starts N] [--keys N] [--gap MS] [--settle S] [--hold S]\n"
        "                 [--relay CARDLINK --echo-at RATE] LINK COMMAND\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int starts = 1;
    int keys = 0;
    int gapMs = 150;
    double settle = 5;
    double hold = 0;
    std::string relayPath;
    long echoAt = 0;
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string opt = argv[i];
        const char* v = argv[i + 1];
        if (opt == "--starts") {
            starts = std::atoi(v);
        } else if (opt == "--keys") {
            keys = std::atoi(v);
        } else if (opt == "--gap") {
            gapMs = std::atoi(v);
        } else if (opt == "--settle") {
            settle = std::atof(v);
        } else if (opt == "--hold") {
            hold = std::atof(v);
        } else if (opt == "--relay") {
            relayPath = v;
        } else if (opt == "--echo-at") {
            echoAt = std::atol(v);
        } else {
            return Usage();
        }
    }
    if (argc - i != 2 || starts < 1) {
        return Usage();
    }
    const std::string link = argv[i];
    std::string command = argv[i + 1];
    signal(SIGTERM, OnStop);
    signal(SIGINT, OnStop);

    Tool tool;
    tool.dpy = XOpenDisplay(nullptr);
    int damageError = 0;
    int xtest[4];
    if (tool.dpy == nullptr || !XDamageQueryExtension(tool.dpy, &g_damageEvent, &damageError) ||
        !XTestQueryExtension(tool.dpy, &xtest[0], &xtest[1], &xtest[2], &xtest[3])) {
        std::fputs("x_latency: no X display with DAMAGE and XTEST\n", stderr);
        return 1;
    }
    XSetErrorHandler(IgnoreError);
    tool.netWmPid = XInternAtom(tool.dpy, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(tool.dpy);
    XSelectInput(tool.dpy, root, SubstructureNotifyMask);

    Line& line = tool.line;
    line.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (line.master < 0 || grantpt(line.master) != 0 || unlockpt(line.master) != 0) {
        std::perror("x_latency: pty");
        return 1;
    }
    line.slave = ptsname(line.master);
    {
        // Raw on the slave's side, so every byte the program writes reaches us as it is.
        const int s = open(line.slave.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(s, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B9600);
        tcsetattr(s, TCSANOW, &t);
        close(s);
    }
    // {pts} is the pty's own node, for programs that will not take a link.
    for (size_t at = command.find("{pts}"); at != std::string::npos; at = command.find("{pts}")) {
        command.replace(at, 5, line.slave);
    }
    fcntl(line.master, F_SETFL, O_NONBLOCK);
    unlink(link.c_str());
    if (symlink(line.slave.c_str(), link.c_str()) != 0) {
        std::perror("x_latency: link");
        return 1;
    }
    line.watch = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(line.watch, line.slave.c_str(), IN_OPEN);
    if (!relayPath.empty()) {
        line.relay = open(relayPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (line.relay < 0) {
            std::perror("x_latency: relay");
            return 1;
        }
        termios t{};
        tcgetattr(line.relay, &t);
        cfmakeraw(&t);
        tcsetattr(line.relay, TCSANOW, &t);
        line.echoAt = static_cast<speed_t>(echoAt);
    }

    Window window = None;
    for (int n = 1; n <= starts && !g_stop; ++n) {
        const double exec = tool.Start(command);
        window = tool.AwaitMap(20);
        const double mapped = Now();
        // Start-up ends with the first byte, or 2 s after the map for a program that sends none.
        tool.Pump(2, [&](XEvent&) { return line.firstByte != 0; });
        std::printf("start %d map_s %.4f open_s %.4f first_byte_s %.4f\n", n,
                    window != None ? mapped - exec : -1,
                    line.firstOpen != 0 ? line.firstOpen - exec : -1,
                    line.firstByte != 0 ? line.firstByte - exec : -1);
        std::fflush(stdout);
        if (n < starts) {
            tool.End();
            tool.Pump(0.5, [](XEvent&) { return false; });
        }
    }
    if (window == None) {
        std::fputs("x_latency: no window of the program was mapped\n", stderr);
        tool.End();
        return 1;
    }
    tool.Pump(settle, [](XEvent&) { return false; });
    if (line.relay >= 0) {
        std::fputs("x_latency: the line never reached --echo-at's rate\n", stderr);
    }

    if (keys > 0) {
        // Every window of the program's top level is watched: some paint in child windows.
        Window top = window;
        {
            XWindowAttributes a{};
            XGetWindowAttributes(tool.dpy, window, &a);
            Window child = None;
            int x = 0;
            int y = 0;
            XTranslateCoordinates(tool.dpy, window, root, a.width / 2, a.height / 2, &x, &y,
                                  &child);
            // The centre is the screen for a terminal; a click there gives it the keys.
            XTestFakeMotionEvent(tool.dpy, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(tool.dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(tool.dpy, 1, False, CurrentTime);
            XFlush(tool.dpy);
        }
        std::vector<Window> windows;
        Tree(tool.dpy, top, windows);
        for (Window w : windows) {
            XDamageCreate(tool.dpy, w, XDamageReportRawRectangles);
        }
        tool.Pump(0.5, [](XEvent&) { return false; });
        const KeyCode code = XKeysymToKeycode(tool.dpy, XK_x);
        std::vector<double> paint;
        std::vector<double> arrive;
        int missed = 0;
        long idleDamage = 0;
        for (int k = 0; k < keys && !g_stop; ++k) {
            // What paints between keys (a blinking cursor) is counted, not timed.
            tool.Pump(gapMs / 1000.0, [&](XEvent& ev) {
                idleDamage += ev.type == g_damageEvent + XDamageNotify;
                return false;
            });
            line.Reset();
            const double pressed = Now();
            XTestFakeKeyEvent(tool.dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(tool.dpy, code, False, CurrentTime);
            XFlush(tool.dpy);
            double painted = 0;
            tool.Pump(1.0, [&](XEvent& ev) {
                if (ev.type == g_damageEvent + XDamageNotify && line.lastEcho != 0) {
                    painted = Now();
                    return true;
                }
                return false;
            });
            if (painted == 0) {
                ++missed;
                continue;
            }
            paint.push_back(painted - pressed);
            arrive.push_back(line.firstByte - pressed);
        }
        std::printf(
            "echo_median_ms %.3f\necho_p90_ms %.3f\necho_max_ms %.3f\nkey_to_byte_median_ms "
            "%.3f\nkeys_timed %zu\nkeys_unanswered %d\ndamage_between_keys %ld\n",
            Median(paint) * 1e3, Percentile(paint, 0.9) * 1e3,
            paint.empty() ? -1 : *std::max_element(paint.begin(), paint.end()) * 1e3,
            Median(arrive) * 1e3, paint.size(), missed, idleDamage);
        std::fflush(stdout);
    }
    if (hold > 0) {
        std::printf("ready %d\n", static_cast<int>(tool.child));
        std::fflush(stdout);
        tool.Pump(hold, [](XEvent&) { return false; });
    }
    tool.End();
    unlink(link.c_str());
    return 0;
}
