/*
 * Puts the simulated cards behind a pseudo-terminal that a program can open like a serial port.
 * Start opens the pty, its link and the logs, then launches one thread; Run loops there, sending
 * due answers and flood text, reading the program's bytes and feeding them to the CardBus. Answers
 * return through m_pending, a queue of bytes with a due time and an optional rate switch. m_mutex
 * guards the bus, that queue and the received bytes, which other threads read through the
 * accessors. A pty carries bytes at any speed, so a rate mismatch is imitated by garbling output
 * and dropping input.
 */
#include "CardSim.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "Noise.h"
#include "Termios2.h"

namespace wexley::sim {

namespace {

// Queued by the bus's flow callback and recognized again in SendDue, so both places must use the
// same values.
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// What a card's bytes look like to a UART running at another rate: never a clean CR or LF.
std::string Garble(const std::string& bytes) {
    // Setting the top bit turns CR (0x0D) into 0x8D and LF (0x0A) into 0x8A. The length stays the
    // same.
    std::string out = bytes;
    for (char& c : out) {
        c = static_cast<char>(static_cast<std::uint8_t>(c) | 0x80U);
    }
    return out;
}

// One period of the flood: what busy cards print.
const std::string& FloodPattern() {
    // Built once, on first use, and shared from then on. It has 48 lines, and after every sixth
    // comes a field placed by cursor position.
    static const std::string pattern = [] {
        std::string text;
        for (int i = 0; i < 48; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "Card %02X: show %02d frame %05d channel %03d ok\r\n",
                          i % 3 == 0   ? 0x00
                          : i % 3 == 1 ? 0x1A
                                       : 0x3F,
                          i % 17, i * 37, i * 5);
            text += line;
            if (i % 6 == 5) {
                char field[32];
                // The 32 is the position offset; the remainders keep rows within 0 to 23 and
                // columns within 0 to 59. For i = 5 that is row 5, column 35 and "value 0065".
                std::snprintf(field, sizeof field, "\x1bY%c%cvalue %04d\x1bK", 32 + i % 24,
                              32 + (i * 7) % 60, i * 13);
                text += field;
            }
        }
        return text;
    }();
    return pattern;
}

}  // namespace

// The caller passes the number of flood bytes already sent as the offset, so the text carries on
// across short writes.
std::string FloodBytes(std::size_t offset, std::size_t count) {
    return PatternSlice(FloodPattern(), offset, count);
}

// MakeBus reads m_options, so that member has to be initialized, and therefore declared, before
// m_bus.
CardSim::CardSim(SimOptions options) : m_options(std::move(options)), m_bus(MakeBus()) {
    m_busRate = m_options.busRate;
    m_floodPaused = m_options.floodPaused;
}

// The cards as the options describe them, freshly started.
CardBus CardSim::MakeBus() {
    // Both callbacks capture this object, so it must stay at its address as long as the bus lives.
    // They queue without locking because the caller already holds m_mutex; locking it again here
    // would deadlock.
    CardBus bus(
        m_options.cards,
        [this](const std::string& bytes, int delayMs, int rateAfter) {
            // Called with m_mutex held, from the bus thread.
            m_pending.push_back({NowMs() + delayMs, bytes, rateAfter});
        },
        [this](int pauseMs) {
            const std::int64_t now = NowMs();
            // XOFF goes to the front to overtake answers still waiting. XON goes to the back, and
            // since SendDue looks only at the front, it leaves after everything queued before it.
            m_pending.push_front({now, std::string(1, static_cast<char>(kXoff)), 0});
            m_pending.push_back({now + pauseMs, std::string(1, static_cast<char>(kXon)), 0});
        });
    bus.SetThrottle(m_options.throttleBytes, m_options.throttlePauseMs);
    bus.SetReplyDelay(m_options.replyDelayMs);
    return bus;
}

