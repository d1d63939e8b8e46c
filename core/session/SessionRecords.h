// A window's records of its line: the capture, the session log and the line monitor. Each
// subscribes to the line's record while it runs and hears only from it; this part starts and
// stops them (asking the operator where), and flushes what the files hold back on one timer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CaptureFile.h"
#include "LineCapture.h"
#include "LineMonitor.h"
#include "LineRecord.h"
#include "SessionLog.h"
#include "Settings.h"
#include "TerminalUi.h"

namespace wexley {

class SessionRecords final : private LineSubscriber {
public:
    // Recorded bytes reach their files at most this long after they crossed the line.
    static constexpr int kFlushMs = 100;
    // The window's status bar.
    using Say = std::function<void(const std::string& text)>;

    SessionRecords(LineRecord& record, Clock& clock, TerminalUi& ui, Settings& settings, Say say);
    ~SessionRecords() override;
    SessionRecords(const SessionRecords&) = delete;
    SessionRecords& operator=(const SessionRecords&) = delete;

    // File > Capture to File: asks where (and before replacing a file), or whether to stop.
    void OnCaptureToFile();
    // Captures into a sink of the caller's, without the questions.
    void StartCapture(CaptureSink& sink);
    void StopCapture();
    bool Capturing() const { return m_capture.Capturing(); }
    // The file a capture started from the menu writes.
    const std::string& CaptureTarget() const { return m_captureTarget; }

    // File > Session Log...: starts a log (asking where) for `port` ("COM3", "none"), whose
    // first line is `opening`, or stops the one that runs.
    void OnSessionLog(const std::string& port, const std::string& opening);
    bool LogActive() const { return m_log.Active(); }

    // View > Line Monitor: while one is open, the line is recorded in frames.
    LineMonitor& StartMonitor();
    void StopMonitor();
    LineMonitor* Monitor() { return m_monitor.get(); }

    // The flush timer ran out.
    void Flush();
    // The window goes: every record is closed with what it holds.
    void StopAll();

private:
    // After every entry, once the recorders have had it: the flush timer runs while a file
    // holds something back.
    void Bytes(LineDirection, const std::uint8_t*, std::size_t, const std::string&,
               const LineTime&) override {
        Arm();
    }
    void Event(LineEvent, const std::string&, const LineTime&) override { Arm(); }
    void Arm();
    void LetGoWhenIdle();
    // Listens last while a file is written, and not at all otherwise.
    void Follow();

    LineRecord& m_record;
    Clock& m_clock;
    TerminalUi& m_ui;
    Settings& m_settings;
    Say m_say;
    CaptureFile m_captureFile;
    LineCapture m_capture;
    std::string m_captureTarget;
    SessionLog m_log;
    std::unique_ptr<LineMonitor> m_monitor;
    bool m_armed = false;
};

}  // namespace wexley
