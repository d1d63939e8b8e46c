/*
 * Shows the progress of an operation that runs without returning to the event loop. The dialog
 * lays itself out, shows itself and paints its bar in the constructor; after that SetPosition
 * repaints the bar directly. Cancelling only sets a flag on the dialog, which the operation has to
 * poll.
 */
#include "ProgressDialog.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include "DialogUnits.h"

namespace wexley {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBar::SetPosition(double percent) {
    if (m_position.Set(percent, width(), height())) {
        repaint();
    }
}

void ProgressBar::paintEvent(QPaintEvent*) {
    ++m_draws;
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(rect(), face);
    qDrawShadeRect(&painter, rect(), palette(), true, 1);  // the etched edge
    BarRect fill;
    if (GetBarRect(m_position.Value(), width(), height(), fill)) {
        // BarRect's right and bottom are exclusive, while a QRect made of two points includes
        // both: a right of 50 paints up to column 49.
        painter.fillRect(
            QRect(QPoint(fill.left, fill.top), QPoint(fill.right - 1, fill.bottom - 1)), m_colour);
    }
}

ProgressDialog::ProgressDialog(const QString& message, bool cancelable, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // Template 10036: 176 x 56 dialog units, message, bar, Cancel.
    const DialogUnits du(font());
    auto px = [&du](int x, int y, int w, int h) { return du.Rect(x, y, w, h); };
    setFixedSize(px(0, 0, 176, 56).size());
    auto* text = new QLabel(message, this);
    text->setAlignment(Qt::AlignCenter);
    text->setGeometry(px(4, 6, 167, 10));
    m_bar = new ProgressBar(this);
    m_bar->setGeometry(px(7, 24, 162, 7).adjusted(0, 0, 0, 6));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setGeometry(px(68, 36, 40, 14));
    // As an auto-default button, Cancel would also be pressed by Enter.
    m_cancel->setAutoDefault(false);
    m_cancel->setVisible(cancelable);
    // CancelAll reads this state to tell which operations can be cancelled.
    m_cancel->setEnabled(cancelable);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::reject);
    const QRect area = parent != nullptr ? parent->window()->geometry()
                                         : QApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
    show();
    // show() leaves painting to the event loop, so the bar is drawn here without waiting for it.
    m_bar->repaint();
}

void ProgressDialog::reject() {
    cancelled = true;
}

void ProgressDialog::CancelAll() {
    // The dialog is a window even when it has a parent, so this list includes it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<ProgressDialog*>(top);
        if (progress != nullptr && progress->m_cancel->isEnabled()) {
            progress->cancelled = true;
        }
    }
}

}  // namespace wexley
