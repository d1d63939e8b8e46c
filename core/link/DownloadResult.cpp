/*
 * Turns the result of a download into text, in two forms: the bare enumerator name and a sentence
 * for the operator. Both are plain switches that touch no state and return string literals, so a
 * caller may keep the pointer and must not free it. Neither switch has a default; a number
 * matching no enumerator drops out of the switch to a fallback text, so null is not returned.
 */
#include "DownloadResult.h"

namespace wexley {

const char* DownloadResultName(DownloadResult result) {
    switch (result) {
        case DownloadResult::FileNotOpened:
            return "FileNotOpened";
        case DownloadResult::Done:
            return "Done";
        case DownloadResult::CardError:
            return "CardError";
        case DownloadResult::MemoryLocked:
            return "MemoryLocked";
        case DownloadResult::NoReply:
            return "NoReply";
        case DownloadResult::OutOfMemory:
            return "OutOfMemory";
        case DownloadResult::PortClosed:
            return "PortClosed";
        case DownloadResult::WriteFailed:
            return "WriteFailed";
        case DownloadResult::Cancelled:
            return "Cancelled";
        case DownloadResult::LinkBusy:
            return "LinkBusy";
        case DownloadResult::FileChanged:
            return "FileChanged";
        case DownloadResult::DeviceGone:
            return "DeviceGone";
        case DownloadResult::FileUnreadable:
            return "FileUnreadable";
    }
    // Reached by a value cast from a number outside the enumeration, such as 13.
    return "?";
}

const char* DownloadOutcomeText(DownloadResult result) {
    switch (result) {
        case DownloadResult::Done:
            return "Download complete.";
        case DownloadResult::Cancelled:
            return "Download cancelled.";
        case DownloadResult::CardError:
            return "Download failed: the card reported an error.";
        case DownloadResult::MemoryLocked:
            return "Download failed: the card's memory is locked.";
        case DownloadResult::NoReply:
            // Not worded as a failure: the whole file went out, so the card may hold it although
            // no reply line was recognised.
            return "Download sent, but the card did not reply.";
        case DownloadResult::PortClosed:
            return "Download not sent: the port is not open.";
        case DownloadResult::FileNotOpened:
            return "Download not sent: the file could not be opened.";
        case DownloadResult::WriteFailed:
            // Also covers a refused time-out change and an output queue that would not drain while
            // the device was still there.
            return "Download failed: writing to the port failed.";
        case DownloadResult::LinkBusy:
            return "Download not sent: the port is busy.";
        case DownloadResult::OutOfMemory:
            return "Download failed: out of memory.";
        case DownloadResult::FileChanged:
            // Earlier chunks may already be with the card when this is reported.
            return "Download stopped: the file changed while it was sent.";
        case DownloadResult::DeviceGone:
            return "Download interrupted: the serial device has gone away.";
        case DownloadResult::FileUnreadable:
            return "Download stopped: the file could not be read.";
    }
    return "Download ended.";
}

}  // namespace wexley
