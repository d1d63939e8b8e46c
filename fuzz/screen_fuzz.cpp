// Random chunking and option changes through the screen emulation, checking the screen
// model after every chunk.
//
// Input layout: a stream of records, each one control byte followed by a chunk. The control
// byte's low 7 bits give the chunk length (1..128, clipped to what is left); its high bit
// asks for an option change taken from the next byte (wrap, truncate, visible rows, operator
// scroll, clear screen).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EditControl.h"
#include "ScreenEmulation.h"

namespace {

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

void CheckScreen(const wexley::EditControl& edit, int lengthBefore, std::size_t chunk) {
    std::string why;
    if (!edit.CheckInvariants(&why)) {
        Fail("model", why);
    }
    const std::string_view text = edit.Text();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool crOk = text[i] != '\r' || (i + 1 < text.size() && text[i + 1] == '\n');
        const bool lfOk = text[i] != '\n' || (i > 0 && text[i - 1] == '\r');
        if (!crOk || !lfOk) {
            Fail("lone CR or LF at", std::to_string(i));
        }
    }
    // One chunk adds at most its bytes, plus two per inserted break and 79 spaces of
    // padding per ESC Y or up to 8 per TAB; bound it generously but finitely.
    const long bound = std::max<long>(lengthBefore, wexley::ScreenEmulation::kTextLimit) +
                       static_cast<long>(chunk) * 82 + 2;
    if (edit.Length() > bound) {
        Fail("text too long:", std::to_string(edit.Length()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wexley::EditControl edit;
    wexley::ScreenEmulation emulation(edit);
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        if ((control & 0x80) != 0 && at < size) {
            const std::uint8_t option = data[at++];
            switch (option % 5) {
                case 0:
                    emulation.SetWrap80(((option >> 3) & 1) != 0);
                    break;
                case 1:
                    emulation.SetTruncate80(((option >> 3) & 1) != 0);
                    break;
                case 2:
                    edit.SetVisibleRows(1 + (option >> 3));
                    break;
                case 3:
                    edit.ScrollTo(option >> 3);
                    break;
                default:
                    emulation.ClearScreen();
                    break;
            }
        }
        const std::size_t chunk = std::min<std::size_t>(1 + (control & 0x7F), size - at);
        const int lengthBefore = edit.Length();
        emulation.ShowReceived(data + at, static_cast<std::uint32_t>(chunk));
        at += chunk;
        CheckScreen(edit, lengthBefore, chunk);
        int start = 0;
        int end = 0;
        edit.GetSel(start, end);
        if (start != emulation.SelStart() || end != emulation.SelEnd()) {
            Fail("saved selection differs", "");
        }
    }
    return 0;
}
