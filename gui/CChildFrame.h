// The frame of one terminal window: caption, system menu and minimise; no sizing border,
// no maximise. Its size is its form's.
#pragma once

#include <QMdiSubWindow>

namespace wexley {

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget* view);
};

}  // namespace wexley
