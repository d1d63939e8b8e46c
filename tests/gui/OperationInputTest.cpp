// Find Cards and Send File to Card on the simulated card bus, driven as an operator would:
// mouse and keys go through the windows (QWindow), as a window system delivers them, while
// the operation holds the interface thread. Runs without a display (offscreen).
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CardSim.h"
#include "Dialogs.h"
#include "Ids.h"
#include "MappedBus.h"
#include "OperationGate.h"
#include "ProgressDialog.h"
#include "QtSettings.h"
#include "RecordingDialogs.h"
#include "ScreenWidget.h"
#include "SerialSupport.h"
#include "SystemPorts.h"
#include "WindowFixture.h"

namespace wexley {

ProgressDialog* ShownProgress() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<ProgressDialog*>(top);
            progress && progress->isVisible()) {
            return progress;
        }
    }
    return nullptr;
}

class OperationInputTest : public QObject {
    Q_OBJECT
private:
    WindowFixture m_fixture{QStringLiteral("op")};
    RecordingDialogs& m_dialogs = m_fixture.dialogs;
    MappedBus& m_bus = m_fixture.bus;

    static std::size_t Probes(const std::string& bytes) {
        std::size_t count = 0;
        for (std::size_t at = bytes.find('i'); at != std::string::npos;
             at = bytes.find('i', at + 1)) {
            ++count;
        }
        return count;
    }

private slots:
    void initTestCase() { m_fixture.Begin(); }
    void cleanupTestCase() { m_fixture.End(); }
    void init() { m_fixture.Reset(QStringLiteral("Ports")); }

