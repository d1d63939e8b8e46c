#include "OperationScope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include "CWexleyTermView.h"
#include "ProgressDialog.h"

namespace wexley {

namespace {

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

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Close:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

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
    s_active = this;
    QCoreApplication::instance()->installEventFilter(this);
}

OperationScope::~OperationScope() {
    QCoreApplication::instance()->removeEventFilter(this);
    s_active = nullptr;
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

bool OperationScope::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Timer) {
        return qobject_cast<CWexleyTermView*>(watched) != nullptr;  // no poll meanwhile
    }
    if (!IsInput(type)) {
        return false;  // painting, layout and the like go on
    }
    const bool isKey = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        // Input reaches a top-level's QWindow first and is handed on to its widgets, where it
        // is sorted below: the progress window takes all of its own, and keys go on so that
        // a terminal's are held (any other is dropped there).
        const bool progress = m_progress != nullptr && window == m_progress->windowHandle();
        return !(progress || isKey || type == QEvent::ShortcutOverride);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (m_progress != nullptr && widget != nullptr &&
        (widget == m_progress || m_progress->isAncestorOf(widget))) {
        return false;  // Cancel by mouse, by Escape, or by Space on the focused button
    }
    if (isKey && InTerminal(watched) && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        m_heldKeys.push_back({watched, std::unique_ptr<QEvent>(key->clone())});
    }
    return true;
}

}  // namespace wexley
