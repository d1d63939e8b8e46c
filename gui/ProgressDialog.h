// The progress window of the long operations: a message, a bar that fills from the left,
// and Cancel when the operation can be cancelled. Cancel only raises a flag; the window
// closes when its owner deletes it.
#pragma once

#include <QDialog>

#include "BarGeometry.h"

class QPushButton;

namespace wexley {

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    // Draws at once when the fill changes: the owner pumps no paint messages.
    void SetPosition(double percent);
    void SetBarColor(const QColor& colour) { m_colour = colour; }
    double Position() const { return m_position.Value(); }
    int Draws() const { return m_draws; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour{255, 0, 0};
    BarPosition m_position;
    int m_draws = 0;
};

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(const QString& message, bool cancelable, QWidget* parent = nullptr);

    // Cancels every operation whose progress window is up, as its Cancel button would; one
    // that cannot be cancelled runs on.
    static void CancelAll();

    ProgressBar& Bar() { return *m_bar; }
    QPushButton& CancelButton() { return *m_cancel; }
    bool cancelled = false;

protected:
    void reject() override;  // Escape and Cancel: raise the flag, stay open

private:
    ProgressBar* m_bar;
    QPushButton* m_cancel;
};

}  // namespace wexley
