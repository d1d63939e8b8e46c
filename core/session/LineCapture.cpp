/*
 * Copies received bytes from the line's record into a sink between Start and Stop. A non-null
 * m_sink marks capturing as on. A failed write or flush goes through Fail, which ends the capture
 * before telling the owner.
 */
#include "LineCapture.h"

namespace wexley {

void LineCapture::Start(CaptureSink& sink) {
    Stop();
    m_sink = &sink;
    m_record.Subscribe(*this);
}

void LineCapture::Stop() {
    if (m_sink == nullptr) {
        return;
    }
    if (!m_sink->Flush()) {
        Fail();
        return;
    }
    Close();
}

void LineCapture::Close() {
    m_record.Unsubscribe(*this);
    CaptureSink* sink = m_sink;
    m_sink = nullptr;
    sink->Close();
}

void LineCapture::Fail() {
    // The text is fetched before Close, which clears m_sink and closes the sink.
    const std::string reason = m_sink->ErrorText();
    Close();
    if (m_failed) {
        m_failed(reason);
    }
}

void LineCapture::Flush() {
    if (m_sink != nullptr && !m_sink->Flush()) {
        Fail();
    }
}

void LineCapture::Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
                        const std::string&, const LineTime&) {
    if (direction == LineDirection::Received && m_sink != nullptr && !m_sink->Write(data, count)) {
        Fail();
    }
}

}  // namespace wexley