CardSim::~CardSim() {
    // The thread must be joined before the members go, as destroying a running std::thread ends
    // the program.
    Stop();
}

// Monotonic, so changes to the system's wall clock cannot stretch or cut the bus's timings.
std::int64_t CardSim::NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Also called by Return for a second run, so it sets up the line afresh. The thread starts last,
// when all it uses is in place.
bool CardSim::Start(std::string* error) {
    // The message is built before CloseLine, whose close calls could overwrite errno.
    auto fail = [&](const std::string& what) {
        if (error != nullptr) {
            *error = what + ": " + std::strerror(errno);
        }
        CloseLine();
        return false;
    };
    // Non-blocking, so that a program that has stopped reading cannot hang the thread inside a
    // write.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        return fail("posix_openpt");
    }
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        return fail("unlockpt");
    }
    const char* name = ::ptsname(m_master);
    if (name == nullptr) {
        return fail("ptsname");
    }
    m_slavePath = name;
    m_slaveHolders = 0;
    // The watch is placed before the link appears, so a program that finds the pty through the
    // link has its open counted. If no watch can be had, the simulator still runs and falls back
    // on the hang-up seen in Run.
    m_slaveWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_slaveWatch >= 0 && ::inotify_add_watch(m_slaveWatch, m_slavePath.c_str(),
                                                 IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(m_slaveWatch);
        m_slaveWatch = -1;
    }
    if (!m_options.linkPath.empty() && !MakeLink()) {
        return fail("symlink " + m_options.linkPath);
    }
    if (!m_options.logPath.empty()) {
        // Append mode lets a run resumed by Return add to the same file.
        m_log = std::fopen(m_options.logPath.c_str(), "ab");
        if (m_log == nullptr) {
            return fail("log " + m_options.logPath);
        }
    }
    if (!m_options.arrivalsPath.empty()) {
        m_arrivals = std::fopen(m_options.arrivalsPath.c_str(), "a");
        if (m_arrivals == nullptr) {
            return fail("arrivals " + m_options.arrivalsPath);
        }
        // Arrival times count from this Start, so they begin again near 0 after Return.
        m_startMs = NowMs();
    }
    if (!m_options.sentLogPath.empty()) {
        m_sentLog = std::fopen(m_options.sentLogPath.c_str(), "ab");
        if (m_sentLog == nullptr) {
            return fail("sent log " + m_options.sentLogPath);
        }
    }
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// A program watching the link's folder sees the link appear whole, already leading to the new
// pty: it is made under another name and renamed over any old link. Anything else by that
// name stays.
bool CardSim::MakeLink() {
    const std::string& link = m_options.linkPath;
    struct stat st {};
    // lstat looks at the link itself, so an old link whose pty is gone is still recognized as a
    // link and replaced.
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    // The process id keeps two simulators from using the same temporary name; a leftover by that
    // name is removed first.
    const std::string temp = link + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(m_slavePath.c_str(), temp.c_str()) != 0) {
        return false;
    }
    if (::rename(temp.c_str(), link.c_str()) != 0) {
        // Saved because the unlink may change errno, which Start goes on to report.
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

// May be called repeatedly: every step checks whether there is still something to close. The logs
// are closed after Vanish because until then the thread may be writing to them.
void CardSim::Stop() {
    Vanish();
    if (!m_options.linkPath.empty()) {
        char target[4096];
        const ssize_t n = ::readlink(m_options.linkPath.c_str(), target, sizeof target - 1);
        // Removes the link only while it still leads to this pty; another simulator may have put
        // its own there since. readlink adds no terminator, hence the explicit length.
        if (n > 0 && m_slavePath == std::string(target, static_cast<std::size_t>(n))) {
            ::unlink(m_options.linkPath.c_str());
        }
    }
    if (m_log != nullptr) {
        std::fclose(m_log);
        m_log = nullptr;
    }
    if (m_sentLog != nullptr) {
        std::fclose(m_sentLog);
        m_sentLog = nullptr;
    }
    if (m_arrivals != nullptr) {
        std::fclose(m_arrivals);
        m_arrivals = nullptr;
    }
}

// Takes the line away like an unplugged adapter: the thread ends and the pty closes, but the link
// stays, now leading nowhere. Bus state and queued answers are kept for Return.
void CardSim::Vanish() {
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    CloseLine();
}

bool CardSim::Return(Cards cards, std::string* error) {
    // Joins the thread, so the rate and flood fields below can be changed without a race.
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // What the cards said into the gap is lost; a rate change they acknowledged there
        // took effect all the same.
        for (const Pending& pending : m_pending) {
            // Runs through the whole queue, so the last acknowledged switch wins.
            if (pending.rateAfter != 0) {
                m_busRate = pending.rateAfter;
            }
        }
        m_pending.clear();
        if (cards == Cards::PowerCycled) {
            // A new bus also forgets the downloads it had kept, while the received bytes stay, as
            // they belong to this object.
            m_bus = MakeBus();
            m_busRate = m_options.busRate;
        }
    }
    // The flood goes on at its pace from now, not to make up for the gap.
    m_floodStart = -1;
    // Only bytes sent after this point count against the pace. m_floodSent itself runs on, so the
    // text continues where it stopped and the limit covers both runs.
    m_floodPacedFrom = m_floodSent;
    return Start(error);
}

