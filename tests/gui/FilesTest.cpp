// Files and settings through the Qt side (QT_QPA_PLATFORM=offscreen): the real file dialogs
// with a typed path, printing in the screen's font, settings out of range, a port that is a
// folder.
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <functional>

#include "AMiniTessel.h"
#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "Dialogs.h"
#include "Download.h"
#include "FileFilter.h"
#include "Ids.h"
#include "QtSettings.h"
#include "SerialSupport.h"
#include "SystemPorts.h"

namespace wexley {

namespace {

QString CardFilters() {
    return QString::fromStdString(NameFiltersFromRows(kCardFileFilter));
}

// Runs `dialog` (one of Qt's file dialogs, modal) and, once it is up, types `typed` into its
// window as keystrokes and presses Enter, as an operator would. Returns the dialog's answer,
// or what went wrong: the text of any box it raised, or that it stayed open.
QString TypeIntoFileDialog(const std::function<QString()>& dialog, const QString& typed) {
    QString seen;
    QTimer::singleShot(300, [&] {
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            QWindow* window = files->windowHandle();
            for (const QChar ch : typed) {
                QTest::keyClick(window, ch.toLatin1());
            }
            QTest::qWait(20);
            QTest::keyClick(window, Qt::Key_Return);
        }
    });
    // A second timer: the typing is still under way while a box it raised is up.
    QTimer watcher;
    int ticks = 0;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen += QStringLiteral("box: ") + box->text();
            box->reject();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal); files && ++ticks > 20) {
            auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen += QStringLiteral(" stayed open with '%1'")
                        .arg(edit != nullptr ? edit->text() : QString());
            files->reject();
        }
    });
    watcher.start(100);
    const QString answer = dialog();
    watcher.stop();
    QTest::qWait(50);
    return answer.isEmpty() ? seen : answer;
}

}  // namespace

