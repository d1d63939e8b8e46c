/*
 * Starts and stops the capture, the session log and the monitor of one line, and keeps their files
 * up to date. While a file is being written, this part subscribes to the record as well: each
 * entry leads to Arm, which starts a single timer if a recorder holds bytes back, and the timer
 * leads to Flush. Follow must come after a recorder starts or stops, so that the subscription
 * matches what runs.
 */
#include "SessionRecords.h"

#include "StoredSettings.h"

namespace wexley {

namespace {

constexpr const char* kCaptureSection = "Capture";

}  // namespace

SessionRecords::SessionRecords(LineRecord& record, Clock& clock, TerminalUi& ui, Settings& settings,
                               Say say)
    : m_record(record),
      m_clock(clock),
      m_ui(ui),
      m_settings(settings),
      m_say(std::move(say)),
      m_capture(record, [this](const std::string& reason) { m_ui.CaptureFailed(reason); }),
      m_log(record, clock,
            [this] { m_ui.MessageBox("The session log stopped: " + m_log.ErrorText()); }) {}

SessionRecords::~SessionRecords() {
    StopAll();
}

void SessionRecords::Follow() {
    // Leaving and joining again puts this part behind a recorder that has just subscribed, so Arm
    // sees what that one held back from the same entry.
    m_record.Unsubscribe(*this);
    if (m_capture.Capturing() || m_log.Active()) {
        m_record.Subscribe(*this);
    }
}

void SessionRecords::Arm() {
    // A running timer is not started again, or steady traffic would keep putting the flush off:
    // entries at 0 and 60 ms are both flushed at 100 ms.
    if (!m_armed && (m_capture.Pending() > 0 || m_log.Pending() > 0)) {
        m_armed = true;
        m_ui.StartFlushTimer(kFlushMs);
    }
    LetGoWhenIdle();
}

void SessionRecords::LetGoWhenIdle() {
    if (!m_capture.Capturing() && !m_log.Active()) {
        m_record.Unsubscribe(*this);  // stopped, or failed: nothing left to flush
    }
}

void SessionRecords::Flush() {
    // Cleared first, so the next entry can start the timer again.
    m_armed = false;
    m_capture.Flush();
    m_log.Flush();
    LetGoWhenIdle();
}

void SessionRecords::StartCapture(CaptureSink& sink) {
    m_capture.Start(sink);
    Follow();
}

void SessionRecords::StopCapture() {
    m_capture.Stop();
    Follow();
}

void SessionRecords::OnCaptureToFile() {
    if (m_capture.Capturing()) {
        if (m_ui.AskYesNo("Stop capturing?")) {
            StopCapture();
            m_say("Capture complete.");
        }
        return;
    }
    const std::string path = m_ui.AskCaptureFile(m_settings.GetString(kCaptureSection, "Path", ""));
    if (path.empty()) {
        return;
    }
    // The question names the file that will be emptied, which for a link is not the one chosen.
    const std::string target = CaptureFile::Target(path);
    if (CaptureFile::IsExistingFile(target)) {
        const std::string link = target != path ? path + " is a link to " + target + ".\n" : "";
        if (!m_ui.AskYesNo(link + target + " already exists.\nDo you want to replace it?")) {
            return;
        }
    }
    if (!m_captureFile.Open(target)) {
        m_ui.MessageBox("Unable to open capture file!\n" + target + ": " +
                        m_captureFile.ErrorText());
        return;
    }
    // Keeps the path as chosen, not the link's target, and only once the file has opened.
    m_settings.SetString(kCaptureSection, "Path", path);
    m_captureTarget = target;
    StartCapture(m_captureFile);
    m_say("Capturing to " + target);
}

void SessionRecords::OnSessionLog(const std::string& port, const std::string& opening) {
    if (m_log.Active()) {
        const std::string path = m_log.Path();
        // The note must come before Stop, since a closed log takes no lines.
        m_log.Note("Session log closed.");
        m_log.Stop();
        Follow();
        m_say("Session log closed: " + path + ".");
        return;
    }
    SessionLogSettings log = ReadSessionLogSettings(m_settings);
    if (!m_ui.AskSessionLog(log)) {
        return;
    }
    // Stored before the start, so the answers are kept even if the file cannot be opened.
    WriteSessionLogSettings(m_settings, log);
    if (!m_log.Start(log, port)) {
        m_ui.MessageBox("Unable to open the session log!\n" + m_log.ErrorText());
        return;
    }
    m_log.Note(opening);
    Follow();
    m_say("Logging to " + m_log.Path() + ".");
    // The opening note did not come through the record, so no entry has started the timer for it.
    Arm();
}

LineMonitor& SessionRecords::StartMonitor() {
    if (!m_monitor) {
        m_monitor = std::make_unique<LineMonitor>(m_clock);
        // No Follow here: the monitor has no file for the timer to flush.
        m_record.Subscribe(*m_monitor);
    }
    return *m_monitor;
}

void SessionRecords::StopMonitor() {
    if (m_monitor) {
        // Unsubscribed before it is destroyed, so the record does not call a monitor that is gone.
        m_record.Unsubscribe(*m_monitor);
        m_monitor.reset();
    }
}

void SessionRecords::StopAll() {
    StopMonitor();
    m_capture.Stop();
    m_log.Stop();
    m_record.Unsubscribe(*this);
}

}  // namespace wexley
