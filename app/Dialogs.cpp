/*
 * Shows the program's message, file and print dialogs with Qt's widgets, behind the Dialogs
 * interface. Callers go through Dialogs::Current(), which gives the object last passed to
 * Install(), or the Qt one while none is installed. Each call blocks until the user closes its
 * dialog, so the answer is ready when it returns.
 */
#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace wexley {

namespace {

class QtDialogs : public Dialogs {
public:
    void Message(QWidget* parent, const QString& text, Icon icon) override {
        QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information,
                        QStringLiteral("WexleyTerm"), text, QMessageBox::Ok, parent);
        box.exec();
    }
    bool YesNo(QWidget* parent, const QString& text) override {
        // Anything but Yes counts as no, closing the box with Escape included.
        return QMessageBox::question(parent, QStringLiteral("WexleyTerm"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    QString SaveFile(QWidget* parent, const QString& proposal, const QString& filter,
                     const QString& suffix) override {
        QFileDialog dialog(parent, QString(), proposal, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt adds the suffix only to a name typed without one: with "txt", "log" becomes "log.txt"
        // but "log.cap" stays.
        dialog.setDefaultSuffix(suffix);
        // Cancelling gives an empty string, and value(0) does the same for an empty selection
        // where indexing would fail.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    QString OpenFile(QWidget* parent, const QString& proposal, const QString& filter,
                     const QString& suffix) override {
        QFileDialog dialog(parent, QString(), proposal, filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(suffix);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    bool Print(QWidget* parent, QPrinter& printer) override {
        QPrintDialog dialog(&printer, parent);
        // Accepting only stores the choices in the caller's printer; painting the pages is left to
        // the caller.
        return dialog.exec() == QDialog::Accepted;
    }
    void PageSetup(QWidget* parent, QPrinter& printer) override {
        QPageSetupDialog dialog(&printer, parent);
        dialog.exec();
    }
    void PrintPreview(QWidget* parent, QPrinter& printer,
                      const std::function<void(QPrinter*)>& paint) override {
        QPrintPreviewDialog dialog(&printer, parent);
        // The preview calls paint from inside exec(), again whenever it needs the pages anew, so
        // paint must be repeatable.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, paint);
        dialog.exec();
    }
};

QtDialogs g_qtDialogs;
// Borrowed, never deleted here: an installed object must outlive its use, and Install(nullptr)
// brings the Qt dialogs back.
Dialogs* g_current = nullptr;

}  // namespace

Dialogs& Dialogs::Current() {
    return g_current != nullptr ? *g_current : g_qtDialogs;
}

void Dialogs::Install(Dialogs* dialogs) {
    g_current = dialogs;
}

}  // namespace wexley
