// The simulated card bus on a pseudo-terminal. The terminal program opens the slave side (or
// a stable symlink to it) like any serial device; the simulator holds the master and plays
// the cards on its own thread. It follows the line rate the program sets on the pty and
// ignores, or garbles, traffic at any other rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CardBus.h"

namespace wexley::sim {

struct SimOptions {
    std::vector<CardSpec> cards;
    std::string linkPath;  // a symlink to the slave, made at start and removed at stop
    int throttleBytes = 0;
    int throttlePauseMs = 0;
    int replyDelayMs = 20;
    int busRate = 9600;
    std::string logPath;  // every byte taken from the line is appended here
    // Each read from the line as a line of text: milliseconds since the start, then the
    // bytes in hex, for checks of when bytes reached the cards.
    std::string arrivalsPath;
    // Card output sent without being asked, once the line runs at the bus's rate: bytes a
    // second, or kFloodUnlimited for as fast as the line takes them; 0 for none.
    long floodBytesPerSecond = 0;
    // The flood stops after this many bytes (0: never).
    std::size_t floodLimitBytes = 0;
    // The flood waits for ResumeFlood().
    bool floodPaused = false;
    // The flood is hostile noise (NoiseBytes) instead of card text (FloodBytes).
    bool floodNoise = false;
    std::string sentLogPath;  // every byte put on the line is appended here
    // Called on the bus thread whenever the program sets the line to another rate (a server
    // across the network sets it later than the program asks for it).
    std::function<void(int rate)> onLineRate;
};

inline constexpr long kFloodUnlimited = -1;

// The mixed card output of a flood: text lines, cursor-addressed fields, erasures. The
// first `count` bytes are always the same.
std::string FloodBytes(std::size_t offset, std::size_t count);

class CardSim {
public:
    explicit CardSim(SimOptions options);
    ~CardSim();
    CardSim(const CardSim&) = delete;
    CardSim& operator=(const CardSim&) = delete;

    // How the cards are when the bus comes back.
    enum class Cards {
        PowerCycled,  // started afresh, at the bus's first rate: a rack switched off and on
        Kept,         // as they were, at the rate the program last set: a USB adapter pulled
                      // and put back, which no card notices
    };

    // Opens the pty, makes the link and starts the bus thread.
    bool Start(std::string* error);
    void Stop();
    // Closes the master at once: the program's device disappears.
    void Vanish();
    // After Vanish or Stop: comes back on a new pty, the link made again.
    bool Return(Cards cards, std::string* error);

    std::string SlavePath() const { return m_slavePath; }
    // The rate the cards run at now.
    int BusRate() const { return m_busRate.load(); }
    // Every byte taken from the line at the bus's rate, in order.
    std::string Received() const;
    // Bytes received while the line ran at another rate (garbage to the cards).
    std::size_t Dropped() const { return m_dropped.load(); }
    std::vector<std::string> Downloads() const;
    std::optional<CardState> State(int address) const;
    // Output of the cards that nobody asked for (sent at the bus's rate).
    void Inject(const std::string& bytes);
    void ResumeFlood() { m_floodPaused = false; }
    void PauseFlood() { m_floodPaused = true; }
    // Flood bytes sent so far.
    std::size_t FloodSent() const { return m_floodSent.load(); }
    // When the last flood bytes went onto the line: microseconds of the wall clock (0: never),
    // so another process can tell how long after it the bytes were shown.
    std::int64_t FloodLastWriteUs() const { return m_floodLastWriteUs.load(); }
    // Waits until `ready` holds, checking every few ms; false after `timeoutMs`.
    bool WaitFor(const std::function<bool()>& ready, int timeoutMs) const;

private:
    struct Pending {
        std::int64_t due;
        std::string bytes;
        int rateAfter;
    };

    CardBus MakeBus();
    void Run();
    // Closes the master and the watch on the slave, whichever is open.
    void CloseLine();
    // Points the link at the slave.
    bool MakeLink();
    void SendDue(std::int64_t now);
    // Puts what is due of the flood on the line; true when the line is full and an unpaced
    // flood waits for room.
    bool Flood(std::int64_t now);
    void WriteAll(const std::string& bytes);
    void LogSent(const char* bytes, std::size_t count);
    // Follows the opens and closes of the slave; true when its last holder closed it.
    bool SlaveClosed();
    void LineBroken();
    int LineRate() const;
    // Calls onLineRate when the line's rate differs from the last one seen.
    void WatchLineRate();
    static std::int64_t NowMs();

    SimOptions m_options;
    std::string m_slavePath;
    int m_master = -1;
    // Every open and close of the slave, even a reopen within microseconds that a hang-up
    // poll on the master never shows (-1 when the watch could not be set).
    int m_slaveWatch = -1;
    int m_slaveHolders = 0;  // the bus thread's alone
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_busRate{9600};
    std::atomic<std::size_t> m_dropped{0};
    std::atomic<std::size_t> m_floodSent{0};
    std::atomic<std::int64_t> m_floodLastWriteUs{0};
    std::atomic<bool> m_floodPaused{false};
    std::int64_t m_floodStart = -1;
    std::size_t m_floodPacedFrom = 0;  // flood bytes sent before m_floodStart
    int m_lineRate = 0;                // the bus thread's alone: the rate onLineRate last heard of

    mutable std::mutex m_mutex;  // guards everything below
    CardBus m_bus;
    std::deque<Pending> m_pending;
    std::string m_received;
    std::FILE* m_log = nullptr;
    std::FILE* m_sentLog = nullptr;  // the bus thread's alone
    std::FILE* m_arrivals = nullptr;
    std::int64_t m_startMs = 0;
};

}  // namespace wexley::sim
