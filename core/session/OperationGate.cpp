#include "OperationGate.h"

namespace wexley {

namespace {

int g_depth = 0;

}  // namespace

void OperationGate::Begin() {
    ++g_depth;
}

void OperationGate::End() {
    if (g_depth > 0) {
        --g_depth;
    }
}

bool OperationGate::Active() {
    return g_depth > 0;
}

OperationGate::Verdict OperationGate::Admit(Target target, Input input) {
    if (!Active()) {
        return Verdict::Pass;
    }
    switch (target) {
        case Target::Progress:
        case Target::Box:
            return Verdict::Pass;  // Cancel, and the answer to a box, must always get through
        case Target::Terminal:
            // Typing goes on and reaches the card in order afterwards; a click on the screen
            // would act on a menu the operation may have changed.
            return input == Input::Key ? Verdict::Hold : Verdict::Drop;
        case Target::Window:
            // Keys go on to the widget they are for, which is sorted again there.
            return input == Input::Key ? Verdict::Pass : Verdict::Drop;
        case Target::Other:
            return Verdict::Drop;
    }
    return Verdict::Drop;
}

}  // namespace wexley
