/*
 * Builds a small form from a given pacing and reads a new one back from its controls. The caller
 * asks for Pacing after the dialog is accepted; the pacing passed in is not changed.
 */
#include "PastePacingDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace wexley {

namespace {

// In the order of the list.
constexpr LineEnd kLineEnds[] = {LineEnd::Cr, LineEnd::CrLf, LineEnd::Lf};

}  // namespace

PastePacingDialog::PastePacingDialog(const PastePacing& pacing, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(tr("Paste Pacing"));
    auto* form = new QFormLayout(this);
    m_char = new QSpinBox(this);
    // The range must come before the value: a spin box starts with 0 to 99 and would cut a longer
    // delay to 99.
    m_char->setRange(0, PastePacing::kMaxCharDelayMs);
    m_char->setSuffix(tr(" ms"));
    m_char->setValue(pacing.charDelayMs);
    form->addRow(tr("Delay after each &character:"), m_char);
    m_line = new QSpinBox(this);
    m_line->setRange(0, PastePacing::kMaxLineDelayMs);
    m_line->setSingleStep(50);
    m_line->setSuffix(tr(" ms"));
    m_line->setValue(pacing.lineDelayMs);
    form->addRow(tr("Delay after each &line end:"), m_line);
    m_end = new QComboBox(this);
    // The texts must stay in the order of kLineEnds, as the list index is used directly as the
    // array index, here and in Pacing.
    m_end->addItems({tr("CR (as the Enter key)"), tr("CR LF"), tr("LF")});
    for (int i = 0; i < 3; ++i) {
        if (kLineEnds[i] == pacing.lineEnd) {
            m_end->setCurrentIndex(i);
        }
    }
    form->addRow(tr("A line &end sends:"), m_end);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

PastePacing PastePacingDialog::Pacing() const {
    PastePacing pacing;
    pacing.charDelayMs = m_char->value();
    pacing.lineDelayMs = m_line->value();
    // A list with no current item reports -1, which is raised to 0 and so reads as CR.
    pacing.lineEnd = kLineEnds[std::max(0, m_end->currentIndex())];
    return pacing;
}

}  // namespace wexley
