#include "CChildFrame.h"

#include <QAction>
#include <QLayout>
#include <QMenu>

namespace wexley {

CChildFrame::CChildFrame(QWidget* view) {
    setWidget(view);
    setAttribute(Qt::WA_DeleteOnClose);
    // The fixed-size hint also keeps Size out of the frame's menu: it would do nothing.
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (layout() != nullptr) {
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    // Qt gives Close Ctrl+W and Ctrl+F4, on the frame as well as in its menu; typed in a
    // terminal window they are the card's, so the menu shows no key.
    if (systemMenu() != nullptr) {
        for (QAction* action : systemMenu()->actions()) {
            action->setShortcuts({});
        }
    }
}

}  // namespace wexley
