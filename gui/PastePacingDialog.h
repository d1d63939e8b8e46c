// Options > Paste Pacing: how fast pasted text goes to the card and what a line end sends.
#pragma once

#include <QDialog>

#include "PastePlan.h"

class QComboBox;
class QSpinBox;

namespace wexley {

class PastePacingDialog : public QDialog {
    Q_OBJECT
public:
    explicit PastePacingDialog(const PastePacing& pacing, QWidget* parent = nullptr);
    PastePacing Pacing() const;

    QSpinBox& CharDelay() { return *m_char; }
    QSpinBox& LineDelay() { return *m_line; }
    QComboBox& LineEndList() { return *m_end; }

private:
    QSpinBox* m_char;
    QSpinBox* m_line;
    QComboBox* m_end;
};

}  // namespace wexley
