// The window's long operations on the line: the card search and the download of a file.
#include "CardSearch.h"
#include "Download.h"
#include "TerminalSession.h"

namespace wexley {

namespace {

constexpr const char* kDownloadSection = "Download";

// While an operation holds the line, however it ends: the gate is shut (no window reads or
// binds meanwhile) and the window holds back its input.
class Operation {
public:
    explicit Operation(TerminalUi& ui) : m_ui(ui) { m_ui.BeginOperation(); }
    ~Operation() { m_ui.EndOperation(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    const OperationHold m_gate;
    TerminalUi& m_ui;
};

}  // namespace

void TerminalSession::OnFindCards() {
    Poll();  // what the line holds now is shown before the list
    SearchEnd end = SearchEnd::AllLocated;
    {
        const Operation operation(m_ui);
        m_record.Event(LineEvent::OperationBegun, "Card search begun.");
        SetMode(TermMode::Searching);
        OnClearScreen();
        InsertText(kAvailableCards);
        // The search reads the line, and may reopen it: nobody waits on it meanwhile.
        StopPoll();
        ResumePoll();
        m_ui.RepaintTerminal();
        const int port = PortNumber();
        end = SearchCards(
            *m_pLink, [&] { return m_pLink->Open(port, ""); },
            [this](int address) { InsertText(PresentLine(address)); });
        SetMode(TermMode::Idle);
    }
    // After "Bad port number" nothing was searched: claim nothing.
    const char* sentence = SearchEndSentence(end);
    if (sentence != nullptr) {
        InsertText("\r\n" + std::string(sentence) + "\r\n");
    }
    m_record.Event(LineEvent::OperationEnded,
                   "Card search ended: " +
                       std::string(sentence != nullptr ? sentence : "nothing was searched."));
    if (end == SearchEnd::DeviceGone) {
        OperationCutOff(kSearchDeviceGone);
    } else if (end == SearchEnd::BusBusy) {
        ShowMessage(kSearchBusBusy);
    }
}

void TerminalSession::OnSendFile() {
    const std::string path = m_ui.AskSendFile(m_settings.GetString(kDownloadSection, "Path", ""));
    if (path.empty()) {
        return;
    }
    m_settings.SetString(kDownloadSection, "Path", path);
    // The download reads the line itself: nobody waits on it meanwhile.
    StopPoll();
    ResumePoll();
    SetMode(TermMode::Downloading);
    ShowMessage("Downloading " + path, Topic::Other, LineEvent::OperationBegun);
    m_pLink->SetCharDelay(CharDelayForIndex(m_nDelayIndex));
    std::string reply;
    DownloadResult result;
    {
        const Operation operation(m_ui);
        result = m_pLink->DownloadFile(path, &reply);
    }
    SetMode(TermMode::Idle);
    ShowReceived(reply);  // recorded as the link read it
    // Only a download the card confirmed is called complete.
    if (result == DownloadResult::DeviceGone) {
        OperationCutOff(DownloadOutcomeText(result));
    } else {
        ShowMessage(DownloadOutcomeText(result), Topic::Other, LineEvent::OperationEnded);
    }
}

void TerminalSession::OperationCutOff(const std::string& text) {
    ReportDeviceGone(text);
    // The status bar moves on (the reconnect says what it did); the box stays until read.
    m_ui.MessageBox(text);
}

}  // namespace wexley
