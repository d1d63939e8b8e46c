// While a long operation (card search, download) holds the interface thread, this holds the
// operation gate and sorts input by its rules: the progress window takes its mouse and key
// input (Cancel by click or Escape), a box raised meanwhile takes its own, windows repaint,
// and keys typed into terminal windows wait and are sent, in order, once the operation is
// over. The windows' sessions ask the gate before they read or bind.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "LinkUi.h"
#include "OperationGate.h"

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
    // Where an input event goes, as the gate sorts it.
    OperationGate::Target TargetOf(QObject* watched) const;

    static OperationScope* s_active;
    OperationScope* m_outer = nullptr;  // a scope that was active when this one began
    QPointer<ProgressDialog> m_progress;
    std::vector<HeldKey> m_heldKeys;
};

}  // namespace wexley
