// When the screen shows what changed it. A change after a quiet spell (a key's echo, a card's
// answer) is shown at once. A stream is gathered into frames, at most one every kFrameUs,
// and shown as soon as it stops, judged by its own pace: a stream whose reads come a
// millisecond apart has stopped once a few milliseconds pass without one, a stream of
// chunks ten apart only after twenty.
#pragma once

#include <cstdint>

namespace wexley {

// What the reader knows of a change that its own timer found: a stream it gathers is read
// every few milliseconds on a timer, not at each byte, so the gap between two reads is the
// reader's choice, and a late timer must not make it look like a quiet spell.
enum class StreamTurn {
    Unknown,    // the gap decides
    Continues,  // read on the gathering timer: the stream runs on, whatever the gap
    Ended,      // the gathering timer found the line empty: the stream has stopped
};

class PaintPacer {
public:
    // 20 frames a second while it streams.
    static constexpr std::int64_t kFrameUs = 50000;
    // Longer without a change is a quiet spell: the next change is shown at once.
    static constexpr std::int64_t kQuietSpellUs = 20000;
    // A stream has stopped after twice its pace without a change, and after this at the least.
    static constexpr std::int64_t kMinStopUs = 2000;

    // The screen changed at `nowUs`. Returns how long to wait before showing it, in
    // microseconds: 0 to show it now (it then counts as shown).
    std::int64_t Changed(std::int64_t nowUs, StreamTurn turn = StreamTurn::Unknown);
    // The reader found the stream stopped at `nowUs`: true when something was pending, which
    // then counts as shown (the caller shows it now).
    bool Ended(std::int64_t nowUs);
    // What is pending is due at `nowUs` (the caller's timer ran out): true when it is, and
    // then it counts as shown; otherwise the caller waits Wait(nowUs) more.
    bool Due(std::int64_t nowUs);
    std::int64_t Wait(std::int64_t nowUs) const;
    // The screen was shown at `nowUs` (a paint the caller made for any reason).
    void Shown(std::int64_t nowUs);
    // A paint ended at `nowUs`: a gap with a paint in it tells nothing of the stream's pace.
    void PaintEnded(std::int64_t nowUs) { m_paintEnded = nowUs; }
    bool Pending() const { return m_pending; }
    // Whether the last change came within a stream rather than after a quiet spell.
    bool Streaming() const { return m_gapKnown; }
    // Whether the stream has stopped by `nowUs` (a frame shown then is its last, not one on the
    // way).
    bool Stopped(std::int64_t nowUs) const { return nowUs - m_lastChange >= StopUs(); }

private:
    std::int64_t StopUs() const;

    bool m_pending = false;
    bool m_changedBefore = false;
    std::int64_t m_lastChange = 0;
    std::int64_t m_lastShown = 0;
    std::int64_t m_paintEnded = 0;
    bool m_shownBefore = false;
    bool m_gapKnown = false;
    bool m_gathered = false;      // the last change was read on the reader's timer
    std::int64_t m_gapUs = 0;     // the stream's pace: a running average of the gaps within it
    std::int64_t m_maxGapUs = 0;  // its longest gap lately (fading)
};

}  // namespace wexley
