#include "Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace wexley {

namespace {

class QtDialogs : public Dialogs {
public:
    // Filters are given with their patterns last; the list shows only the descriptions, which
    // already name the extensions. Qt's own dialog everywhere, so typed paths and filters
    // behave alike on every desktop.
    static void Prepare(QFileDialog& dialog, QFileDialog::AcceptMode mode, const QString& suffix) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setAcceptMode(mode);
        dialog.setDefaultSuffix(suffix);
    }

    void Message(QWidget* parent, const QString& text, Icon icon) override {
        QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information,
                        QStringLiteral("WexleyTerm"), text, QMessageBox::Ok, parent);
        box.exec();
    }
    bool YesNo(QWidget* parent, const QString& text) override {
        return QMessageBox::question(parent, QStringLiteral("WexleyTerm"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    QString SaveFile(QWidget* parent, const QString& proposal, const QString& filter,
                     const QString& suffix) override {
        QFileDialog dialog(parent, QString(), proposal, filter);
        Prepare(dialog, QFileDialog::AcceptSave, suffix);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    QString OpenFile(QWidget* parent, const QString& proposal, const QString& filter,
                     const QString& suffix) override {
        QFileDialog dialog(parent, QString(), proposal, filter);
        Prepare(dialog, QFileDialog::AcceptOpen, suffix);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Qt adds the default extension to any typed name without a dot, so an existing file
        // such as /home/show/cards/SHOW could not be chosen: Open stayed grey. A typed name
        // that exists as typed is taken as typed; the extension is added only to one that
        // does not.
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const auto takeAsTyped = [&dialog, edit, suffix] {
                const QString typed = edit->text();
                const QFileInfo info(QDir(dialog.directory()).filePath(typed));
                const QString wanted = info.isFile() ? QString() : suffix;
                if (dialog.defaultSuffix() != wanted) {
                    dialog.setDefaultSuffix(wanted);
                    emit edit->textChanged(typed);  // Qt's own check of the Open button again
                }
            };
            QObject::connect(edit, &QLineEdit::textChanged, &dialog, takeAsTyped);
            takeAsTyped();  // the proposal may be such a file
        }
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    bool Print(QWidget* parent, QPrinter& printer) override {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    void PageSetup(QWidget* parent, QPrinter& printer) override {
        QPageSetupDialog dialog(&printer, parent);
        dialog.exec();
    }
    void PrintPreview(QWidget* parent, QPrinter& printer,
                      const std::function<void(QPrinter*)>& paint) override {
        QPrintPreviewDialog dialog(&printer, parent);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, paint);
        dialog.exec();
    }
};

QtDialogs g_qtDialogs;
Dialogs* g_current = nullptr;

}  // namespace

Dialogs& Dialogs::Current() {
    return g_current != nullptr ? *g_current : g_qtDialogs;
}

void Dialogs::Install(Dialogs* dialogs) {
    g_current = dialogs;
}

}  // namespace wexley
