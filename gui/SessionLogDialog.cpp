/*
 * Edits a set of session log settings in a form. The constructor fills the fields from the given
 * settings, and Settings builds a new value from what they hold at the time of the call. OK and
 * Cancel only end the dialog, so its user reads the result and applies it. One table links the
 * rows of the rotation list to their values in both directions.
 */
#include "SessionLogDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace wexley {

namespace {

// In the order of the list.
constexpr SessionLogSettings::Rotation kRotations[] = {SessionLogSettings::Rotation::None,
                                                       SessionLogSettings::Rotation::Daily,
                                                       SessionLogSettings::Rotation::Size};

}  // namespace

SessionLogDialog::SessionLogDialog(const SessionLogSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(tr("Session Log"));
    auto* form = new QFormLayout(this);
    auto* folderRow = new QHBoxLayout;
    // An empty folder is shown as the home directory, and Settings then returns that path, not an
    // empty one.
    const QString folder =
        settings.folder.empty() ? QDir::homePath() : QString::fromStdString(settings.folder);
    m_folder = new QLineEdit(folder, this);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, tr("Session Log Folder"), m_folder->text());
        // Empty when the folder chooser was cancelled; the text already in the field stays.
        if (!folder.isEmpty()) {
            m_folder->setText(folder);
        }
    });
    folderRow->addWidget(m_folder);
    folderRow->addWidget(browse);
    // A row of a layout gets no buddy of its own: the label names the folder's field.
    auto* folderLabel = new QLabel(tr("&Folder:"), this);
    folderLabel->setBuddy(m_folder);
    form->addRow(folderLabel, folderRow);
    m_template = new QLineEdit(QString::fromStdString(settings.nameTemplate), this);
    m_template->setToolTip(
        tr("%Y %m %d %H %M %S: the date and time; %p: the port (COM3); "
           "%%: a per cent sign"));
    form->addRow(tr("File &name:"), m_template);
    m_append = new QCheckBox(tr("&Append to an existing file"), this);
    m_append->setChecked(settings.append);
    form->addRow(QString(), m_append);
    m_rotation = new QComboBox(this);
    // These must stay in the order of kRotations, since the row number is the index into it both
    // here and in Settings.
    m_rotation->addItems({tr("Never"), tr("Each day"), tr("Past a size")});
    for (int i = 0; i < 3; ++i) {
        if (kRotations[i] == settings.rotation) {
            m_rotation->setCurrentIndex(i);
        }
    }
    form->addRow(tr("A ne&w file:"), m_rotation);
    m_maxMb = new QSpinBox(this);
    m_maxMb->setRange(1, 4096);
    m_maxMb->setSuffix(tr(" MB"));
    // Shown in whole megabytes, rounded down and held to the spin box's range: 1572864 bytes show
    // as 1, and so does 0. Clamping before the cast keeps a huge 64-bit size from being cut when
    // it becomes an int.
    m_maxMb->setValue(
        static_cast<int>(std::clamp<std::uint64_t>(settings.maxBytes / (1024 * 1024), 1, 4096)));
    form->addRow(tr("&Size:"), m_maxMb);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

SessionLogSettings SessionLogDialog::Settings() const {
    SessionLogSettings settings;
    settings.folder = m_folder->text().toStdString();
    settings.nameTemplate = m_template->text().toStdString();
    settings.append = m_append->isChecked();
    // currentIndex is -1 when no row is selected; that reads as the first entry, no rotation.
    settings.rotation = kRotations[std::max(0, m_rotation->currentIndex())];
    // Widened before multiplying: 4096 MB is 4294967296 bytes, too large for a 32-bit int.
    settings.maxBytes = static_cast<std::uint64_t>(m_maxMb->value()) * 1024 * 1024;
    return settings;
}

}  // namespace wexley
