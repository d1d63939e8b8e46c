/*
 * Searches the bus by probing addresses 0 to 255 in turn and reporting each one that answers. A
 * probe sends a short request, feeds the reply bytes to a line-end detector until one full line
 * has come or the window closes, then drains what is left so it cannot be read as the next
 * address's answer. The port must be reopened before the first probe.
 */
#include "link/CardSearch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

namespace wexley {

namespace {

constexpr int kReplyCapacity = 256;
constexpr int kProbeWindowMs = 200;
constexpr int kDiscardLimitMs = 2000;
constexpr std::string_view kModel = "Ts-Plexo4";

// Stays right when the counter wraps: a = 5 and b = 0xFFFFFFFB give 10, not a huge negative gap.
std::int32_t TickDiff(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);
}

class WaitCursorScope {
public:
    explicit WaitCursorScope(LinkUi& ui) : m_ui(ui) { m_ui.WaitCursor(true); }
    ~WaitCursorScope() { m_ui.WaitCursor(false); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

private:
    LinkUi& m_ui;
};

}  // namespace

std::string PresentLine(int address) {
    char line[32];
    std::snprintf(line, sizeof line, "%.2X Present\r\n", static_cast<unsigned>(address) & 0xFFU);
    return line;
}

// True on the byte that completes CR LF or LF CR after some text. Line ends before any text are
// skipped, so "\r\nA\r\n" fires only on its last byte; a lone CR followed by text counts as text.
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
        m_ui.MessageBox(kNoMemory);
        return false;
    }
    WaitCursorScope busy(m_ui);

    char probe[8];
    // Address 10 gives "i0A": always three bytes, the length written below.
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
            const std::string_view text(reinterpret_cast<const char*>(reply.get()),
                                        static_cast<std::size_t>(n));
            const std::size_t at = text.find(kModel);
            // The model name counts only with something before it in the same read. It sets the
            // flag alone: any complete line makes the card found.
            if (at != std::string_view::npos && at > 0) {
                m_bIdentified = 1;
            }
        }
    }
    if (found) {
        // Let the rest of the reply arrive and drop it, but never for more than 2 s: a card
        // that does not fall silent must not stall the search.
        m_clock.Sleep(100);
        const std::uint32_t limit = m_clock.Ticks() + kDiscardLimitMs;
        int n = 0;
        // An empty read is taken as silence; the pause gives a slow card time to send more.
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
    for (int address = 0; address <= 255; ++address) {
        if (link.ProbeCard(address)) {
            found(address);
        }
        if (progress) {
            progress->SetPosition(address * 0.00390625 * 100);
            progress->Pump();
            // Checked after the probe, so a card found at this address is still reported before
            // the search stops.
            if (progress->Cancelled()) {
                return SearchEnd::Cancelled;
            }
        }
    }
    return SearchEnd::AllLocated;
}

}  // namespace wexley
