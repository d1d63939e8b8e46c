// The card link's parsers of what cards send: the frame trailer check, the identification
// reply check and the download's reply scan, fed arbitrary replies over a simulated line.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "AMiniTessel.h"
#include "Download.h"

namespace {

// A line that answers every write with the fuzzer's bytes, on a clock that moves when read.
class ReplyDevice : public wexley::SerialDevice, public wexley::Clock, public wexley::LinkUi {
public:
    std::string reply;
    std::uint32_t now = 0;
    std::deque<std::uint8_t> pending;

    wexley::SerialError Open(const std::string&) override { return wexley::SerialError::None; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    bool GetSettings(wexley::LineSettings& s) override {
        s = wexley::LineSettings{};
        return true;
    }
    bool SetSettings(const wexley::LineSettings&) override { return true; }
    bool SetTimeouts(wexley::Timeouts) override { return true; }
    wexley::IoStatus Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override {
        count = 0;
        while (count < capacity && !pending.empty()) {
            buffer[count++] = pending.front();
            pending.pop_front();
        }
        now += 10;
        return wexley::IoStatus::Ok;
    }
    wexley::IoStatus Write(const std::uint8_t*, std::size_t length, std::size_t& written) override {
        written = length;
        pending.assign(reply.begin(), reply.end());
        return wexley::IoStatus::Ok;
    }
    bool SetBreak(bool) override { return true; }
    bool Drain() override { return true; }
    bool OutputQueueCount(std::size_t& count) override {
        count = 0;
        return true;
    }
    bool DiscardOutput() override { return true; }
    void ClearErrors() override {}
    std::string LastErrorText() const override { return {}; }
    std::uint32_t Ticks() override { return now; }
    std::int64_t WallMs() override { return now; }
    wexley::WallTime LocalTime(std::int64_t) override { return {}; }
    void Sleep(int ms) override { now += static_cast<std::uint32_t>(ms > 0 ? ms : 0); }
    void MilliSleep(int ms) override { Sleep(ms); }
    void MessageBox(const std::string&) override {}
    void Trace(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int n = static_cast<int>(size);
    for (const bool lineEnd : {true, false}) {
        (void)wexley::AMiniTessel::CheckFrame(data, n, 0, lineEnd);
    }
    if (wexley::ScanReply(data, n) != wexley::DownloadResult::NoReply && size < 3) {
        std::abort();  // a reply line needs CR LF and at least one byte
    }
    ReplyDevice line;
    line.reply.assign(reinterpret_cast<const char*>(data), size);
    wexley::AMiniTessel link(line, line, line, nullptr);
    (void)link.CheckForplexos(static_cast<int>(size % 256));
    (void)link.ChangeRate(115200, 0);
    (void)link.ProbeCard(static_cast<int>(size % 256));
    return 0;
}
