// While a long operation (card search, download) holds the interface thread, the rest of the
// program keeps still: no window reads its line or binds a port, keys typed into terminal
// windows wait for the end, and only the operation's progress window and any box raised
// meanwhile take input. The GUI sorts each input event by where it goes and asks Admit.
#pragma once

namespace wexley {

class OperationGate {
public:
    // Where an input event goes.
    enum class Target {
        Progress,  // the operation's progress window
        Box,       // a box raised during the operation (it must be answerable)
        Terminal,  // a terminal window's form or screen
        Window,    // any other top-level window, before its widgets see the event
        Other,     // menus, the main window, other dialogs
    };
    enum class Input { Key, Pointer, Close };
    enum class Verdict {
        Pass,  // delivered now
        Hold,  // kept, and delivered once the operation is over
        Drop,  // never delivered
    };

    // One operation begins or ends; operations may nest (a box's own loop may not start one,
    // but a reconnect's wait inside one may).
    static void Begin();
    static void End();
    static bool Active();
    static Verdict Admit(Target target, Input input);
};

// Holds the gate for as long as it lives.
class OperationHold {
public:
    OperationHold() { OperationGate::Begin(); }
    ~OperationHold() { OperationGate::End(); }
    OperationHold(const OperationHold&) = delete;
    OperationHold& operator=(const OperationHold&) = delete;
};

}  // namespace wexley