void CardSim::CloseLine() {
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (m_slaveWatch >= 0) {
        ::close(m_slaveWatch);
        m_slaveWatch = -1;
    }
}

// Reads every waiting event and tells whether the last holder let go at any point among them, even
// if the slave was opened again since. Two opens and one close leave a count of 1 and report
// nothing; the second close does.
bool CardSim::SlaveClosed() {
    if (m_slaveWatch < 0) {
        return false;
    }
    bool closed = false;
    // The events are read in place through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_slaveWatch, buffer, sizeof buffer);
        if (n <= 0) {
            return closed;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) != 0) {
                ++m_slaveHolders;
            }
            if ((event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0 && --m_slaveHolders <= 0) {
                // Held at 0 so that a close without a counted open cannot make the next open go
                // unnoticed.
                m_slaveHolders = 0;
                closed = true;
            }
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                closed = true;  // events were lost: take it that a close was among them
            }
            // Each event may be followed by a name of len bytes, so the step varies.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void CardSim::LineBroken() {
    // The program closes its port with a break, after which the cards listen at their
    // starting rate again (the break itself cannot cross a pty).
    m_busRate = m_options.busRate;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Answers already queued are still sent; only their rate switches are cancelled below.
    m_bus.Break(m_options.busRate);
    for (Pending& pending : m_pending) {
        pending.rateAfter = 0;  // a switch the break overtook does not happen
    }
}

int CardSim::LineRate() const {
    LineSettings settings;
    // 0 stands for settings that could not be read. WatchLineRate skips it, and elsewhere it does
    // not match a real bus rate.
    return termios2::Read(m_master, settings) ? settings.baudRate : 0;
}

void CardSim::WatchLineRate() {
    if (!m_options.onLineRate) {
        return;
    }
    const int rate = LineRate();
    if (rate != 0 && rate != m_lineRate) {
        m_lineRate = rate;
        // Runs on the bus thread without m_mutex, so the callback may use State or Received. It
        // must not call Stop, which would have the thread join itself.
        m_options.onLineRate(rate);
    }
}

// Retries partial writes for up to two seconds, then gives up and loses the rest. m_mutex is not
// held meanwhile, so a stalled reader does not block the accessors.
void CardSim::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    const std::int64_t limit = NowMs() + 2000;
    while (done < bytes.size() && NowMs() < limit && !m_stop) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            LogSent(bytes.data() + done, static_cast<std::size_t>(n));
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // The line is full: wait briefly for room, waking often enough to notice m_stop or the
            // time limit.
            pollfd pfd{m_master, POLLOUT, 0};
            ::poll(&pfd, 1, 5);
        }
    }
}

