#include "Download.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "AMiniTessel.h"
#include "LinkHelpers.h"
#include "RWFile.h"

namespace wexley {

namespace {

// How the file goes out: in chunks of this size, after "xn" and a pause for the card to get
// ready; then the reply is looked for, a read every gap, until the wait is over.
struct DownloadTimes {
    int chunk = 256;
    int settleMs = 2000;
    int replyWaitMs = 2000;
    int replyReadGapMs = 500;
    std::size_t maxReplyLine = 63;  // the longest reply line looked at
    int goneCheckMs = 100;          // how often the pauses look whether the device is still there
};
constexpr DownloadTimes kDownload;

// The sending may change the line's time-outs; every way out of a download leaves the normal
// ones, which the reply wait, and everything after the download, reads with.
class NormalTimeoutsAtEnd {
public:
    explicit NormalTimeoutsAtEnd(AMiniTessel& link) : m_link(link) {}
    ~NormalTimeoutsAtEnd() { Restore(); }
    NormalTimeoutsAtEnd(const NormalTimeoutsAtEnd&) = delete;
    NormalTimeoutsAtEnd& operator=(const NormalTimeoutsAtEnd&) = delete;

    // Now, once: the sending is over.
    void Restore() {
        if (!m_restored) {
            m_restored = true;
            m_link.SetNormalTimeouts();
        }
    }

private:
    AMiniTessel& m_link;
    bool m_restored = false;
};

}  // namespace

DownloadResult ScanReply(const std::uint8_t* bytes, int count) {
    const std::string_view all = AsView(bytes, count);
    for (std::size_t i = 0; i + 2 < all.size(); ++i) {
        if (all[i] != '\r' || all[i + 1] != '\n') {
            continue;
        }
        std::size_t end = all.find("\r\n", i + 2);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view line =
            all.substr(i + 2, std::min(end - (i + 2), kDownload.maxReplyLine));
        if (line == "done") {
            return DownloadResult::Done;
        }
        if (line == "error") {
            return DownloadResult::CardError;
        }
        if (line == "memory locked") {
            return DownloadResult::MemoryLocked;
        }
        if (line.find("BAD") != std::string_view::npos) {
            return DownloadResult::CardError;
        }
        if (line.find("OK") != std::string_view::npos) {
            return DownloadResult::Done;
        }
    }
    return DownloadResult::NoReply;
}

// One download, phase by phase: the checks and the buffers, "xn" and the settle pause, the
// paced sending, the wait for the reply. Each phase gives the result that ends the download, or
// nothing when the next one follows.
class DownloadRun {
public:
    explicit DownloadRun(AMiniTessel& link)
        : m_link(link), m_device(link.Device()), m_clock(link.GetClock()), m_ui(link.Ui()) {}

    DownloadResult Run(const std::string& path, std::string* received) {
        if (const auto end = Open(path)) {
            return *end;
        }
        NormalTimeoutsAtEnd normalTimeouts(m_link);
        if (const auto end = Announce()) {
            return *end;
        }
        if (const auto end = Send()) {
            return *end;
        }
        normalTimeouts.Restore();
        return AwaitReply(received);
    }

private:
    std::optional<DownloadResult> Open(const std::string& path);
    std::optional<DownloadResult> Announce();
    // The progress window is up for this phase alone: it goes before the time-outs return.
    std::optional<DownloadResult> Send() {
        m_progress = m_ui.CreateProgress(kDownloadingToTheCard, true);
        const std::optional<DownloadResult> end = SendFile();
        m_progress.reset();
        return end;
    }
    std::optional<DownloadResult> SendFile();
    std::optional<DownloadResult> SendChunk(int length);
    std::optional<DownloadResult> WriteByteByByte(int length);
    DownloadResult AwaitReply(std::string* received);

    // A write or a wait for the queue failed: the device went, or the line would not take it.
    DownloadResult Failed() {
        m_device.ClearErrors();
        if (m_link.m_bGone || m_device.Gone()) {
            m_link.m_bGone = true;
            return DownloadResult::DeviceGone;
        }
        return DownloadResult::WriteFailed;
    }
    // A pause of the download, ended early by a device that vanishes meanwhile: nothing would
    // come of waiting on.
    bool PauseWhilePresent(int ms, void (Clock::*sleep)(int)) {
        for (int left = ms; left > 0; left -= kDownload.goneCheckMs) {
            (m_clock.*sleep)(std::min(left, kDownload.goneCheckMs));
            if (m_device.Gone()) {
                m_link.m_bGone = true;
                return false;
            }
        }
        return true;
    }
    DownloadResult FileChanged(DownloadResult result) {
        m_ui.Trace("Card file changed or failed while it was sent: " + m_file.Path() + "\n");
        return result;
    }
    bool PumpCancelled() {
        if (!m_progress) {
            return false;
        }
        m_progress->Pump();
        return m_progress->Cancelled();
    }
    // Sent, or the reason the download ends here.
    std::optional<DownloadResult> WaitUntilSent() {
        switch (m_link.WaitUntilSent(m_progress.get())) {
            case OutputWait::Sent:
                return std::nullopt;
            case OutputWait::Cancelled:
                return DownloadResult::Cancelled;
            case OutputWait::Stuck:
            case OutputWait::Gone:
                return Failed();
        }
        return Failed();
    }

