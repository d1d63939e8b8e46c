/*
 * Turns clipboard or file text into the chunks of bytes and pauses a paste will send, along with
 * the totals shown beforehand. PlanPaste walks the UTF-16 text once, sending each byte or line end
 * through Add and each unsupported character through LeaveOut. Utf16FromUtf8 prepares UTF-8 input
 * for it, and CodePointName names what was left out.
 */
#include "PastePlan.h"

#include <algorithm>
#include <cstdio>

#include "Cp1252.h"

namespace wexley {

namespace {

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;

const char* LineEndBytes(LineEnd end) {
    switch (end) {
        case LineEnd::Cr:
            break;
        case LineEnd::CrLf:
            return "\r\n";
        case LineEnd::Lf:
            return "\n";
    }
    return "\r";
}

// Appends bytes that are followed by `pauseMs`; bytes with no pause between them go as one.
void Add(PastePlan& plan, const std::string& bytes, int pauseMs) {
    // A zero pause on the last chunk means it can still grow. With no character delay and 100 ms
    // per line, "AB" and a line end become one chunk "AB\r" with a pause of 100.
    if (!plan.chunks.empty() && plan.chunks.back().pauseMs == 0) {
        plan.chunks.back().bytes += bytes;
        plan.chunks.back().pauseMs = pauseMs;
    } else {
        plan.chunks.push_back({bytes, pauseMs});
    }
    plan.bytes += bytes.size();
}

void LeaveOut(PastePlan& plan, char32_t ch) {
    if (plan.leftOut.find(ch) == std::u32string::npos) {
        plan.leftOut += ch;
    }
}

}  // namespace

PastePacing PastePacing::Clamped() const {
    PastePacing pacing = *this;
    pacing.charDelayMs = std::clamp(charDelayMs, 0, kMaxCharDelayMs);
    pacing.lineDelayMs = std::clamp(lineDelayMs, 0, kMaxLineDelayMs);
    return pacing;
}

// A single line of exactly 256 bytes with nothing left out goes without asking.
bool PastePlan::NeedsConfirmation() const {
    return lines > 1 || bytes > kPasteAskAboveBytes || !leftOut.empty();
}

std::int64_t PastePlan::DurationMs(int rate) const {
    constexpr std::int64_t kBitsPerByte = 10;
    // Ten bits a byte are the start bit, eight data bits and the stop bit. The division rounds up:
    // one byte at 9600 bit/s counts as 2 ms. A rate of zero or less counts the pauses alone.
    const std::int64_t wire =
        rate > 0 ? (static_cast<std::int64_t>(bytes) * kBitsPerByte * 1000 + rate - 1) / rate : 0;
    return pauseMs + wire;
}

PastePlan PlanPaste(std::u16string_view text, const PastePacing& asked) {
    const PastePacing pacing = asked.Clamped();
    PastePlan plan;
    bool lineOpen = false;  // characters since the last line end
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        const bool crLf = ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        if (ch == u'\r' || ch == u'\n' || ch == kLineSeparator || ch == kParagraphSeparator) {
            // The LF of a CR LF pair is stepped over, so the pair sends one line end and counts as
            // one line.
            i += crLf ? 1 : 0;
            Add(plan, LineEndBytes(pacing.lineEnd), pacing.lineDelayMs);
            ++plan.lines;
            lineOpen = false;
            continue;
        }
        // A character outside the 16-bit plane comes as a surrogate pair.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // second half is then skipped.
            LeaveOut(plan, 0x10000 + ((static_cast<char32_t>(ch) - 0xD800) << 10) +
                               (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
            continue;
        }
        if (ch == 0) {
            continue;  // a NUL ends text on the clipboard's other side; typed keys never send it
        }
        const std::uint8_t byte = ByteForChar(ch);
        // NUL was passed over above, so 0 here is free to mean that the character has no byte.
        if (byte == 0) {
            LeaveOut(plan, ch);
            continue;
        }
        Add(plan, std::string(1, static_cast<char>(byte)), pacing.charDelayMs);
        lineOpen = true;
    }
    // "a\nb" counts two lines and "a\n" one. Characters left out don't open a line.
    plan.lines += lineOpen ? 1 : 0;
    // Nothing follows the last bytes: no pause after them.
    if (!plan.chunks.empty()) {
        // Must come before the sum below, or the total would include a wait after the paste is
        // over.
        plan.chunks.back().pauseMs = 0;
    }
    for (const PasteChunk& chunk : plan.chunks) {
        plan.pauseMs += chunk.pauseMs;
    }
    return plan;
}

std::u16string Utf16FromUtf8(std::string_view text) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length. Zero marks bytes that can't begin one:
        // continuation bytes, C0 and C1 (overlong forms only), and F5 upwards (past U+10FFFF).
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                                                         : 0;
        // The shifted mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
        // The length is checked against the end of the text before the loop reads any continuation
        // byte.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            ch = (ch << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are malformed too.
        valid = valid && !(length == 3 && ch < 0x800) && !(length == 4 && ch < 0x10000) &&
                !(ch >= 0xD800 && ch <= 0xDFFF) && ch <= 0x10FFFF;
        if (!valid) {
            out += static_cast<char16_t>(kReplacement);
            // Only one byte is skipped, so a good character after a broken sequence survives: E2
            // 82 41 gives two U+FFFD and then "A".
            ++i;
            continue;
        }
        if (ch >= 0x10000) {
            // The reverse of the pairing in PlanPaste: U+1F600 less 0x10000 is 0xF600, which
            // splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(ch);
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Pads to at least four hex digits, so 0x41 gives "U+0041"; longer values keep all their digits.
std::string CodePointName(char32_t ch) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(ch));
    return name;
}

}  // namespace wexley
