// The About box: no caption, the icon, the product name and legal notice read from the
// program file, and the version the build was given (the one --version prints).
#pragma once

#include <QDialog>

class QLabel;

namespace wexley {

class AAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit AAboutDlg(QWidget* parent = nullptr);

    QString Product() const;
    QString Version() const;
    QString LegalNotice() const;

private:
    QLabel* m_product = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_legal = nullptr;
};

// The application's icon, drawn once.
QIcon AppIcon();

}  // namespace wexley