class FilesTest : public QObject {
    Q_OBJECT

private slots:
    // A card file's full path typed into Send File's dialog opens whatever filter is shown,
    // whatever the case of its extension, and with no extension at all.
    void ATypedFullPathOpensInTheRealFileDialog() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("cards"));
        const QStringList files = {dir.filePath(QStringLiteral("cards/show1.a01")),
                                   dir.filePath(QStringLiteral("cards/SHOW2.SHW")),
                                   dir.filePath(QStringLiteral("cards/SHOW3")),
                                   dir.filePath(QStringLiteral("last.A00"))};
        for (const QString& file : files) {
            QFile(file).open(QIODevice::WriteOnly);
        }
        QWidget parent;
        parent.show();
        for (const QString& file : files) {
            const QString chosen = TypeIntoFileDialog(
                [&] {
                    return Dialogs::Current().OpenFile(&parent,
                                                       dir.filePath(QStringLiteral("last.A00")),
                                                       CardFilters(), QStringLiteral("A00"));
                },
                file);
            QCOMPARE(chosen, file);
        }
        // A name typed without its extension still finds the card file.
        const QString chosen = TypeIntoFileDialog(
            [&] {
                return Dialogs::Current().OpenFile(&parent, dir.path(), CardFilters(),
                                                   QStringLiteral("A00"));
            },
            dir.filePath(QStringLiteral("last")));
        QCOMPARE(chosen, dir.filePath(QStringLiteral("last.A00")));
        // The remembered file, taken with Enter alone, even without an extension.
        const QString remembered = TypeIntoFileDialog(
            [&] {
                return Dialogs::Current().OpenFile(&parent, files[2], CardFilters(),
                                                   QStringLiteral("A00"));
            },
            QString());
        QCOMPARE(remembered, files[2]);
    }

    // Each filter lists what its row says: the numbered animation files in any case, and
    // "All Files" every file, with or without a dot in its name.
    void TheFiltersListTheCardFiles() {
        QTemporaryDir dir;
        const QStringList names = {QStringLiteral("show1.A00"), QStringLiteral("show2.a17"),
                                   QStringLiteral("SHOW3"), QStringLiteral("notes.txt")};
        for (const QString& name : names) {
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        }
        QFileDialog dialog(nullptr, QString(), dir.path(), CardFilters());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        // What the dialog's list shows of the folder.
        const auto listed = [&] {
            const QModelIndex folder = model->index(dir.path());
            QStringList shown;
            for (int row = 0; row < model->rowCount(folder); ++row) {
                shown.append(model->index(row, 0, folder).data().toString());
            }
            shown.sort();
            return shown;
        };
        dialog.show();
        const QStringList filters = dialog.nameFilters();
        QCOMPARE(filters.size(), 8);
        dialog.selectNameFilter(filters[1]);
        QTRY_COMPARE(listed(),
                     QStringList({QStringLiteral("show1.A00"), QStringLiteral("show2.a17")}));
        dialog.selectNameFilter(filters[7]);
        QTRY_COMPARE(listed(),
                     QStringList({QStringLiteral("SHOW3"), QStringLiteral("notes.txt"),
                                  QStringLiteral("show1.A00"), QStringLiteral("show2.a17")}));
    }

    // The capture's save dialog leaves the question about an existing file to the terminal,
    // which knows the file that will really be replaced.
    void TheSaveDialogDoesNotAskAboutAnExistingFile() {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("capture.txt"));
        QFile(existing).open(QIODevice::WriteOnly);
        QWidget parent;
        parent.show();
        const QString chosen = TypeIntoFileDialog(
            [&] {
                return Dialogs::Current().SaveFile(
                    &parent, dir.path(),
                    QString::fromStdString(NameFiltersFromRows("Text Documents (*.txt)|*.txt||")),
                    QStringLiteral("txt"));
            },
            existing);
        QCOMPARE(chosen, existing);
    }

    // The page shows the screen as the screen does: a fixed-pitch font, 80 columns across.
    void PrintsInTheScreensFixedPitchFont() {
        CMainFrame frame;
        CWexleyTermView* view = frame.NewTerminal();
        view->Session().ShowReceived("1) Speed   2) Loop\r\n10) Wide  11) Narrow\r\n");
        QTemporaryDir dir;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("screen.pdf")));
        const QFont font = view->PaintPrint(&printer);
        QVERIFY(QFontInfo(font).fixedPitch());
        const QFontMetricsF metrics(font, &printer);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("i")),
                 metrics.horizontalAdvance(QStringLiteral("W")));
        const qreal columns = metrics.horizontalAdvance(QString(80, QLatin1Char('M')));
        const int page = printer.pageLayout().paintRectPixels(printer.resolution()).width();
        QVERIFY2(columns <= page && columns > 0.9 * page,
                 qPrintable(QStringLiteral("80 columns %1 on a page %2").arg(columns).arg(page)));
    }

    // Numbers that do not fit a setting are refused like any other garbage, not cut short.
    void OutOfRangeSettingsGiveTheFallback() {
        struct Case {
            const char* stored;
            int read;
        };
        QtSettings settings;
        for (const Case& c :
             {Case{"99999999999999", -1}, Case{"2147483648", -1}, Case{"-2147483649", -1},
              Case{"99999999999999999999999", -1}, Case{"2147483647", 2147483647}, Case{"-5", -5},
              Case{"12abc", -1}, Case{"", -1}}) {
            QtSettings::Store().setValue(QStringLiteral("Ports/COM"),
                                         QString::fromLatin1(c.stored));
            QCOMPARE(settings.GetInt("Ports", "COM", -1), c.read);
        }
        QtSettings::Store().setValue(QStringLiteral("Ports/COM"), QStringLiteral("99999999999999"));
        CMainFrame frame;
        CWexleyTermView* view = frame.NewTerminal();
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - Select COM Port!"));
        QCOMPARE(view->Session().PortNumber(), -1);
        QtSettings::Store().remove(QStringLiteral("Ports"));
    }

    // The status bar shows a long message beside the key indicators, on one line as far as it
    // fits, and whole in its tooltip.
    void ALongStatusMessageIsWhollyReadable() {
        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CWexleyTermView* view = frame.NewTerminal();
        const std::string hint =
            OpenErrorText(SerialError::PermissionDenied, "/dev/ttyUSB0", "Permission denied");
        view->SetMessageText(hint);
        QTest::qWait(100);
        QLabel* message = nullptr;
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
            message = label->text() == QString::fromStdString(hint) ? label : message;
        }
        QVERIFY(message != nullptr && message->isVisible());
        const QRect room = message->contentsRect();
        const QFontMetrics metrics(message->font());
        QVERIFY2(metrics.height() <= room.height(),
                 qPrintable(QStringLiteral("a line needs %1, has %2")
                                .arg(metrics.height())
                                .arg(room.height())));
        QVERIFY(frame.statusBar()->geometry().right() <= frame.rect().right());
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
            if (label != message && label->isVisible()) {
                QVERIFY(!label->geometry().intersects(message->geometry()));
            }
        }
        QHelpEvent help(QEvent::ToolTip, room.center(), message->mapToGlobal(room.center()));
        QApplication::sendEvent(message, &help);
        QTRY_COMPARE(QToolTip::text(), QString::fromStdString(hint));
    }

    // The status bar is one line high whatever it shows: a long message is cut to one line
    // (whole in its tooltip), and neither the port and rate field nor the key indicators
    // lighting move it, so the bottom row of the terminal window stays in sight.
    void TheStatusBarKeepsItsHeight() {
        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CWexleyTermView* view = frame.NewTerminal();
        QTest::qWait(50);
        QStatusBar* bar = frame.statusBar();
        const int height = bar->height();
        QWidget* terminal = view->parentWidget();
        const QString address = QStringLiteral("rfc2217://") + QString(60, QLatin1Char('a')) +
                                QStringLiteral(".controllers.stage-left.example.org:7000");
        const QString message =
            QStringLiteral(
                "The serial device %1 could not be opened: Connection refused. %1 "
                "is tried again in 32 s.")
                .arg(address);
        view->SetMessageText(message.toStdString());
        QLabel* shown = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>()) {
            shown = label->text() == message ? label : shown;
        }
        QVERIFY(shown != nullptr);
        QVERIFY(!shown->wordWrap());
        QCOMPARE(shown->toolTip(), message);
        QList<QLabel*> indicators;
        for (const char* name : {"CAP", "NUM", "SCRL"}) {
            for (QLabel* label : bar->findChildren<QLabel*>()) {
                if (label->text() == QLatin1String(name)) {
                    indicators.append(label);
                }
            }
        }
        QCOMPARE(indicators.size(), 3);
        QLabel* portRate = bar->findChild<QLabel*>(QStringLiteral("portRate"));
        QVERIFY(portRate != nullptr && portRate == frame.PortRateLabel());
        const QString portRates[] = {QStringLiteral("COM120 1000000"), address + " 115200",
                                     QString(), QStringLiteral("COM7 9600")};
        for (int round = 0; round < 4; ++round) {
            for (QLabel* indicator : indicators) {
                indicator->setEnabled(round % 2 == 0);
            }
            frame.SetPortRate(portRates[round]);
            if (round == 2) {
                view->SetMessageText("Ready");
            }
            QTest::qWait(20);
            QCOMPARE(bar->height(), height);
            QCOMPARE(portRate->isVisible(), !portRates[round].isEmpty());
            QCOMPARE(portRate->text(), portRates[round]);
            QVERIFY(shown->height() < 2 * shown->fontMetrics().lineSpacing());
            // In a row, within the bar: message, port and rate, indicators.
            QList<QLabel*> row = {shown, portRate};
            row.append(indicators);
            row.removeIf([](QLabel* label) { return !label->isVisible(); });
            for (qsizetype i = 1; i < row.size(); ++i) {
                QVERIFY(row[i - 1]->geometry().right() < row[i]->geometry().left());
            }
            QVERIFY(row.last()->geometry().right() < bar->width());
            QVERIFY(shown->width() > bar->width() / 3);
            const QRect inArea(terminal->mapTo(&frame, QPoint(0, 0)), terminal->size());
            QVERIFY2(inArea.bottom() < bar->geometry().top(),
                     qPrintable(QStringLiteral("the terminal window ends at %1, the bar starts "
                                               "at %2")
                                    .arg(inArea.bottom())
                                    .arg(bar->geometry().top())));
        }
    }

    // A "Devices" entry that is a folder is reported as what it is, with the system's words.
    void AFolderMappedAsAPortSaysWhy() {
        QTemporaryDir dir;
        QSettings& store = QtSettings::Store();
        store.setValue(QStringLiteral("Devices/COM93"), dir.path());
        QtSettings settings;
        QVERIFY(LoadSystemPorts(settings.DeviceMap(), nullptr));
        CMainFrame frame;
        CWexleyTermView* view = frame.NewTerminal();
        QVERIFY(!view->Session().BindPort(93, ""));
        QCOMPARE(frame.MessageText(), QStringLiteral("The serial device %1 (COM93) could not be "
                                                     "opened: Is a directory. The window binds "
                                                     "it when it can.")
                                          .arg(dir.path()));
        store.remove(QStringLiteral("Devices"));
        LoadSystemPorts({}, nullptr);
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::FilesTest)
#include "FilesTest.moc"
