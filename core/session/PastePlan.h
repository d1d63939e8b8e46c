// Pasted text as the card receives it: translated as typed keys are (Windows-1252), its line
// ends made what the operator chose, and the pauses the pacing asks for, planned before a
// byte goes so the operator can be told what will be sent and how long it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wexley {

// What a line end of the pasted text sends.
enum class LineEnd { Cr, CrLf, Lf };

struct PastePacing {
    static constexpr int kMaxCharDelayMs = 100;
    static constexpr int kMaxLineDelayMs = 2000;
    int charDelayMs = 0;            // after each character
    int lineDelayMs = 0;            // after each line end
    LineEnd lineEnd = LineEnd::Cr;  // as the Enter key sends
    // Delays outside their ranges are brought to the nearest end: a stored value of any size
    // gives a defined pacing.
    PastePacing Clamped() const;
};

// Bytes to write, then how long to wait before the next.
struct PasteChunk {
    std::string bytes;
    int pauseMs = 0;
    bool operator==(const PasteChunk&) const = default;
};

struct PastePlan {
    std::vector<PasteChunk> chunks;
    int lines = 0;             // lines of text, a last one without a line end counted
    std::size_t bytes = 0;     // bytes the card will receive
    std::int64_t pauseMs = 0;  // the pacing's pauses in all
    // Characters Windows-1252 cannot hold, once each in the order met: left out, and named
    // to the operator first.
    std::u32string leftOut;

    // Worth asking first: more than one line, more than 256 bytes, or characters left out.
    bool NeedsConfirmation() const;
    // The pauses and the bytes' own time on a line at `rate` bit/s (8N1).
    std::int64_t DurationMs(int rate) const;
};

inline constexpr std::size_t kPasteAskAboveBytes = 256;

PastePlan PlanPaste(std::u16string_view text, const PastePacing& pacing);

// Text from a file or a pipe, read as UTF-8; a malformed sequence becomes U+FFFD, which a
// plan leaves out and names.
std::u16string Utf16FromUtf8(std::string_view text);

// "U+1F600" for a character the plan left out.
std::string CodePointName(char32_t ch);

}  // namespace wexley
