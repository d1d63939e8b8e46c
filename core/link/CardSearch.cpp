#include "CardSearch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "LinkHelpers.h"

namespace wexley {

namespace {

constexpr int kProbeWindowMs = 200;
constexpr int kDiscardLimitMs = 2000;
// Before a probe the line must have been silent this long. At 9600 baud a byte takes about
// 1 ms, and a card that is sending leaves gaps of a few ms at most; 20 ms (some 19 character
// times) of silence means nobody is talking, and costs only about 5 s over 256 addresses.
constexpr int kQuietMs = 20;
// How long the line may go on talking before the search gives up: enough for a card to end a
// burst it had begun (a full menu, some 2 KB, takes about 2 s at 9600 baud). A line still busy
// after that has a card printing on and on, which would answer every probe with its text.
constexpr int kBusyLimitMs = 2000;
constexpr std::string_view kModel = "Ts-Plexo4";

class WaitCursorScope {
public:
    explicit WaitCursorScope(LinkUi& ui) : m_ui(ui) { m_ui.WaitCursor(true); }
    ~WaitCursorScope() { m_ui.WaitCursor(false); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

private:
    LinkUi& m_ui;
};

enum class LineState { Quiet, Busy, Gone };

// Drops whatever arrives until the line has been silent for kQuietMs.
LineState AwaitQuietLine(AMiniTessel& link) {
    Clock& clock = link.GetClock();
    const std::uint32_t start = clock.Ticks();
    std::uint32_t lastByte = start;
    std::uint8_t scrap[kReplyCapacity];
    for (;;) {
        int n = 0;
        const bool ok = link.Read(scrap, kReplyCapacity, n);
        if (link.DeviceGone()) {
            return LineState::Gone;
        }
        const std::uint32_t now = clock.Ticks();
        if (n > 0) {
            lastByte = now;
        } else if (TickDiff(now, lastByte) >= kQuietMs) {
            return LineState::Quiet;
        }
        if (TickDiff(now, start) >= kBusyLimitMs) {
            return LineState::Busy;
        }
        if (!ok) {
            clock.Sleep(1);  // a failing port returns at once: do not spin
        }
    }
}

}  // namespace

std::string PresentLine(int address) {
    char line[32];
    std::snprintf(line, sizeof line, "%.2X Present\r\n", static_cast<unsigned>(address) & 0xFFU);
    return line;
}

bool LineEndDetector::Feed(std::uint8_t byte) {
    const bool cr = byte == '\r';
    const bool lf = byte == '\n';
    switch (m_state) {
        case State::Start:
            m_state = cr || lf ? State::Start : State::Text;
            return false;
        case State::Text:
            m_state = cr ? State::CrSeen : lf ? State::LfSeen : State::Text;
            return false;
        case State::CrSeen:
            if (lf) {
                return true;
            }
            m_state = cr ? State::CrSeen : State::Text;
            return false;
        case State::LfSeen:
            if (cr) {
                return true;
            }
            m_state = lf ? State::LfSeen : State::Text;
            return false;
    }
    return false;
}

bool AMiniTessel::ProbeCard(int address) {
    std::unique_ptr<std::uint8_t[]> reply(new (std::nothrow) std::uint8_t[kReplyCapacity]);
    if (!reply) {
        Box(kNoMemory);
        return false;
    }
    WaitCursorScope busy(m_ui);
    const Exchange exchange(*this, "status probe of card " + HexByte(address));

    char probe[8];
    std::snprintf(probe, sizeof probe, "i%.2X", static_cast<unsigned>(address) & 0xFFU);
    int written = 0;
    if (!Write(reinterpret_cast<const std::uint8_t*>(probe), 3, &written) || written < 3) {
        return false;
    }

    const std::uint32_t deadline = m_clock.Ticks() + kProbeWindowMs;
    LineEndDetector detector;
    bool found = false;
    while (!found && TickDiff(m_clock.Ticks(), deadline) < 0) {
        int n = 0;
        if (!ReadWindow(reply.get(), kReplyCapacity, n, false)) {
            continue;
        }
        for (int i = 0; i < n && !found; ++i) {
            found = detector.Feed(reply[i]);
        }
        if (found) {
            // Byte-exact: a NUL in the reply does not hide what follows it.
            const std::string_view text = AsView(reply.get(), n);
            const std::size_t at = text.find(kModel);
            if (at != std::string_view::npos && at > 0) {
                m_bIdentified = true;
            }
        }
    }
    if (found) {
        // Let the rest of the reply arrive and drop it, but never for more than 2 s: a card
        // that does not fall silent must not stall the search.
        m_clock.Sleep(100);
        const std::uint32_t limit = m_clock.Ticks() + kDiscardLimitMs;
        int n = 0;
        while (Read(reply.get(), kReplyCapacity, n) && n > 0 &&
               TickDiff(m_clock.Ticks(), limit) < 0) {
            m_clock.Sleep(500);
        }
    }
    return found;
}

SearchEnd SearchCards(AMiniTessel& link, const std::function<bool()>& reopen,
                      const std::function<void(int address)>& found) {
    LinkUi& ui = link.Ui();
    std::unique_ptr<ProgressWindow> progress = ui.CreateProgress(kSearchingForCards, true);
    if (!reopen()) {
        ui.MessageBox(kBadPortNumber);
        return SearchEnd::BadPort;
    }
    bool quiet = false;  // the line has just been seen to fall quiet after an answer
    for (int address = 0; address <= 255; ++address) {
        LineState line = quiet ? LineState::Quiet : AwaitQuietLine(link);
        quiet = false;
        if (line == LineState::Quiet) {
            const bool present = link.ProbeCard(address);
            // An answer counts only when the line falls quiet after it: a card that began
            // to print on and on would have "answered" this probe too.
            line = link.DeviceGone() ? LineState::Gone
                   : present         ? AwaitQuietLine(link)
                                     : LineState::Quiet;
            if (present && line == LineState::Quiet) {
                found(address);
                quiet = true;
            }
        }
        switch (line) {
            case LineState::Quiet:
                break;
            case LineState::Busy:
                return SearchEnd::BusBusy;
            case LineState::Gone:
                return SearchEnd::DeviceGone;
        }
        if (progress) {
            progress->SetPosition(address * 0.00390625 * 100);
            progress->Pump();
            if (progress->Cancelled()) {
                return SearchEnd::Cancelled;
            }
        }
    }
    return SearchEnd::AllLocated;
}

const char* SearchEndSentence(SearchEnd end) {
    switch (end) {
        case SearchEnd::AllLocated:
            return kAllCardsLocated;
        case SearchEnd::Cancelled:
            return kSearchCanceled;
        case SearchEnd::BadPort:
            return nullptr;
        case SearchEnd::BusBusy:
            return kSearchBusBusy;
        case SearchEnd::DeviceGone:
            return kSearchDeviceGone;
    }
    return nullptr;
}

}  // namespace wexley
