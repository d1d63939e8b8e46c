// How a card file download ended.
#pragma once

namespace wexley {

enum class DownloadResult : int {
    FileNotOpened = 0,    // no path, or the file cannot be opened
    Done = 1,             // the card replied "done" or with a line containing "OK"
    CardError = 2,        // the card replied "error" or with a line containing "BAD"
    MemoryLocked = 3,     // the card replied "memory locked"
    NoReply = 4,          // all was sent; no reply line recognised in time
    OutOfMemory = 5,      // a buffer could not be had
    PortClosed = 6,       // the link's port is not open
    WriteFailed = 7,      // a write, the timeout change or the drain failed
    Cancelled = 8,        // the operator pressed Cancel
    LinkBusy = 9,         // the link is in another mode
    FileChanged = 10,     // the file ended sooner or later than measured: it changed meanwhile
    DeviceGone = 11,      // the serial device vanished during the download
    FileUnreadable = 12,  // reading the file failed part way
};

// The enumerator's name, e.g. "Done".
const char* DownloadResultName(DownloadResult result);

// What the message line says when a download has ended: "Download complete." only when the
// card confirmed it.
const char* DownloadOutcomeText(DownloadResult result);

}  // namespace wexley
