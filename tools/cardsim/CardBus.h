// The cards on the simulated bus: what they make of the bytes the terminal sends, and what
// they answer. Pure logic on a millisecond clock given by the caller; the pty and the
// thread are CardSim's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wexley::sim {

enum class DownloadReply { Done, Error, MemoryLocked, Bad, Ok, Silent };
// How a card meets a rate change: acknowledge and follow; refuse; answer garbled;
// acknowledge but stay; acknowledge twice (a repeated answer) and follow.
enum class RateBehaviour { Follow, Refuse, Garble, Stay, Repeat };

struct CardSpec {
    int address = 0;
    bool plexo4 = true;  // answers the checksummed identification and rate change
    std::string minor = "02";
    DownloadReply downloadReply = DownloadReply::Done;
    RateBehaviour rate = RateBehaviour::Follow;
};

enum class ShowState { Stopped, Playing, Looping, Paused, StoppingAtEnd };

struct CardState {
    ShowState show = ShowState::Stopped;
    std::string showNumber = "00";
    std::string lastModifier;
    bool echo = false;
    bool configuring = false;
    int speed = 300;
    int baud = 9600;
    // Frames for this card that it heard whole and checked.
    int identifications = 0;
    int rateRequests = 0;
};

// "stopped", "playing", ... as a card's status answer names it.
const char* ShowStateName(ShowState state);

// A Ts-Plexo4's answer to identification: its version line and that line's checksum.
std::string IdentityReply(const std::string& minor);

// Parses "1A", "1A:reply=error,rate=refuse,minor=17,model=other" into a card.
bool ParseCardSpec(const std::string& text, CardSpec& spec, std::string* error);

class CardBus {
public:
    // Bytes for the terminal, to be sent `delayMs` from now; `rateAfter`, when not 0, is the
    // rate the bus switches to once they are sent.
    using Output = std::function<void(const std::string& bytes, int delayMs, int rateAfter)>;
    // Flow control towards the terminal: XOFF now, XON `pauseMs` later.
    using Flow = std::function<void(int pauseMs)>;

    // A download is "xn", the program's 2 s settle pause, then the file at once. Only a first
    // byte that ends a silence after "xn" between these two bounds starts one; sooner or later
    // it is the operator's next command (Status after Config Done, a search).
    static constexpr int kDownloadSettleMs = 1900;  // the pause, less how late we see bytes
    static constexpr int kDownloadStartMs = 3000;   // the pause and a slow progress window
    static constexpr int kDownloadEndMs = 400;      // silence that ends one
    static constexpr int kModifierWaitMs = 30;

    CardBus(std::vector<CardSpec> cards, Output output, Flow flow = {});

    // One byte received at the bus's rate, at time `now` (ms).
    void Receive(std::uint8_t byte, std::int64_t now);
    // Time passes: ends downloads and commands waiting for a modifier.
    void Tick(std::int64_t now);
    // The line broke (the program closed its port): the cards listen at `rate` again and drop
    // any half-received message; a download cut short is kept but not answered.
    void Break(int rate);

    // Throttle downloads: XOFF after every `bytes` bytes, XON `pauseMs` later.
    void SetThrottle(int bytes, int pauseMs) {
        m_throttleBytes = bytes;
        m_throttlePauseMs = pauseMs;
    }
    void SetReplyDelay(int ms) { m_replyDelay = ms; }
    int ReplyDelay() const { return m_replyDelay; }

    const CardState* State(int address) const;
    const std::vector<std::string>& Downloads() const { return m_downloads; }
    bool Downloading() const { return m_mode == Mode::Download; }

private:
    enum class Mode { Command, Download };
    enum class Parse {
        Idle,
        Fields,    // collecting a command's or a frame's fixed fields
        Modifier,  // a command is complete; an optional modifier may follow
        AfterX,    // "x": "n"/"y" end configuration, hex starts STOP
        Menu,      // a card is configuring: keys go to its menu
    };
    struct Card {
        CardSpec spec;
        CardState state;
        char menuField = 0;  // the item being entered
        std::string entry;
        bool exitPending = false;
    };

    void Idle(std::uint8_t byte, std::int64_t now);
    void StartFields(char letter, int length);
    void FinishCommand(const std::string& modifier);
    void Identify(const std::string& frame);
    void ChangeRate(const std::string& frame);
    void Status(int address);
    void Configure(const std::string& fields);
    void MenuKey(std::uint8_t byte);
    void DrawMenu(Card& card);
    void EndDownload();
    void Typed(std::uint8_t byte);
    void Say(const std::string& bytes, int rateAfter = 0);
    Card* Find(int address);
    Card* Configuring();

    std::vector<Card> m_cards;
    Output m_output;
    Flow m_flow;
    Mode m_mode = Mode::Command;
    Parse m_parse = Parse::Idle;
    char m_letter = 0;
    std::string m_fields;
    std::size_t m_fieldsWanted = 0;
    std::int64_t m_lastByte = -1;
    std::int64_t m_xnAt = -1;  // when "xn" was seen; a download may follow after a silence
    std::string m_download;
    std::vector<std::string> m_downloads;
    int m_throttleBytes = 0;
    int m_throttlePauseMs = 0;
    int m_throttleCount = 0;
    int m_replyDelay = 20;
};

}  // namespace wexley::sim
