// The window's long operations on the line: the card search and the download of a file.
#include "CardSearch.h"
#include "Download.h"
#include "TerminalSession.h"

namespace wexley {

namespace {

constexpr const char* kDownloadSection = "Download";

// The window holds back its input while an operation holds the line, however it ends.
class OperationHold {
public:
    explicit OperationHold(TerminalUi& ui) : m_ui(ui) { m_ui.BeginOperation(); }
    ~OperationHold() { m_ui.EndOperation(); }
    OperationHold(const OperationHold&) = delete;
    OperationHold& operator=(const OperationHold&) = delete;

private:
    TerminalUi& m_ui;
};

}  // namespace

void TerminalSession::OnFindCards() {
    const OperationHold hold(m_ui);
    SetMode(TermMode::Searching);
    OnClearScreen();
    InsertText(kAvailableCards);
    Poll();
    ResumePoll();  // the search reads the line, and may reopen it: nobody waits on it
    m_ui.RepaintTerminal();
    const int port = m_nPortNumber;
    const SearchEnd end = SearchCards(
        *m_pLink, [&] { return m_pLink->Open(port, ""); },
        [this](int address) { InsertText(PresentLine(address)); });
    SetMode(TermMode::Idle);
    // After "Bad port number" nothing was searched: claim nothing.
    if (const char* sentence = SearchEndSentence(end)) {
        InsertText("\r\n" + std::string(sentence) + "\r\n");
    }
    if (end == SearchEnd::DeviceGone) {
        ReportDeviceGone(kSearchDeviceGone);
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
    ResumePoll();  // the download reads the line itself
    SetMode(TermMode::Downloading);
    ShowMessage("Downloading " + path);
    m_pLink->SetCharDelay(CharDelayForIndex(m_nDelayIndex));
    std::string reply;
    DownloadResult result;
    {
        const OperationHold hold(m_ui);
        result = m_pLink->DownloadFile(path, &reply);
    }
    SetMode(TermMode::Idle);
    // Only a download the card confirmed is called complete.
    if (result == DownloadResult::DeviceGone) {
        ReportDeviceGone(DownloadOutcomeText(result));
    } else {
        ShowMessage(DownloadOutcomeText(result));
    }
    ShowReceived(reply);
}

}  // namespace wexley
