// The dialogs of the window tests: every box and question recorded, answered as the test
// says, file dialogs answering with the paths the test gives.
#pragma once

#include <QPrinter>
#include <QString>
#include <QStringList>
#include <functional>

#include "Dialogs.h"

namespace wexley {

class RecordingDialogs : public Dialogs {
public:
    void Message(QWidget*, const QString& text, Icon) override {
        messages.append(text);
        if (whileBoxIsUp) {
            whileBoxIsUp(text);
        }
    }
    bool YesNo(QWidget*, const QString& text) override {
        questions.append(text);
        return yes;
    }
    QString SaveFile(QWidget*, const QString& proposal, const QString&, const QString&) override {
        proposals.append(proposal);
        return savePath;
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return openPath;
    }
    bool Print(QWidget*, QPrinter&) override { return printOk; }
    void PageSetup(QWidget*, QPrinter&) override { ++pageSetups; }
    void PrintPreview(QWidget*, QPrinter& printer,
                      const std::function<void(QPrinter*)>& paint) override {
        paint(&printer);
    }
    // Runs while a box is "up", as a modal box's own event loop would.
    std::function<void(const QString&)> whileBoxIsUp;
    QStringList messages, questions, proposals;
    QString savePath, openPath;
    bool yes = true;
    bool printOk = true;
    int pageSetups = 0;
};

}  // namespace wexley
