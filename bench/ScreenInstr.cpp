// Feeds one stream through the screen emulation in 255-byte chunks, for instruction counts:
//   screen_instr plain|escape|long BYTES
// callgrind.sh counts only the instructions spent inside ShowReceived.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EditControl.h"
#include "ScreenEmulation.h"
#include "ScreenStreams.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: screen_instr plain|escape|long BYTES\n", stderr);
        return 2;
    }
    // Text that is not a number gives 0: the stream stays empty, the loop below is skipped and the
    // length of an unfed screen is printed.
    const std::size_t bytes = std::strtoul(argv[2], nullptr, 10);
    std::string stream;
    if (std::strcmp(argv[1], "plain") == 0) {
        stream = wexley::bench::PlainText(bytes);
    } else if (std::strcmp(argv[1], "escape") == 0) {
        stream = wexley::bench::EscapeHeavy(bytes);
    } else if (std::strcmp(argv[1], "long") == 0) {
        stream = wexley::bench::LongLines(bytes);
    } else {
        return 2;
    }
    wexley::EditControl edit;
    // The wrap setting is left as the constructor makes it, whereas ScreenBench turns it on.
    wexley::ScreenEmulation emulation(edit);
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());
    for (std::size_t at = 0; at < stream.size(); at += 255) {
        // The type is spelled out because 255 is an int and std::min needs both arguments alike. A
        // 600-byte stream goes in as 255, 255 and 90.
        const std::size_t n = std::min<std::size_t>(255, stream.size() - at);
        emulation.ShowReceived(data + at, static_cast<std::uint32_t>(n));
    }
    std::printf("%d\n", edit.Length());
    return 0;
}
