// File > Session Log...: where the log goes, how its files are named and when a new one
// begins.
#pragma once

#include <QDialog>

#include "SessionLog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace wexley {

class SessionLogDialog : public QDialog {
    Q_OBJECT
public:
    explicit SessionLogDialog(const SessionLogSettings& settings, QWidget* parent = nullptr);
    SessionLogSettings Settings() const;

    QLineEdit& Folder() { return *m_folder; }
    QLineEdit& Template() { return *m_template; }

private:
    QLineEdit* m_folder;
    QLineEdit* m_template;
    QCheckBox* m_append;
    QComboBox* m_rotation;
    QSpinBox* m_maxMb;
};

}  // namespace wexley