void CardSim::SendDue(std::int64_t now) {
    for (;;) {
        Pending next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the front is examined, so output keeps its queue order and an entry due early
            // waits behind one due later.
            if (m_pending.empty() || m_pending.front().due > now) {
                return;
            }
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // Flow control characters are the line's business, not the cards': no rate check.
        const bool flow = next.bytes.size() == 1 && (next.bytes[0] == static_cast<char>(kXon) ||
                                                     next.bytes[0] == static_cast<char>(kXoff));
        // The rates are compared at the moment of sending, not when the answer was queued, so an
        // answer is garbled if the program has changed its rate in between.
        WriteAll(flow || LineRate() == m_busRate ? next.bytes : Garble(next.bytes));
        if (next.rateAfter != 0) {
            // Switched after the write, so the acknowledgement itself leaves at the old rate and
            // whatever follows needs the new one.
            m_busRate = next.rateAfter;
        }
    }
}

// Returns true only when an unpaced flood has filled the line, which tells Run to wait for room. A
// rate of 0 means no flood, a negative one no pacing.
bool CardSim::Flood(std::int64_t now) {
    if (m_options.floodBytesPerSecond == 0 || LineRate() != m_busRate || m_floodPaused ||
        (m_options.floodLimitBytes != 0 && m_floodSent >= m_options.floodLimitBytes)) {
        return false;
    }
    if (m_floodStart < 0) {
        m_floodStart = now;
    }
    // Unpaced, the flood fills the line in large writes, so the reader, not this loop, sets
    // the rate; a budget a turn keeps the cards answering meanwhile.
    const bool unpaced = m_options.floodBytesPerSecond < 0;
    constexpr std::size_t kUnpacedWrite = 65536;
    constexpr std::size_t kUnpacedTurn = 1 << 20;
    for (std::size_t turn = 0; turn < kUnpacedTurn && !m_floodPaused;) {
        std::size_t want = kUnpacedWrite;
        if (!unpaced) {
            // At 2000 bytes a second, 250 ms after the start 500 bytes are due; with 300 sent, 200
            // go out now. The cap of 4096 spreads a larger backlog over several turns.
            const auto due = static_cast<std::size_t>((now - m_floodStart) *
                                                      m_options.floodBytesPerSecond / 1000);
            const std::size_t paced = m_floodSent - m_floodPacedFrom;
            want = due > paced ? std::min<std::size_t>(due - paced, 4096) : 0;
        }
        if (m_options.floodLimitBytes != 0) {
            // Cannot wrap below zero: the check at the top and the return on a want of 0 stop the
            // flood at the limit.
            want = std::min(want, m_options.floodLimitBytes - m_floodSent);
        }
        if (want == 0) {
            return false;
        }
        const std::string bytes =
            m_options.floodNoise ? NoiseBytes(m_floodSent, want) : FloodBytes(m_floodSent, want);
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n <= 0) {
            return unpaced && errno == EAGAIN;
        }
        LogSent(bytes.data(), static_cast<std::size_t>(n));
        m_floodSent += static_cast<std::size_t>(n);
        timespec wall{};
        ::clock_gettime(CLOCK_REALTIME, &wall);
        // Wall-clock time in microseconds, unlike the monotonic milliseconds used for scheduling.
        m_floodLastWriteUs = std::int64_t{wall.tv_sec} * 1000000 + wall.tv_nsec / 1000;
        if (!unpaced || static_cast<std::size_t>(n) < want) {
            return unpaced;  // paced: once a turn; unpaced: the line is full
        }
        turn += static_cast<std::size_t>(n);
    }
    return false;
}

