// wexley-screen: feeds a byte file through the screen emulation and prints the screen.
//
//   wexley-screen [--chunk N] [--wrap | --truncate | --no-wrap] [--rows R] < bytes
//
// Prints the selection, the first visible line, the line count, the number of beeps, then
// every line between bars, printable ASCII as itself (backslash doubled), other bytes \xhh.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EditControl.h"
#include "ScreenEmulation.h"

namespace {

// Counts the beeps the emulation asks for instead of sounding them; main prints the total on the
// "bell" line.
class CountingHooks : public wexley::ScreenHooks {
public:
    void Beep() override { ++beeps; }
    long beeps = 0;
};

int Usage() {
    std::fputs(
        "usage: wexley-screen [--chunk N] [--wrap | --truncate | --no-wrap] [--rows R] < bytes\n"
        "  --chunk N    hand the input over in N-byte chunks (default 255)\n"
        "  --wrap       wrap lines at column 80 (default)\n"
        "  --truncate   truncate lines at column 80\n"
        "  --no-wrap    neither wrap nor truncate\n"
        "  --rows R     visible rows of the screen (default 25)\n",
        stderr);
    return 2;
}

bool ParsePositive(const char* text, long& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise look like
    // a bad number.
    errno = 0;
    value = std::strtol(text, &end, 10);
    // Zero has to be refused: a chunk of 0 would keep the feeding loop in main from advancing. The
    // upper limit is 16777216.
    return errno == 0 && end != text && *end == '\0' && value > 0 && value <= 1 << 24;
}

void PrintLine(std::string_view line, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out += '|';
    // The bytes are taken as unsigned so that the shift gives an index from 0 to 15. Byte 0xE9
    // prints as \xe9; a signed char would give a negative index.
    for (unsigned char c : line) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out += "|\n";
}

}  // namespace

int main(int argc, char** argv) {
    long chunk = 255;
    long rows = wexley::EditControl::kDefaultVisibleRows;
    bool wrap = true;
    bool truncate = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option missing its value fails this test and ends in the last else, which prints the
        // usage.
        if (arg == "--chunk" && i + 1 < argc) {
            if (!ParsePositive(argv[++i], chunk)) {
                return Usage();
            }
        } else if (arg == "--rows" && i + 1 < argc) {
            if (!ParsePositive(argv[++i], rows)) {
                return Usage();
            }
        } else if (arg == "--wrap") {
            // The three modes each set both flags, so the last one given wins and wrap and
            // truncate are never both on.
            wrap = true;
            truncate = false;
        } else if (arg == "--truncate") {
            wrap = false;
            truncate = true;
        } else if (arg == "--no-wrap") {
            wrap = false;
            truncate = false;
        } else {
            return Usage();
        }
    }

    // All input is read before any is shown, so the chunk edges depend on --chunk alone and not on
    // how a pipe delivers the bytes.
    std::vector<std::uint8_t> input;
    std::uint8_t buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        input.insert(input.end(), buffer, buffer + n);
    }
    // fread returns 0 at the end of input and on an error alike; only ferror tells them apart.
    if (std::ferror(stdin)) {
        std::perror("wexley-screen: reading stdin");
        return 1;
    }

    wexley::EditControl screen;
    screen.SetVisibleRows(static_cast<int>(rows));
    CountingHooks hooks;
    wexley::ScreenEmulation emulation(screen, &hooks);
    emulation.SetWrap80(wrap);
    emulation.SetTruncate80(truncate);
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(chunk)) {
        // The last chunk takes what is left: 600 bytes in chunks of 255 go in as 255, 255 and 90.
        // An edge can fall inside an escape sequence, so the result may be compared between chunk
        // sizes.
        const std::size_t size = std::min(input.size() - at, static_cast<std::size_t>(chunk));
        emulation.ShowReceived(input.data() + at, static_cast<std::uint32_t>(size));
    }

    int start = 0;
    int end = 0;
    screen.GetSel(start, end);
    std::string out;
    out += "sel " + std::to_string(start) + " " + std::to_string(end) + "\n";
    out += "first " + std::to_string(screen.GetFirstVisibleLine()) + "\n";
    out += "count " + std::to_string(screen.GetLineCount()) + "\n";
    out += "bell " + std::to_string(hooks.beeps) + "\n";
    for (int line = 0; line < screen.GetLineCount(); ++line) {
        PrintLine(screen.Line(line), out);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Buffered output may fail only when it is flushed, for example on a full disk, so the exit
    // status comes from the flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
