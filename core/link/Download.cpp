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

DownloadResult AMiniTessel::DownloadFile(const std::string& path, std::string* received) {
    if (!m_bOpen) {
        return DownloadResult::PortClosed;
    }
    if (m_nMode != LinkMode::Idle && m_nMode != LinkMode::Downloading) {
        return DownloadResult::LinkBusy;
    }
    if (path.empty()) {
        return DownloadResult::FileNotOpened;
    }
    RWFile file;
    if (!file.OpenRead(path)) {
        return DownloadResult::FileNotOpened;
    }
    std::int64_t size = 0;
    if (file.SeekEnd()) {
        size = file.Tell();
    }
    file.Seek(0);
    std::int64_t sent = 0;

    // Both buffers before the first byte: a card must not take a file whose reply we could
    // not read.
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kDownload.chunk]);
    std::unique_ptr<std::uint8_t[]> reply(new (std::nothrow) std::uint8_t[kReplyCapacity]);
    if (!chunk || !reply) {
        return DownloadResult::OutOfMemory;
    }
    NormalTimeoutsAtEnd normalTimeouts(*this);
    auto failed = [&] {
        m_device.ClearErrors();
        if (m_bGone || m_device.Gone()) {
            m_bGone = true;
            return DownloadResult::DeviceGone;
        }
        return DownloadResult::WriteFailed;
    };

    // A pause of the download, ended early by a device that vanishes meanwhile: nothing
    // would come of waiting on.
    const auto pauseWhilePresent = [this](int ms, void (Clock::*sleep)(int)) {
        for (int left = ms; left > 0; left -= kDownload.goneCheckMs) {
            (m_clock.*sleep)(std::min(left, kDownload.goneCheckMs));
            if (m_device.Gone()) {
                m_bGone = true;
                return false;
            }
        }
        return true;
    };

    int written = 0;
    if (!Write(reinterpret_cast<const std::uint8_t*>("xn"), 2, &written) || written < 2) {
        return m_bGone ? DownloadResult::DeviceGone : DownloadResult::WriteFailed;
    }
    m_ui.WaitCursor(true);
    if (WaitUntilSent() != OutputWait::Sent) {
        m_ui.WaitCursor(false);
        return failed();  // the card holds the line: it would not take the file either
    }
    const bool present = pauseWhilePresent(kDownload.settleMs, &Clock::Sleep);
    m_ui.WaitCursor(false);
    if (!present) {
        return DownloadResult::DeviceGone;
    }

    std::unique_ptr<ProgressWindow> progress = m_ui.CreateProgress(kDownloadingToTheCard, true);
    const bool byteByByte = m_nCharDelay > 0 || m_bRepaintTerminal;
    if (byteByByte && !m_device.SetTimeouts(Timeouts::Sending)) {
        return DownloadResult::WriteFailed;
    }
    auto fileChanged = [&](DownloadResult result) {
        m_ui.Trace("Card file changed or failed while it was sent: " + file.Path() + "\n");
        return result;
    };
    auto pumpCancelled = [&] {
        if (!progress) {
            return false;
        }
        progress->Pump();
        return progress->Cancelled();
    };
    // Sent, or the reason the download ends here.
    auto waitUntilSent = [&]() -> std::optional<DownloadResult> {
        switch (WaitUntilSent(progress.get())) {
            case OutputWait::Sent:
                return std::nullopt;
            case OutputWait::Cancelled:
                return DownloadResult::Cancelled;
            case OutputWait::Stuck:
            case OutputWait::Gone:
                return failed();
        }
        return failed();
    };

    while (sent < size) {
        const int length = static_cast<int>(std::min<std::int64_t>(size - sent, kDownload.chunk));
        if (!file.Read(chunk.get(), static_cast<std::size_t>(length))) {
            // Send nothing that was not read: the card would take a file that never existed.
            return fileChanged(file.AtEnd() ? DownloadResult::FileChanged
                                            : DownloadResult::FileUnreadable);
        }
        sent += length;

        // Only one chunk may wait in the port.
        if (const auto end = waitUntilSent()) {
            return *end;
        }

        if (byteByByte) {
            for (int i = 0; i < length; ++i) {
                int one = 0;
                if (!Write(chunk.get() + i, 1, &one) || one != 1) {
                    return failed();
                }
                if (m_nCharDelay > 0) {
                    m_clock.Sleep(m_nCharDelay);
                }
                if (m_bRepaintTerminal) {
                    m_ui.RepaintTerminal();
                }
                if (pumpCancelled()) {
                    return DownloadResult::Cancelled;
                }
            }
        } else {
            int done = 0;
            if (!Write(chunk.get(), length, &done) || done < length) {
                return failed();
            }
        }
        if (progress) {
            progress->SetPosition(static_cast<double>(sent) / static_cast<double>(size) * 100.0);
            if (pumpCancelled()) {
                return DownloadResult::Cancelled;
            }
        }
    }
    // A file that grew meanwhile was sent only in part.
    if (file.Read(chunk.get(), 1)) {
        return fileChanged(DownloadResult::FileChanged);
    }
    // The reply comes once the last chunk is out; the window stays up (and Cancel works) until
    // then.
    if (const auto end = waitUntilSent()) {
        return *end;
    }
    chunk.reset();
    file.Close();
    progress.reset();

    normalTimeouts.Restore();
    DownloadResult result = DownloadResult::NoReply;
    const std::uint32_t deadline = m_clock.Ticks() + kDownload.replyWaitMs;
    while (TickDiff(m_clock.Ticks(), deadline) < 0) {
        const bool present = pauseWhilePresent(kDownload.replyReadGapMs, &Clock::MilliSleep);
        int n = 0;
        Read(reply.get(), kReplyCapacity, n);
        if (n == 0) {
            if (!present || m_bGone) {
                break;  // no reply can come now
            }
            continue;
        }
        if (received != nullptr) {
            for (int i = 0; i < n; ++i) {
                if (reply[i] != 0) {
                    *received += static_cast<char>(reply[i]);
                }
            }
        }
        if (m_bRepaintTerminal) {
            m_ui.RepaintTerminal();
        }
        result = ScanReply(reply.get(), n);
        if (result != DownloadResult::NoReply) {
            break;
        }
    }
    if (result == DownloadResult::NoReply && m_bGone) {
        return DownloadResult::DeviceGone;
    }
    return result;
}

}  // namespace wexley
