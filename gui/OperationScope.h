// While a long operation (card search, download) holds the interface thread: the progress
// window takes its mouse and key input (Cancel by click or Escape), windows repaint, no
// terminal window polls, and keys typed into terminal windows wait and are sent, in order,
// once the operation is over. Nothing else is dispatched.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "LinkUi.h"

class QEvent;

namespace wexley {

class ProgressDialog;

class OperationScope : public QObject {
    Q_OBJECT
public:
    OperationScope();
    ~OperationScope() override;

    // The progress window of this operation; its mouse and key input is let through.
    std::unique_ptr<ProgressWindow> CreateProgress(const QString& message, bool cancelable,
                                                   QWidget* parent);
    // One pass of the filtered event loop.
    static void Pump();
    // One pass with the program kept as still as during an operation, whether one runs or
    // not: for a device that waits on a network server while its window repaints.
    static void PumpStill();
    static OperationScope* Current() { return s_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    static OperationScope* s_active;
    QPointer<ProgressDialog> m_progress;
    std::vector<HeldKey> m_heldKeys;
};

}  // namespace wexley
