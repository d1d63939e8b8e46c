/*
 * Turns the byte stream a terminal sends into commands, menu keys and file downloads for a set of
 * simulated cards, and hands their answers to an output callback. Receive feeds a small state
 * machine: Idle picks a message by its first byte, the fixed fields and an optional modifier are
 * gathered, and FinishCommand acts on the cards. Receive sees only bytes, so Tick must be called
 * regularly to close whatever ends by silence. All cards share one parser, one download buffer and
 * one reply delay. Nothing here locks or reads a clock, so calls must be serialized and their
 * times must not run backwards.
 */
#include "CardBus.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "CardMessages.h"
#include "EnumText.h"
#include "Hex.h"
#include "RateCodes.h"

namespace wexley::sim {

namespace {

// A byte from this set right after a command that takes a modifier is consumed as part of it; any
// other byte completes the command and is then read as the start of the next one.
constexpr std::string_view kModifiers = "012ABCDEFGH";
// The checksummed frames start with these instead of a command letter.
constexpr char kIdFrame = 0x01;
constexpr char kRateFrame = 0x02;
// Much longer than the modifier wait, because here the message is still incomplete and is dropped,
// not carried out.
constexpr std::int64_t kStaleFieldsMs = 1000;

// Gives 0 to 255, or -1 when fewer than two characters remain or either is not a hexadecimal
// digit. Callers may pass -1 straight on to Find, since no address read by ParseCardSpec is
// negative.
int HexPair(const std::string& text, std::size_t at) {
    if (at + 2 > text.size()) {
        return -1;
    }
    const int high = HexValue(static_cast<std::uint8_t>(text[at]));
    const int low = HexValue(static_cast<std::uint8_t>(text[at + 1]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Two upper-case digits of the low byte only: 26 gives "1A", 256 gives "00".
std::string Hex2(int value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// ESC Y to a zero-based row and column.
std::string At(int row, int col) {
    // Both coordinates are offset by 32 to stay clear of control characters: row 2, column 30 goes
    // out as bytes 34 and 62, a double quote and ">".
    return std::string("\x1bY") + static_cast<char>(row + 32) + static_cast<char>(col + 32);
}

// The checksum is the byte sum modulo 256, written as four lower-case hexadecimal digits, so the
// first two are "00". The body "1A" sums to 49 + 65 = 114 and needs "0072". The comparison is
// textual: upper-case digits in the checksum fail.
bool FrameChecksumOk(const std::string& body, const std::string& checksum) {
    unsigned sum = 0;
    for (const char c : body) {
        sum += static_cast<std::uint8_t>(c);
    }
    char text[8];
    std::snprintf(text, sizeof text, "%.4x", sum & 0xFFU);
    return checksum == text;
}

// 0 means an unknown code, which ChangeRate treats as a frame to ignore.
int RateOfCode(char code) {
    for (const auto& entry : kRateCodes) {
        if (entry.code == code) {
            return entry.rate;
        }
    }
    return 0;
}

// The words a card prints after a download. The null entry for Silent is what makes EndDownload
// pass over such a card.
constexpr EnumText<DownloadReply> kReplyWords[] = {{DownloadReply::Done, "done"},
                                                   {DownloadReply::Error, "error"},
                                                   {DownloadReply::MemoryLocked, "memory locked"},
                                                   {DownloadReply::Bad, "checksum BAD"},
                                                   {DownloadReply::Ok, "load OK"},
                                                   {DownloadReply::Silent, nullptr}};

const char* ReplyWord(DownloadReply reply) {
    return TextOf(kReplyWords, reply, nullptr);
}

}  // namespace

// The sum covers the whole line including CR and LF, and follows it as four upper-case digits on a
// line of its own. Minor "02" gives 1185, so "04A1". Bytes count as signed, so one above 127
// lowers the total; the mask keeps a negative total within four digits.
std::string IdentityReply(const std::string& minor) {
    const std::string line = "v4." + minor + " Ts-Plexo4\r\n";
    int total = 0;
    for (const char c : line) {
        total += static_cast<signed char>(c);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.4X\r\n", static_cast<unsigned>(total) & 0xFFFFU);
    return line + text;
}

constexpr EnumText<ShowState> kShowStateNames[] = {{ShowState::Stopped, "stopped"},
                                                   {ShowState::Playing, "playing"},
                                                   {ShowState::Looping, "looping"},
                                                   {ShowState::Paused, "paused"},
                                                   {ShowState::StoppingAtEnd, "stopping at end"}};

const char* ShowStateName(ShowState state) {
    return TextOf(kShowStateNames, state, "?");
}

// Spellings accepted in a card description. They differ from the printed words in kReplyWords:
// "locked" here is "memory locked" on the line.
constexpr EnumText<DownloadReply> kReplyOptions[] = {{DownloadReply::Done, "done"},
                                                     {DownloadReply::Error, "error"},
                                                     {DownloadReply::MemoryLocked, "locked"},
                                                     {DownloadReply::Bad, "bad"},
                                                     {DownloadReply::Ok, "ok"},
                                                     {DownloadReply::Silent, "none"}};
constexpr EnumText<RateBehaviour> kRateOptions[] = {{RateBehaviour::Follow, "follow"},
                                                    {RateBehaviour::Refuse, "refuse"},
                                                    {RateBehaviour::Garble, "garble"},
                                                    {RateBehaviour::Stay, "stay"},
                                                    {RateBehaviour::Repeat, "repeat"}};

// Resets spec to its defaults first, so options not named keep them. On failure it returns false
// with spec partly filled, and the caller should not use it. The error pointer may be null.
bool ParseCardSpec(const std::string& text, CardSpec& spec, std::string* error) {
    auto fail = [error, &text](const std::string& why) {
        if (error != nullptr) {
            *error = "bad card \"" + text + "\": " + why;
        }
        return false;
    };
    spec = CardSpec{};
    spec.address = HexPair(text, 0);
    // Exactly two digits may stand alone; a third character must be the colon, so "1AB" is
    // refused.
    if (spec.address < 0 || (text.size() > 2 && text[2] != ':')) {
        return fail("the address must be two hexadecimal digits");
    }
    std::size_t at = 3;
    // The + 1 lets the loop run once more when the text ends in a colon or comma. That yields an
    // empty option, which is refused as unknown instead of passing unnoticed.
    while (at < text.size() + 1 && text.size() > 2) {
        const std::size_t comma = text.find(',', at);
        // Without a further comma the count is huge and substr stops at the end of the text. For
        // "1A:reply=error,minor=17" the first option spans 3 to 13, the comma is at 14, and the
        // next option starts at 15.
        const std::string option = text.substr(at, comma - at);
        const std::size_t eq = option.find('=');
        const std::string key = option.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
        if (key == "reply") {
            if (!ValueOf(kReplyOptions, value, spec.downloadReply)) {
                return fail("reply is one of done, error, locked, bad, ok, none");
            }
        } else if (key == "rate") {
            if (!ValueOf(kRateOptions, value, spec.rate)) {
                return fail("rate is one of follow, refuse, garble, stay, repeat");
            }
        } else if (key == "minor") {
            if (value.size() != 2) {
                return fail("minor is two characters");
            }
            spec.minor = value;
        } else if (key == "model") {
            if (value != "plexo4" && value != "other") {
                return fail("model is plexo4 or other");
            }
            spec.plexo4 = value == "plexo4";
        } else {
            return fail("unknown option \"" + key + "\"");
        }
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 1;
    }
    return true;
}

// The card list is filled here and never grows or shrinks afterwards, so pointers from Find and
// Configuring stay valid as long as the bus itself.
CardBus::CardBus(std::vector<CardSpec> cards, Output output, Flow flow)
    : m_output(std::move(output)), m_flow(std::move(flow)) {
    for (CardSpec& spec : cards) {
        Card card;
        card.spec = spec;
        m_cards.push_back(card);
    }
}

// Null for an address no card has. The pointer leads to live state that later bytes change, so a
// caller on another thread must copy it under its own lock.
const CardState* CardBus::State(int address) const {
    for (const Card& card : m_cards) {
        if (card.spec.address == address) {
            return &card.state;
        }
    }
    return nullptr;
}

// When two cards share an address, the first in the list gets every addressed command.
CardBus::Card* CardBus::Find(int address) {
    for (Card& card : m_cards) {
        if (card.spec.address == address) {
            return &card;
        }
    }
    return nullptr;
}

// At most one card is in its menu at a time: while it is, the parser sends every key to that menu,
// and no other configure message can be recognized.
CardBus::Card* CardBus::Configuring() {
    for (Card& card : m_cards) {
        if (card.state.configuring) {
            return &card;
        }
    }
    return nullptr;
}

// The reply delay applies to every answer, menu echoes included. A rateAfter of 0 leaves the bus
// rate alone.
void CardBus::Say(const std::string& bytes, int rateAfter) {
    if (m_output) {
        m_output(bytes, m_replyDelay, rateAfter);
    }
}

// Takes bytes in arrival order. Download mode comes first because file contents may hold any byte,
// command letters included, and must not reach the parser.
void CardBus::Receive(std::uint8_t byte, std::int64_t now) {
    if (m_mode == Mode::Download) {
        m_download += static_cast<char>(byte);
        m_lastByte = now;
        // Counts every byte of the file, so with a throttle of 256 the pause is asked for at bytes
        // 256, 512 and so on. A throttle of 0 turns it off.
        if (m_throttleBytes > 0 && ++m_throttleCount % m_throttleBytes == 0 && m_flow) {
            m_flow(m_throttlePauseMs);
        }
        return;
    }
    // After "xn" and the settle pause, what comes at once is a card file.
    const std::int64_t silence = m_xnAt >= 0 ? now - m_xnAt : -1;
    // With "xn" finished at 10000, a byte at 12000 opens a download, while one at 11000 or 13000
    // is read as a command. The upper bound is exclusive.
    if (m_parse == Parse::Idle && silence >= kDownloadSettleMs && silence < kDownloadStartMs) {
        m_xnAt = -1;
        m_mode = Mode::Download;
        // This byte already belongs to the file, so the buffer and the throttle count both start
        // with it.
        m_download.assign(1, static_cast<char>(byte));
        m_throttleCount = 1;
        m_lastByte = now;
        return;
    }
    // Any byte that does not open a download cancels the chance of one, so only the first byte
    // after "xn" can.
    m_xnAt = -1;
    m_lastByte = now;

    switch (m_parse) {
        case Parse::Idle:
            Idle(byte, now);
            break;
        case Parse::Fields:
            m_fields += static_cast<char>(byte);
            if (m_fields.size() == m_fieldsWanted) {
                // The other letters with fields, and the two checksummed frames, are complete at
                // their last field and run at once without waiting for the modifier time.
                const bool takesModifier =
                    std::string_view("tx%!<>)*").find(m_letter) != std::string_view::npos;
                if (takesModifier) {
                    m_parse = Parse::Modifier;
                } else {
                    FinishCommand("");
                }
            }
            break;
        case Parse::Modifier:
            if (kModifiers.find(static_cast<char>(byte)) != std::string_view::npos) {
                FinishCommand(std::string(1, static_cast<char>(byte)));
            } else {
                FinishCommand("");
                // The byte was not a modifier, so it goes through again as the start of a new
                // message. FinishCommand has set the parser to Idle, so this recursion goes one
                // level deep.
                Receive(byte, now);
            }
            break;
        case Parse::AfterX:
            // Reset first, since the branches below either leave the parser idle or move it on
            // from there.
            m_parse = Parse::Idle;
            if (byte == 'n' || byte == 'y') {
                if (byte == 'n') {
                    m_xnAt = now;
                }
            } else if (IsHexDigit(byte)) {
                StartFields('x', 2);
                // The digit after "x" is already the first half of the address. It is stored after
                // StartFields because that call clears the fields.
                m_fields = std::string(1, static_cast<char>(byte));
            } else {
                Idle(byte, now);
            }
            break;
        case Parse::Menu:
            MenuKey(byte);
            // An "n" counts only if it closed the menu, which MenuKey shows by returning the
            // parser to Idle. Leaving with "y" does not open the way for a download.
            if (m_parse == Parse::Idle && (byte == 'n' || byte == 'N')) {
                m_xnAt = now;
            }
            break;
    }
}

// Safe to call as often as wanted: each branch leaves the state that triggered it, so one silence
// acts once.
void CardBus::Tick(std::int64_t now) {
    if (m_lastByte < 0) {
        return;
    }
    const std::int64_t quiet = now - m_lastByte;
    // A download needs 400 ms of quiet, while a finished command waits just 30 ms for its
    // modifier. Without this second case a lone "u" would take effect only when another byte came.
    if (m_mode == Mode::Download && quiet >= kDownloadEndMs) {
        EndDownload();
    } else if (m_parse == Parse::Modifier && quiet >= kModifierWaitMs) {
        FinishCommand("");
    } else if ((m_parse == Parse::Fields || m_parse == Parse::AfterX) && quiet >= kStaleFieldsMs) {
        m_parse = Parse::Idle;  // a broken message: forget it
    }
}

// Every card returns to the given rate, but show state, echo and an open menu survive.
void CardBus::Break(int rate) {
    for (Card& card : m_cards) {
        card.state.baud = rate;
    }
    if (m_mode == Mode::Download) {
        m_downloads.push_back(m_download);
        m_download.clear();
        m_mode = Mode::Command;
    }
    // A card in its menu stays there; only a message cut in half is forgotten.
    m_parse = Configuring() != nullptr ? Parse::Menu : Parse::Idle;
    m_fields.clear();
    m_xnAt = -1;
}

// A length of 0 goes straight to the modifier stage, as for "u" or "y", which carry no address.
void CardBus::StartFields(char letter, int length) {
    m_letter = letter;
    m_fields.clear();
    m_fieldsWanted = static_cast<std::size_t>(length);
    m_parse = length > 0 ? Parse::Fields : Parse::Modifier;
}

void CardBus::Idle(std::uint8_t byte, std::int64_t now) {
    (void)now;
    m_fields.clear();
    // Each message's first byte, and how many fixed fields follow it.
    struct Start {
        char letter;
        int fields;
    };
    static constexpr Start kStarts[] = {
        {kIdFrame, 6},    // address, checksum
        {kRateFrame, 8},  // address, "0", rate code, checksum
        {'i', 2},        {'a', 2}, {'t', 2},
        {'%', 2},        {'!', 2}, {'<', 2},
        {'>', 2},        {'*', 2}, {'m', static_cast<int>(kConfigGuard.size()) + 2},
        {')', 4},        {'u', 0}, {'y', 0},
        {'&', 0},        {'"', 0},
    };
    // "x" has no fixed length: the next byte decides between a stop command and the end of
    // configuration, so it gets a state of its own and is not in the table.
    if (byte == 'x') {
        m_parse = Parse::AfterX;
        return;
    }
    // Carries no address: one "b" ends echo on all cards, while "a" starts it on a single one.
    if (byte == 'b') {
        for (Card& card : m_cards) {
            card.state.echo = false;
        }
        return;
    }
    for (const Start& start : kStarts) {
        if (static_cast<char>(byte) == start.letter) {
            StartFields(start.letter, start.fields);
            return;
        }
    }
    // Only bytes that begin no known message get here, so command letters are not echoed.
    Typed(byte);
}

namespace {

// The show-control letters (one card, all cards) and the state each leaves a card in.
constexpr std::pair<char, ShowState> kShowCommands[] = {
    {'t', ShowState::Playing},       {'u', ShowState::Playing}, {'>', ShowState::Playing},
    {'x', ShowState::Stopped},       {'y', ShowState::Stopped}, {'%', ShowState::StoppingAtEnd},
    {'&', ShowState::StoppingAtEnd}, {'!', ShowState::Looping}, {'"', ShowState::Looping},
    {'<', ShowState::Paused},
};

}  // namespace

// Carries out the message held in m_letter and m_fields. The modifier is empty when none came, and
// it then also replaces the one remembered from an earlier command.
void CardBus::FinishCommand(const std::string& modifier) {
    // Must come before the dispatch: Configure moves the parser on to Menu, and a reset afterwards
    // would shut the menu again.
    m_parse = Parse::Idle;
    const char letter = m_letter;
    const std::string fields = m_fields;
    const bool allCards = std::string_view("uy&\"*").find(letter) != std::string_view::npos;
    if (letter == kIdFrame) {
        Identify(fields);
        return;
    }
    if (letter == kRateFrame) {
        ChangeRate(fields);
        return;
    }
    if (letter == 'i') {
        Status(HexPair(fields, 0));
        return;
    }
    if (letter == 'm') {
        Configure(fields);
        return;
    }
    std::vector<Card*> targets;
    if (allCards) {
        for (Card& card : m_cards) {
            targets.push_back(&card);
        }
    } else if (Card* card = Find(HexPair(fields, 0))) {
        // An unknown address leaves the target list empty and the command passes without any
        // answer.
        targets.push_back(card);
    }
    for (Card* card : targets) {
        CardState& state = card->state;
        state.lastModifier = modifier;
        // Letters missing from the table, such as ")" and "*", change the number but leave the
        // show state as it was.
        for (const auto& [command, show] : kShowCommands) {
            if (letter == command) {
                state.show = show;
            }
        }
        switch (letter) {
            case ')':
                // The address takes the first two characters, so ")1A07" sets show "07" on card
                // 1A. The "*" form has no address, and its number starts at 0.
                state.showNumber = fields.substr(2, 2);
                break;
            case '*':
                state.showNumber = fields.substr(0, 2);
                break;
            case 'a':
                state.echo = true;
                break;
            default:
                break;
        }
    }
}

// The frame is two address digits and four checksum digits. A bad checksum, an unknown address or
// a card of the other model brings silence, not an error answer.
void CardBus::Identify(const std::string& frame) {
    if (!FrameChecksumOk(frame.substr(0, 2), frame.substr(2))) {
        return;
    }
    Card* card = Find(HexPair(frame, 0));
    if (card == nullptr || !card->spec.plexo4) {
        return;
    }
    ++card->state.identifications;
    Say(IdentityReply(card->spec.minor));
}

// Eight characters: address, "0", rate code, then the checksum over the first four. Anything that
// fails a check is ignored without an answer.
void CardBus::ChangeRate(const std::string& frame) {
    if (!FrameChecksumOk(frame.substr(0, 4), frame.substr(4)) || frame[2] != '0') {
        return;
    }
    Card* card = Find(HexPair(frame, 0));
    const int rate = RateOfCode(frame[3]);
    if (card == nullptr || !card->spec.plexo4 || rate == 0) {
        return;
    }
    // Counted before the behaviour is chosen, so a request that is refused or garbled counts too.
    ++card->state.rateRequests;
    switch (card->spec.rate) {
        case RateBehaviour::Follow:
            card->state.baud = rate;
            // The checksum line fits the answer: 65 + 67 + 75 + 13 + 10 = 230, or E6. The card's
            // own rate changes now, but the bus follows only once these bytes are out, so the
            // terminal can still read them at the old rate.
            Say("ACK\r\n00E6\r\n", rate);
            break;
        case RateBehaviour::Repeat:
            card->state.baud = rate;
            Say("ACK\r\n00E6\r\nACK\r\n00E6\r\n", rate);
            break;
        case RateBehaviour::Stay:
            // Passes no rate, so the terminal reads a good acknowledgement while the bus stays
            // where it was.
            Say("ACK\r\n00E6\r\n");
            break;
        case RateBehaviour::Refuse:
            Say("NAK\r\n00DE\r\n");
            break;
        case RateBehaviour::Garble:
            // An acknowledgement with the top bit set on the "C" and the LF, and no checksum line
            // after it.
            Say("A\xc3K\r\x8a");
            break;
    }
}

// Both models answer this, and without a checksum, unlike Identify.
void CardBus::Status(int address) {
    Card* card = Find(address);
    if (card == nullptr) {
        return;
    }
    const CardState& state = card->state;
    Say("Card " + Hex2(address) +
        (card->spec.plexo4 ? " Ts-Plexo4 v4." + card->spec.minor : std::string(" Tessel v3")) +
        ": show " + state.showNumber + " " + ShowStateName(state.show) + "\r\n");
}

// The guard text must match in full before the address behind it is looked at. Leftovers of an
// earlier menu visit are cleared so that a half-typed number cannot carry over.
void CardBus::Configure(const std::string& fields) {
    if (fields.compare(0, kConfigGuard.size(), kConfigGuard) != 0) {
        return;
    }
    Card* card = Find(HexPair(fields, kConfigGuard.size()));
    if (card == nullptr) {
        return;
    }
    card->state.configuring = true;
    card->menuField = 0;
    card->entry.clear();
    card->exitPending = false;
    m_parse = Parse::Menu;
    DrawMenu(*card);
}

void CardBus::DrawMenu(Card& card) {
    const CardState& s = card.state;
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // "E" is one.
    std::string screen =
        "\x1b"
        "E";
    screen += At(0, 0) + "Ts-Plexo4 card " + Hex2(card.spec.address) + " configuration";
    screen += At(2, 2) + "a) Address: " + Hex2(card.spec.address);
    screen += At(2, 30) + "b) Baud: " + std::to_string(s.baud);
    screen += At(3, 2) + "c) Show: " + s.showNumber;
    screen += At(3, 30) + "d) Speed: " + std::to_string(s.speed);
    screen += At(5, 2) + "x) Exit";
    screen += At(7, 0) + "Choice? ";
    Say(screen);
}

// Handles one key for the card in its menu. Digits collect in entry, Enter stores them in the
// chosen item, and "x" followed by "y" or "n" leaves.
void CardBus::MenuKey(std::uint8_t byte) {
    Card* card = Configuring();
    if (card == nullptr) {
        m_parse = Parse::Idle;
        return;
    }
    if (card->exitPending) {
        // Any key but y or n calls the exit off and is then handled below as an ordinary menu key.
        card->exitPending = false;
        if (byte == 'n' || byte == 'N' || byte == 'y' || byte == 'Y') {
            card->state.configuring = false;
            m_parse = Parse::Idle;
            Say(std::string("\x1b"
                            "E") +
                (byte == 'y' || byte == 'Y' ? "Configuration saved.\r\n"
                                            : "Configuration done.\r\n"));
            return;
        }
    }
    const char c = static_cast<char>(byte);
    if (c == 'x' || c == 'X') {
        card->exitPending = true;
    } else if ((c >= 'a' && c <= 'd') || (c >= 'A' && c <= 'D')) {
        // Setting bit 0x20 folds capitals to lower case, so "B" (0x42) becomes "b" (0x62).
        card->menuField = static_cast<char>(c | 0x20);
        card->entry.clear();
        Say(At(9, 0) + "\x1bK" + "New value: ");
    } else if (c >= '0' && c <= '9') {
        card->entry += c;
        Say(std::string(1, c));
    } else if (c == '\r') {
        // Enter with nothing typed changes no value and just redraws the menu.
        if (!card->entry.empty()) {
            const int value = std::atoi(card->entry.c_str());
            // Digits typed before any item was chosen go to the speed.
            switch (card->menuField == 0 ? 'd' : card->menuField) {
                case 'b':
                    card->state.baud = value;
                    break;
                case 'c':
                    // Puts the last two decimal digits into hex positions so that Hex2 prints them
                    // unchanged: 47 becomes 4 * 16 + 7 = 71, shown as "47", and 123 becomes "23".
                    card->state.showNumber = Hex2(value % 100 / 10 * 16 + value % 10);
                    break;
                case 'd':
                    card->state.speed = value;
                    break;
                default:
                    break;
            }
        }
        card->menuField = 0;
        card->entry.clear();
        DrawMenu(*card);
    } else {
        Say("\a");
    }
}

// One echo per byte, however many cards have echo on.
void CardBus::Typed(std::uint8_t byte) {
    for (const Card& card : m_cards) {
        if (card.state.echo) {
            Say(std::string(1, static_cast<char>(byte)));
            return;
        }
    }
}

// The file is kept whatever the reply. The first card with a word to say answers for the whole
// bus, so a silent card ahead of it does not suppress the answer.
void CardBus::EndDownload() {
    m_mode = Mode::Command;
    m_parse = Parse::Idle;
    m_downloads.push_back(m_download);
    m_download.clear();
    for (const Card& card : m_cards) {
        if (const char* word = ReplyWord(card.spec.downloadReply)) {
            Say(std::string("\r\n") + word + "\r\n");
            return;
        }
    }
}

}  // namespace wexley::sim
