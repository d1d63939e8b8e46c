// Throughput of the screen emulation in 255-byte chunks, the size of one poll's read.
// "wire_x" is the ratio to what a 1 Mbit/s 8N1 line can carry: 100,000 bytes/s.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "EditControl.h"
#include "ScreenEmulation.h"
#include "ScreenStreams.h"

namespace {

constexpr std::size_t kStreamBytes = 1 << 20;
// The 1 MiB stream makes 4113 calls a pass: 4112 full chunks and a last one of 16 bytes.
constexpr std::size_t kChunk = 255;
constexpr double kWireBytesPerSecond = 100000.0;

void Feed(benchmark::State& state, const std::string& stream, bool wrap) {
    // Built once, outside the timed loop, so every pass after the first writes onto the screen the
    // previous one left.
    wexley::EditControl edit;
    wexley::ScreenEmulation emulation(edit);
    emulation.SetWrap80(wrap);
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += kChunk) {
            const std::size_t n = std::min(kChunk, stream.size() - at);
            emulation.ShowReceived(data + at, static_cast<std::uint32_t>(n));
        }
        // Using the result keeps the compiler from treating the work as unneeded.
        benchmark::DoNotOptimize(edit.Length());
    }
    const double bytes =
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // kIsRate divides by the measured time: 10 passes are 10,485,760 bytes, or 104.86 wire
    // seconds, so 0.5 s of work shows as about 210.
    state.counters["wire_x"] =
        benchmark::Counter(bytes / kWireBytesPerSecond, benchmark::Counter::kIsRate);
}

void BM_PlainText(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the stream is built only once.
    static const std::string stream = wexley::bench::PlainText(kStreamBytes);
    Feed(state, stream, true);
}
void BM_EscapeHeavy(benchmark::State& state) {
    static const std::string stream = wexley::bench::EscapeHeavy(kStreamBytes);
    Feed(state, stream, true);
}
// Wrapping is on in all three benchmarks, but only these 300-character lines are built to run past
// column 80.
void BM_LongLinesWrap80(benchmark::State& state) {
    static const std::string stream = wexley::bench::LongLines(kStreamBytes);
    Feed(state, stream, true);
}

BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLinesWrap80)->Unit(benchmark::kMillisecond);

}  // namespace
