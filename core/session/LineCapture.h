// Capture: every byte the line delivers, exactly as it came, to a file (or a caller's sink),
// whoever read it: the window's turns, the link's own exchanges, a search, a download.
#pragma once

#include <functional>
#include <string>

#include "CaptureSink.h"
#include "LineRecord.h"

namespace wexley {

class LineCapture final : public LineSubscriber {
public:
    // Told once per failed write: capturing has stopped and the file is closed with what it
    // holds; `reason` is the system's own text.
    using Failed = std::function<void(const std::string& reason)>;
    LineCapture(LineRecord& record, Failed failed)
        : m_record(record), m_failed(std::move(failed)) {}
    ~LineCapture() override { Stop(); }
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    // Records into `sink` (not owned; it must outlive the capture) from now on.
    void Start(CaptureSink& sink);
    // Puts what the sink holds back into the file and closes it.
    void Stop();
    bool Capturing() const { return m_sink != nullptr; }
    // Bytes the sink holds back; Flush puts them into the file.
    std::size_t Pending() const { return m_sink != nullptr ? m_sink->Pending() : 0; }
    void Flush();

    void Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
               const std::string& exchange, const LineTime& time) override;
    void Event(LineEvent, const std::string&, const LineTime&) override {}

private:
    // Keep recording the rest of the line elsewhere; report once and stop.
    void Fail();
    void Close();

    LineRecord& m_record;
    Failed m_failed;
    CaptureSink* m_sink = nullptr;
};

}  // namespace wexley
