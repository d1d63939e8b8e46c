#include "DownloadResult.h"

namespace wexley {

namespace {

struct ResultWords {
    DownloadResult result;
    const char* name;
    const char* outcome;
};

constexpr ResultWords kResultWords[] = {
    {DownloadResult::FileNotOpened, "FileNotOpened",
     "Download not sent: the file could not be opened."},
    {DownloadResult::Done, "Done", "Download complete."},
    {DownloadResult::CardError, "CardError", "Download failed: the card reported an error."},
    {DownloadResult::MemoryLocked, "MemoryLocked", "Download failed: the card's memory is locked."},
    {DownloadResult::NoReply, "NoReply", "Download sent, but the card did not reply."},
    {DownloadResult::OutOfMemory, "OutOfMemory", "Download failed: out of memory."},
    {DownloadResult::PortClosed, "PortClosed", "Download not sent: the port is not open."},
    {DownloadResult::WriteFailed, "WriteFailed", "Download failed: writing to the port failed."},
    {DownloadResult::Cancelled, "Cancelled", "Download cancelled."},
    {DownloadResult::LinkBusy, "LinkBusy", "Download not sent: the port is busy."},
    {DownloadResult::FileChanged, "FileChanged",
     "Download stopped: the file changed while it was sent."},
    {DownloadResult::DeviceGone, "DeviceGone",
     "Download interrupted: the serial device has gone away."},
    {DownloadResult::FileUnreadable, "FileUnreadable",
     "Download stopped: the file could not be read."},
};

const ResultWords* WordsOf(DownloadResult result) {
    for (const ResultWords& words : kResultWords) {
        if (words.result == result) {
            return &words;
        }
    }
    return nullptr;
}

}  // namespace

const char* DownloadResultName(DownloadResult result) {
    const ResultWords* words = WordsOf(result);
    return words != nullptr ? words->name : "?";
}

const char* DownloadOutcomeText(DownloadResult result) {
    const ResultWords* words = WordsOf(result);
    return words != nullptr ? words->outcome : "Download ended.";
}

}  // namespace wexley
