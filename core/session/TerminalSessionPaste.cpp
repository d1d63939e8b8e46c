// Paste: the clipboard's text to the card as typed keys go, paced as the operator chose.
#include <algorithm>

#include "PastePlan.h"
#include "StoredSettings.h"
#include "TerminalSession.h"

namespace wexley {

namespace {

// How often a running paste reads the line, moves its bar and looks at Cancel.
constexpr int kPasteSliceMs = 20;

std::string Seconds(std::int64_t ms) {
    if (ms < 1000) {
        return std::to_string(ms) + " ms";
    }
    const std::int64_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string TerminalSession::PasteQuestion(const PastePlan& plan) {
    std::string question;
    if (plan.bytes > 0) {
        question = "Paste " + Count(static_cast<std::size_t>(plan.lines), "line", "lines") + " (" +
                   Count(plan.bytes, "byte", "bytes") + ") to the card?";
        const std::int64_t ms = plan.DurationMs(m_nBaudRate);
        if (ms >= 100) {
            question += " At this pacing it takes about " + Seconds(ms) + ".";
        }
    }
    if (!plan.leftOut.empty()) {
        std::string names;
        for (const char32_t ch : plan.leftOut) {
            names += (names.empty() ? "" : ", ") + CodePointName(ch);
        }
        question += std::string(question.empty() ? "" : "\n\n") +
                    "The cards use Windows-1252, which has no " +
                    (plan.leftOut.size() == 1 ? "character " : "characters ") + names +
                    (plan.bytes > 0 ? "; left out." : ": nothing can be pasted.");
    }
    return question;
}

void TerminalSession::OnSendBreak() {
    if (!CanSendBreak()) {
        return;
    }
    if (m_pLink->Break()) {
        ShowMessage(AMiniTessel::BreakText(), Topic::Other, std::nullopt);  // the link recorded it
    } else if (m_pLink->DeviceGone() || m_device.Gone()) {
        ReportDeviceGone();
    } else {
        ShowMessage("The break could not be sent: " + m_device.LastErrorText() + ".");
    }
}

bool TerminalSession::CanPaste() const {
    return !OperationGate::Active() && m_nTermMode != TermMode::Searching &&
           m_nTermMode != TermMode::Downloading;
}

void TerminalSession::Paste(const std::u16string& text) {
    if (!CanPaste() || !m_pLink) {
        return;  // never during an operation: its input is held, and so is this
    }
    if (!m_port.Bound()) {
        ShowMessage(m_port.Wanted() ? WantedText() : kNoPort, Topic::Port);
        return;
    }
    const PastePlan plan = PlanPaste(text, ReadPastePacing(m_settings));
    if (plan.bytes == 0) {
        if (!plan.leftOut.empty()) {
            m_ui.MessageBox(PasteQuestion(plan));
        }
        return;
    }
    if (plan.NeedsConfirmation() && !m_ui.AskYesNo(PasteQuestion(plan))) {
        return;
    }
    if (plan.chunks.size() == 1 && plan.bytes <= kPasteAskAboveBytes) {
        for (const char byte : plan.chunks.front().bytes) {
            TypedCharacter(static_cast<std::uint8_t>(byte));  // as if typed, at once
        }
        return;
    }
    RunPaste(plan);
}

// Sleeps `ms` a slice at a time, reading the line and moving the queue meanwhile; false when
// Cancel was pressed or the device went.
bool TerminalSession::PastePause(int ms, ProgressWindow* progress) {
    for (int left = ms; left >= 0; left -= kPasteSliceMs) {
        FlushQueue();
        ReadTurn();
        if (!m_port.Bound()) {
            return false;  // gone: ReadTurn has said so
        }
        if (progress != nullptr) {
            progress->Pump();
            if (progress->Cancelled()) {
                return false;
            }
        }
        if (left == 0) {
            break;
        }
        m_clock.Sleep(std::min(left, kPasteSliceMs));
    }
    return true;
}

std::string TerminalSession::PasteWait(std::size_t most, bool device, ProgressWindow* progress) {
    const auto waiting = [&] { return m_queue.Size() + (device ? m_pLink->Unsent() : 0); };
    std::size_t lowest = waiting();
    std::uint32_t stalledSince = m_clock.Ticks();
    for (std::size_t now = lowest; now > most; now = waiting()) {
        if (now < lowest) {
            lowest = now;
            stalledSince = m_clock.Ticks();
        } else if (TickDiff(m_clock.Ticks(), stalledSince) >= AMiniTessel::kWriteBoundMs) {
            return "the card held the line (XOFF) for " +
                   std::to_string(AMiniTessel::kWriteBoundMs / 1000) + " s";
        }
        if (!PastePause(kPasteSliceMs, progress)) {
            return m_port.Bound() ? "cancelled" : "the serial device has gone away";
        }
    }
    return {};
}

void TerminalSession::RunPaste(const PastePlan& plan) {
    std::size_t sent = 0;
    std::string end;
    {
        const OperationHold gate;
        m_ui.BeginOperation();
        // The paste reads the line itself: nobody waits on it meanwhile.
        StopPoll();
        std::unique_ptr<ProgressWindow> progress = m_ui.CreateProgress("Pasting to the card", true);
        m_record.Event(LineEvent::OperationBegun,
                       "Paste of " + Count(static_cast<std::size_t>(plan.lines), "line", "lines") +
                           " (" + Count(plan.bytes, "byte", "bytes") + ") begun.");
        // Keys that waited before the paste go first; what the device takes after them is
        // the paste's.
        const std::uint64_t takenBefore = m_queue.Taken() + m_queue.Size();
        for (const PasteChunk& chunk : plan.chunks) {
            for (std::size_t i = 0; i < chunk.bytes.size() && end.empty();) {
                // Typed keys wait for a card that holds the line; so does the paste, without
                // refusal, but not for ever.
                if (m_queue.Size() + 1 > SendQueue::kLimit) {
                    end = PasteWait(SendQueue::kLimit - 1, false, progress.get());
                    continue;
                }
                TypedCharacter(static_cast<std::uint8_t>(chunk.bytes[i]));
                ++sent;
                ++i;
            }
            if (progress) {
                progress->SetPosition(static_cast<double>(sent) * 100.0 /
                                      static_cast<double>(plan.bytes));
            }
            if (end.empty() && !PastePause(chunk.pauseMs, progress.get())) {
                end = m_port.Bound() ? "cancelled" : "the serial device has gone away";
            }
            if (!end.empty()) {
                break;
            }
        }
        // Pasted means on the line: what waits in the window or the device goes first.
        if (end.empty()) {
            end = PasteWait(0, true, progress.get());
        }
        progress.reset();
        sent = PasteEnded(sent, takenBefore, !end.empty());
        m_ui.EndOperation();
    }
    Listen(Turn::Silent);
    if (end.empty()) {
        ShowMessage("Pasted " + Count(static_cast<std::size_t>(plan.lines), "line", "lines") +
                        " (" + Count(plan.bytes, "byte", "bytes") + ").",
                    Topic::Other, LineEvent::OperationEnded);
    } else {
        ShowMessage("Paste stopped: " + end + "; " + std::to_string(sent) + " of " +
                        Count(plan.bytes, "byte", "bytes") + " were sent.",
                    Topic::Other, LineEvent::OperationEnded);
    }
}

std::size_t TerminalSession::PasteEnded(std::size_t handed, std::uint64_t takenBefore,
                                        bool stopped) {
    // What the device took is not what crossed: the newest of it may still wait in the
    // device, held by the card.
    const std::uint64_t taken = m_queue.Taken();
    const std::size_t took =
        std::min(handed, taken > takenBefore ? static_cast<std::size_t>(taken - takenBefore) : 0);
    const std::size_t unsent = m_pLink->Unsent();
    if (stopped) {
        // A stopped paste ends here: what of it still waits would go out mid-line once the
        // card resumes.
        const std::size_t dropped = m_queue.DropNewest(handed - took);
        if (dropped > 0) {
            m_record.Event(LineEvent::Discarded, std::to_string(dropped) +
                                                     " bytes of the paste that waited were "
                                                     "dropped.");
        }
        m_pLink->DiscardUnsent();
    }
    return took - std::min(took, unsent);
}

}  // namespace wexley