    void CancelByMouseOrEscapeThroughTheWindow_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("escape");
        QTest::newRow("Find Cards, click Cancel") << ids::kFindCards << false;
        QTest::newRow("Find Cards, Escape") << ids::kFindCards << true;
        QTest::newRow("Send File, click Cancel") << ids::kSendFile << false;
        QTest::newRow("Send File, Escape") << ids::kSendFile << true;
    }

    // While the operation runs: a key typed into the terminal waits, and Cancel (a click on
    // the button, or Escape) ends the operation at its next step.
    void CancelByMouseOrEscapeThroughTheWindow() {
        QFETCH(int, command);
        QFETCH(bool, escape);
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        view->Screen().setFocus();
        QTemporaryDir dir;
        const int fileSize = 400;  // 4 s at 10 ms a byte
        if (command == ids::kSendFile) {
            m_dialogs.openPath = dir.filePath(QStringLiteral("show.A00"));
            QFile file(m_dialogs.openPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(fileSize, 'f'));
            file.close();
            view->findChild<QComboBox*>()->setCurrentIndex(2);  // 10 ms
        }
        QTest::qWait(50);
        const std::size_t before = m_bus->Received().size();

        // Steps taken from inside the operation, whenever it lets the event loop run.
        enum class Step { WaitForProgress, TypeKey, Cancel, Done };
        Step step = Step::WaitForProgress;
        QElapsedTimer shown;
        std::size_t atCancel = 0;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, [&] {
            ProgressDialog* progress = ShownProgress();
            switch (step) {
                case Step::WaitForProgress:
                    if (progress != nullptr) {
                        shown.start();
                        step = Step::TypeKey;
                    }
                    break;
                case Step::TypeKey:
                    if (shown.elapsed() >= 400) {
                        QTest::keyClick(frame.windowHandle(), Qt::Key_Q);
                        step = Step::Cancel;
                    }
                    break;
                case Step::Cancel:
                    if (progress == nullptr || shown.elapsed() < 800) {
                        break;
                    }
                    atCancel = m_bus->Received().size();
                    if (escape) {
                        QTest::keyClick(progress->windowHandle(), Qt::Key_Escape);
                    } else {
                        QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {},
                                          progress->CancelButton().geometry().center());
                    }
                    step = Step::Done;
                    break;
                case Step::Done:
                    break;
            }
        });
        driver.start();
        QVERIFY(frame.RunCommand(command));
        driver.stop();
        QCOMPARE(step, Step::Done);
        QVERIFY(view->Session().Mode() == TermMode::Idle);
        QTest::qWait(300);  // what was written before Cancel has crossed the line
        const std::string during = m_bus->Received().substr(before);
        const std::string afterCancel = m_bus->Received().substr(atCancel);

        if (command == ids::kFindCards) {
            const QString text = view->Screen().DisplayText();
            QVERIFY2(text.endsWith(QStringLiteral("\nOperation Canceled.\n")), qPrintable(text));
            QVERIFY2(Probes(afterCancel) <= 1, afterCancel.c_str());  // within one probe
            QVERIFY(Probes(during) < 256);
        } else {
            QCOMPARE(frame.MessageText(), QStringLiteral("Download cancelled."));
            const std::size_t sent =
                static_cast<std::size_t>(std::count(during.begin(), during.end(), 'f'));
            QVERIFY2(sent < static_cast<std::size_t>(fileSize), qPrintable(QString::number(sent)));
            QVERIFY(std::count(afterCancel.begin(), afterCancel.end(), 'f') <= 256);
        }
        // The key typed meanwhile goes to the card after the operation's last byte.
        QTRY_VERIFY(m_bus->Received().substr(before).find('q') != std::string::npos);
        const std::string all = m_bus->Received().substr(before);
        const char last = command == ids::kFindCards ? 'i' : 'f';
        QVERIFY2(all.find('q') > all.rfind(last), all.c_str());
        QVERIFY(m_dialogs.messages.isEmpty());
        m_bus.reset();
    }

    void AVanishedBusInterruptsTheOperation_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("words");
        QTest::newRow("Find Cards")
            << ids::kFindCards << "Search interrupted: the serial device has gone away.";
        QTest::newRow("Send File")
            << ids::kSendFile << "Download interrupted: the serial device has gone away.";
    }

    // The bus goes away in the middle of the operation: it ends by saying so, once, with no
    // message box, and Reset Com Port binds the port again when the bus is back.
    void AVanishedBusInterruptsTheOperation() {
        QFETCH(int, command);
        QFETCH(QString, words);
        // No wait outlives the descriptor the vanish closed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QSocketNotifier")));
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QTemporaryDir dir;
        m_dialogs.openPath = dir.filePath(QStringLiteral("show.A00"));
        QFile file(m_dialogs.openPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(400, 'f'));  // 4 s at 10 ms a byte, after a 2 s pause
        file.close();
        view->findChild<QComboBox*>()->setCurrentIndex(2);
        QTimer::singleShot(command == ids::kFindCards ? 1500 : 3000, [this] { m_bus->Vanish(); });
        QVERIFY(frame.RunCommand(command));
        QCOMPARE(frame.MessageText(), words);
        const QString text = view->Screen().DisplayText();
        if (command == ids::kFindCards) {
            QVERIFY2(text.startsWith(QStringLiteral("Available Cards:\n\n00 Present\n")),
                     qPrintable(text));
            QVERIFY2(text.endsWith(QLatin1Char('\n') + words + QLatin1Char('\n')),
                     qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("All Cards located.")));
        }
        QTest::qWait(200);
        QCOMPARE(frame.MessageText(), words);  // said once, not overwritten
        // And in a box, which stays until it is read whatever the status bar says next.
        QCOMPARE(m_dialogs.messages, QStringList{words});
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - Select COM Port!"));

        m_bus.reset();
        m_bus.StartInTest();
        QVERIFY(view->IsCommandEnabled(ids::kResetComPort));
        QVERIFY(frame.RunCommand(ids::kResetComPort));
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - COM77"));
        QCOMPARE(frame.MessageText(), QStringLiteral("Ready"));
        QCOMPARE(m_dialogs.messages, QStringList{words});
        m_bus.reset();
    }

    // The status bar shows the active window's port and the rate its line runs at.
    void TheStatusBarShowsThePortAndRate() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QCOMPARE(frame.PortRateLabel()->text(), QStringLiteral("COM77  9600 bit/s"));
        QVERIFY(frame.RunCommand(ids::kBaud4800 + 2));  // 19.2k
        QCOMPARE(frame.PortRateLabel()->text(), QStringLiteral("COM77  19200 bit/s"));
        m_bus->Vanish();
        QTRY_COMPARE(frame.PortRateLabel()->text(), QStringLiteral("COM77  away"));
        m_bus.reset();
    }

    // A box raised inside an operation (Find Cards on a window without a port: "Bad port
    // number") is answered by its keys, and the program goes on.
    void ABoxRaisedDuringAnOperationTakesItsKeys() {
        Dialogs::Install(nullptr);  // the program's own boxes
        CMainFrame frame;
        frame.show();
        CWexleyTermView* view = frame.NewTerminal();
        QVERIFY(view->Session().PortNumber() < 0);
        QString shown;
        int unanswered = 0;
        QTimer driver;
        driver.setInterval(50);
        connect(&driver, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            if (shown.isEmpty()) {
                shown = box->text();
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            } else if (++unanswered > 20) {
                box->done(0);  // the key never reached it: end it, so that the test ends
            }
        });
        driver.start();
        QVERIFY(frame.RunCommand(ids::kFindCards));
        driver.stop();
        Dialogs::Install(&m_dialogs);
        QCOMPARE(shown, QStringLiteral("Bad port number"));
        QCOMPARE(unanswered, 0);
        QVERIFY(view->Session().Mode() == TermMode::Idle);
        QVERIFY(!OperationGate::Active());
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::OperationInputTest)
#include "OperationInputTest.moc"
