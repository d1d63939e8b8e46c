#include "CChildFrame.h"

#include <QLayout>

namespace wexley {

CChildFrame::CChildFrame(QWidget* view) {
    setWidget(view);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    if (layout() != nullptr) {
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
}

}  // namespace wexley
