// The card link's own cost per byte of a download at 1 Mbit/s, on a UART-like device and a
// virtual clock: no line and no pauses, so the figures are CPU time only. "wire_x" is the ratio
// to what a 1 Mbit/s 8N1 line carries (100,000 bytes/s); the pacing loop must stay at least 20
// times ahead of the wire, i.e. spend at most 0.5 us a byte.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AMiniTessel.h"
#include "RecordingLinkUi.h"
#include "UartDevice.h"
#include "VirtualClock.h"

namespace {

constexpr std::size_t kFileBytes = 1 << 20;
constexpr double kWireBytesPerSecond = 100000.0;

// A 1 MB card file in the temporary folder, removed at exit.
struct CardFile {
    CardFile() {
        path = (std::filesystem::temp_directory_path() /
                ("wexley-link-bench-" + std::to_string(::getpid()) + ".A00"))
                   .string();
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < kFileBytes; ++i) {
            out.put(static_cast<char>(i * 7));
        }
    }
    ~CardFile() { std::filesystem::remove(path); }
    std::string path;
};

void Download(benchmark::State& state, bool terminal) {
    static const CardFile file;
    for (auto _ : state) {
        wexley::test::VirtualClock clock;
        wexley::test::UartDevice device(clock);
        device.recordWire = false;
        device.Open("uart");
        wexley::LineSettings line;
        line.baudRate = 1000000;
        line.outputXonXoff = true;
        device.SetSettings(line);
        wexley::test::RecordingLinkUi ui;
        wexley::AMiniTessel link(device, clock, ui, nullptr);
        link.UseOpenDevice();
        link.SetRepaintTerminal(terminal);
        std::string reply;
        const wexley::DownloadResult result =
            link.DownloadFile(file.path, terminal ? &reply : nullptr);
        if (result != wexley::DownloadResult::NoReply || device.wireCount != kFileBytes + 2) {
            state.SkipWithError("the download did not go through");
            break;
        }
    }
    const double bytes = static_cast<double>(state.iterations()) * kFileBytes;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["wire_x"] =
        benchmark::Counter(bytes / kWireBytesPerSecond, benchmark::Counter::kIsRate);
    state.counters["s_per_byte"] =
        benchmark::Counter(bytes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// From a terminal window: every byte its own write, a repaint and a pump of the progress window.
void BM_DownloadByteByByte(benchmark::State& state) {
    Download(state, true);
}
// Without a terminal and without a delay: one write a chunk.
void BM_DownloadChunks(benchmark::State& state) {
    Download(state, false);
}

BENCHMARK(BM_DownloadByteByByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadChunks)->Unit(benchmark::kMillisecond);

}  // namespace