// Gets only the bytes the pty accepted, and flushes each time so the file can be followed while
// the simulator runs.
void CardSim::LogSent(const char* bytes, std::size_t count) {
    if (m_sentLog != nullptr) {
        std::fwrite(bytes, 1, count, m_sentLog);
        std::fflush(m_sentLog);
    }
}

// One turn sends first, then waits, reads, checks for a close and feeds the bus. The short wait
// bounds how late a due answer or a silence is noticed.
void CardSim::Run() {
    std::uint8_t buffer[4096];
    while (!m_stop) {
        WatchLineRate();
        SendDue(NowMs());
        // A full line wakes the loop again as soon as the reader makes room.
        const short full = Flood(NowMs()) ? POLLOUT : 0;
        pollfd fds[2] = {{m_master, static_cast<short>(POLLIN | full), 0},
                         {m_slaveWatch, POLLIN, 0}};
        const int ready =
            ::poll(fds, m_slaveWatch >= 0 ? 2 : 1, m_options.floodBytesPerSecond != 0 ? 1 : 2);
        ssize_t n = 0;
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            n = ::read(m_master, buffer, sizeof buffer);
        }
        // After the read: bytes written after a close and reopen must meet the cards at
        // their starting rate, and the close was reported before those bytes were written.
        if (SlaveClosed()) {
            LineBroken();
        }
        if (n > 0) {
            const std::int64_t now = NowMs();
            // Taken after LineBroken, which may just have reset the bus rate. On a mismatch the
            // whole read is counted as dropped and reaches neither the bus nor the logs.
            const bool inStep = LineRate() == m_busRate;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!inStep) {
                m_dropped += static_cast<std::size_t>(n);
            } else {
                // All bytes of one read share one time, so the bus sees silences only between
                // reads.
                for (ssize_t i = 0; i < n; ++i) {
                    m_bus.Receive(buffer[i], now);
                }
                m_received.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
                if (m_log != nullptr) {
                    std::fwrite(buffer, 1, static_cast<std::size_t>(n), m_log);
                    std::fflush(m_log);
                }
                if (m_arrivals != nullptr) {
                    std::fprintf(m_arrivals, "%lld", static_cast<long long>(now - m_startMs));
                    for (ssize_t i = 0; i < n; ++i) {
                        std::fprintf(m_arrivals, " %02X", buffer[i]);
                    }
                    std::fputc('\n', m_arrivals);
                    std::fflush(m_arrivals);
                }
            }
        } else if (ready > 0 && (fds[0].revents & POLLHUP) != 0) {
            // No one holds the slave open: the master reports a hang-up until someone does.
            if (m_slaveWatch < 0) {
                // Repeats on every turn while the hang-up lasts. That does no harm, since the
                // first Break has already left download mode and a file is not saved twice.
                LineBroken();  // without the watch, the best we can see of a close
            }
            ::usleep(5000);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every turn, with or without input, as silence is what completes waiting commands and
        // downloads.
        m_bus.Tick(NowMs());
    }
}

std::string CardSim::Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<std::string> CardSim::Downloads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bus.Downloads();
}

// Returns a copy, because the bus thread goes on changing the original once the lock is released.
std::optional<CardState> CardSim::State(int address) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CardState* state = m_bus.State(address);
    return state != nullptr ? std::optional<CardState>(*state) : std::nullopt;
}

void CardSim::Inject(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Joins the back of the queue as due at once. It is treated like a card's answer, so it is
    // garbled if the rates differ, and it waits there if the thread is not running.
    m_pending.push_back({NowMs(), bytes, 0});
}

// Calls the condition without holding m_mutex, so it may use the accessors. It is tested at least
// once, even with a timeout of 0, and then about every 2 ms.
bool CardSim::WaitFor(const std::function<bool()>& ready, int timeoutMs) const {
    const std::int64_t limit = NowMs() + timeoutMs;
    while (!ready()) {
        if (NowMs() >= limit) {
            return false;
        }
        ::usleep(2000);
    }
    return true;
}

}  // namespace wexley::sim