    AMiniTessel& m_link;
    SerialDevice& m_device;
    Clock& m_clock;
    LinkUi& m_ui;
    RWFile m_file;
    std::int64_t m_size = 0;
    std::int64_t m_sent = 0;
    bool m_byteByByte = false;
    std::unique_ptr<std::uint8_t[]> m_chunk;
    std::unique_ptr<std::uint8_t[]> m_reply;
    std::unique_ptr<ProgressWindow> m_progress;
};

std::optional<DownloadResult> DownloadRun::Open(const std::string& path) {
    if (!m_link.IsOpen()) {
        return DownloadResult::PortClosed;
    }
    if (m_link.Mode() != LinkMode::Idle && m_link.Mode() != LinkMode::Downloading) {
        return DownloadResult::LinkBusy;
    }
    if (path.empty() || !m_file.OpenRead(path)) {
        return DownloadResult::FileNotOpened;
    }
    if (m_file.SeekEnd()) {
        m_size = m_file.Tell();
    }
    m_file.Seek(0);

    // Both buffers before the first byte: a card must not take a file whose reply we could
    // not read.
    m_chunk.reset(new (std::nothrow) std::uint8_t[kDownload.chunk]);
    m_reply.reset(new (std::nothrow) std::uint8_t[kReplyCapacity]);
    if (!m_chunk || !m_reply) {
        return DownloadResult::OutOfMemory;
    }
    return std::nullopt;
}

std::optional<DownloadResult> DownloadRun::Announce() {
    int written = 0;
    if (!m_link.Write(reinterpret_cast<const std::uint8_t*>("xn"), 2, &written) || written < 2) {
        return m_link.m_bGone ? DownloadResult::DeviceGone : DownloadResult::WriteFailed;
    }
    m_ui.WaitCursor(true);
    if (m_link.WaitUntilSent() != OutputWait::Sent) {
        m_ui.WaitCursor(false);
        return Failed();  // the card holds the line: it would not take the file either
    }
    const bool present = PauseWhilePresent(kDownload.settleMs, &Clock::Sleep);
    m_ui.WaitCursor(false);
    if (!present) {
        return DownloadResult::DeviceGone;
    }
    return std::nullopt;
}

std::optional<DownloadResult> DownloadRun::SendFile() {
    m_byteByByte = m_link.m_nCharDelay > 0 || m_link.m_bRepaintTerminal;
    if (m_byteByByte && !m_device.SetTimeouts(Timeouts::Sending)) {
        return DownloadResult::WriteFailed;
    }
    while (m_sent < m_size) {
        const int length =
            static_cast<int>(std::min<std::int64_t>(m_size - m_sent, kDownload.chunk));
        if (const auto end = SendChunk(length)) {
            return end;
        }
    }
    // A file that grew meanwhile was sent only in part.
    if (m_file.Read(m_chunk.get(), 1)) {
        return FileChanged(DownloadResult::FileChanged);
    }
    // The reply comes once the last chunk is out; the window stays up (and Cancel works) until
    // then.
    if (const auto end = WaitUntilSent()) {
        return end;
    }
    m_chunk.reset();
    m_file.Close();
    return std::nullopt;
}

std::optional<DownloadResult> DownloadRun::SendChunk(int length) {
    if (!m_file.Read(m_chunk.get(), static_cast<std::size_t>(length))) {
        // Send nothing that was not read: the card would take a file that never existed.
        return FileChanged(m_file.AtEnd() ? DownloadResult::FileChanged
                                          : DownloadResult::FileUnreadable);
    }
    m_sent += length;

    // Only one chunk may wait in the port.
    if (const auto end = WaitUntilSent()) {
        return end;
    }

    if (m_byteByByte) {
        if (const auto end = WriteByteByByte(length)) {
            return end;
        }
    } else {
        int done = 0;
        if (!m_link.Write(m_chunk.get(), length, &done) || done < length) {
            return Failed();
        }
    }
    if (m_progress) {
        m_progress->SetPosition(static_cast<double>(m_sent) / static_cast<double>(m_size) * 100.0);
        if (PumpCancelled()) {
            return DownloadResult::Cancelled;
        }
    }
    return std::nullopt;
}

std::optional<DownloadResult> DownloadRun::WriteByteByByte(int length) {
    for (int i = 0; i < length; ++i) {
        int one = 0;
        if (!m_link.Write(m_chunk.get() + i, 1, &one) || one != 1) {
            return Failed();
        }
        if (m_link.m_nCharDelay > 0) {
            m_clock.Sleep(m_link.m_nCharDelay);
        }
        if (m_link.m_bRepaintTerminal) {
            m_ui.RepaintTerminal();
        }
        if (PumpCancelled()) {
            return DownloadResult::Cancelled;
        }
    }
    return std::nullopt;
}

DownloadResult DownloadRun::AwaitReply(std::string* received) {
    DownloadResult result = DownloadResult::NoReply;
    const std::uint32_t deadline = m_clock.Ticks() + kDownload.replyWaitMs;
    while (TickDiff(m_clock.Ticks(), deadline) < 0) {
        const bool present = PauseWhilePresent(kDownload.replyReadGapMs, &Clock::MilliSleep);
        int n = 0;
        m_link.Read(m_reply.get(), kReplyCapacity, n);
        if (n == 0) {
            if (!present || m_link.m_bGone) {
                break;  // no reply can come now
            }
            continue;
        }
        if (received != nullptr) {
            for (int i = 0; i < n; ++i) {
                if (m_reply[i] != 0) {
                    *received += static_cast<char>(m_reply[i]);
                }
            }
        }
        if (m_link.m_bRepaintTerminal) {
            m_ui.RepaintTerminal();
        }
        result = ScanReply(m_reply.get(), n);
        if (result != DownloadResult::NoReply) {
            break;
        }
    }
    if (result == DownloadResult::NoReply && m_link.m_bGone) {
        return DownloadResult::DeviceGone;
    }
    return result;
}

DownloadResult AMiniTessel::DownloadFile(const std::string& path, std::string* received) {
    const Exchange exchange(*this, "download of " + path);
    return DownloadRun(*this).Run(path, received);
}

}  // namespace wexley
