/*
 * Keeps the interface responsive while a long operation runs on its thread, by filtering the
 * application's events. A scope opens the gate's operation and installs itself as a filter; the
 * operation then calls Pump, and eventFilter classes each input event by kind and target and lets
 * the gate pass, hold or drop it. Held keys are cloned into a list and posted again by the
 * destructor. Scopes may nest and must end in reverse order, as each restores the one that was
 * active before it.
 */
#include "OperationScope.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "CWexleyTermView.h"
#include "OperationGate.h"
#include "ProgressDialog.h"

namespace wexley {

namespace {

// Owns the dialog, yet a parent widget may delete it first. The guarded pointer then reads null:
// deleting it does nothing, positions are ignored and Cancelled answers false.
class QtProgress : public ProgressWindow {
public:
    explicit QtProgress(ProgressDialog* dialog) : m_dialog(dialog) {}
    ~QtProgress() override { delete m_dialog; }
    void SetPosition(double percent) override {
        if (m_dialog != nullptr) {
            m_dialog->Bar().SetPosition(percent);
        }
    }
    void Pump() override { OperationScope::Pump(); }
    bool Cancelled() const override { return m_dialog != nullptr && m_dialog->cancelled; }

private:
    QPointer<ProgressDialog> m_dialog;
};

// The kind of input an event is, if it is input at all.
std::optional<OperationGate::Input> InputOf(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            return OperationGate::Input::Key;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return OperationGate::Input::Pointer;
        case QEvent::Close:
            return OperationGate::Input::Close;
        default:
            return std::nullopt;
    }
}

// Climbs from the object through its parents, so a child widget inside a terminal view counts as
// well. An object that is no widget gives false.
bool InTerminal(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr;
         widget = widget->parentWidget()) {
        if (qobject_cast<CWexleyTermView*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

OperationScope* OperationScope::s_active = nullptr;

OperationScope::OperationScope() {
    OperationGate::Begin();
    m_outer = s_active;
    s_active = this;
    QCoreApplication::instance()->installEventFilter(this);
}

// The filter is removed and the gate released before the held keys are posted, so this scope
// cannot catch them again. An outer scope's filter still can. postEvent takes over the event,
// hence the release; keys whose receiver has been destroyed are freed with the list.
OperationScope::~OperationScope() {
    QCoreApplication::instance()->removeEventFilter(this);
    s_active = m_outer;
    OperationGate::End();
    for (HeldKey& held : m_heldKeys) {
        if (held.receiver != nullptr) {
            QCoreApplication::postEvent(held.receiver, held.event.release());
        }
    }
}

std::unique_ptr<ProgressWindow> OperationScope::CreateProgress(const QString& message,
                                                               bool cancelable, QWidget* parent) {
    m_progress = new ProgressDialog(message, cancelable, parent);
    return std::make_unique<QtProgress>(m_progress);
}

void OperationScope::Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void OperationScope::PumpStill() {
    if (s_active != nullptr) {
        Pump();
        return;
    }
    // Keys held by this short scope are posted again as it ends, and held again by the next
    // one, so they reach their window in order once the wait is over.
    OperationScope scope;
    Pump();
}

OperationGate::Target OperationScope::TargetOf(QObject* watched) const {
    using Target = OperationGate::Target;
    QWidget* modal = QApplication::activeModalWidget();
    // Qt delivers native input to the QWindow first and then to a widget inside it, so one key
    // press can pass through here twice. At this first stage the widget is not known yet, and a
    // plain window gets a target of its own.
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        if (m_progress != nullptr && window == m_progress->windowHandle()) {
            return Target::Progress;
        }
        if (modal != nullptr && modal != m_progress && window == modal->windowHandle()) {
            return Target::Box;
        }
        return Target::Window;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) {
        return Target::Other;
    }
    if (m_progress != nullptr && (widget == m_progress || m_progress->isAncestorOf(widget))) {
        return Target::Progress;
    }
    // A box raised meanwhile ("Bad port number", a download's answer) is modal over the
    // progress window: it is the one the operator must answer.
    if (modal != nullptr && modal != m_progress &&
        (widget == modal || modal->isAncestorOf(widget))) {
        return Target::Box;
    }
    return InTerminal(watched) ? Target::Terminal : Target::Other;
}

bool OperationScope::eventFilter(QObject* watched, QEvent* event) {
    const std::optional<OperationGate::Input> input = InputOf(event->type());
    if (!input) {
        return false;  // painting, layout, timers and the like go on
    }
    switch (OperationGate::Admit(TargetOf(watched), *input)) {
        case OperationGate::Verdict::Pass:
            return false;
        case OperationGate::Verdict::Hold:
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
                auto* key = static_cast<QKeyEvent*>(event);
                // Qt owns the event just for this delivery, so a copy is stored. Key presses and
                // releases are queued in arrival order; other held input, such as
                // ShortcutOverride, is swallowed without being kept.
                m_heldKeys.push_back({watched, std::unique_ptr<QEvent>(key->clone())});
            }
            return true;
        case OperationGate::Verdict::Drop:
            return true;
    }
    return true;
}

}  // namespace wexley
