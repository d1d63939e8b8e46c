// The window's own keys against the card's, typed through a real X server with a window
// manager (run_under_x.sh --wm): Qt's shortcut map sees them as it does an operator's.
#include <QProcess>
#include <QtTest>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "Dialogs.h"
#include "MappedBus.h"
#include "QtSettings.h"
#include "ScreenWidget.h"

namespace wexley {

// Open... answers with a file; every other box or dialog fails the test.
class OpenOnlyDialogs : public Dialogs {
public:
    void Message(QWidget*, const QString& text, Icon) override { QFAIL(qPrintable(text)); }
    bool YesNo(QWidget*, const QString& text) override {
        qWarning("unexpected question: %s", qPrintable(text));
        return false;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        ++opened;
        return path;
    }
    bool Print(QWidget*, QPrinter&) override { return false; }
    void PageSetup(QWidget*, QPrinter&) override {}
    void PrintPreview(QWidget*, QPrinter&, const std::function<void(QPrinter*)>&) override {}

    QString path;
    int opened = 0;
};

class WindowKeysTest : public QObject {
    Q_OBJECT
private:
    OpenOnlyDialogs m_dialogs;
    MappedBus m_bus{QStringLiteral("keys")};

    // Makes the main window the active one, through the window manager as a click would.
    static void Activate(CMainFrame& frame) {
        const QString id = QString::number(frame.winId());
        // The window manager may take an activation it is not ready for without a word: ask
        // again until the window is active.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                return QTest::qWaitForWindowActive(&frame, 1000);
            },
            15000));
    }
    static void Press(const char* keys) {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                    QString::fromLatin1(keys)}),
                 0);
    }

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server and a window manager (run through run_under_x.sh --wm)");
        }
        Dialogs::Install(&m_dialogs);
        QtSettings::Store().remove(QStringLiteral("Ports"));
    }
    void cleanupTestCase() {
        Dialogs::Install(nullptr);
        m_bus.reset();
    }

    // Ctrl+Shift+O and Ctrl+Shift+N act without a terminal window and from inside one, while
    // Ctrl+N and Ctrl+O typed into a terminal window still reach the card as their bytes.
    void NewAndOpenKeysWorkAndCtrlLettersStayTheCards() {
        m_bus.StartInTest();
        m_dialogs.path = QDir::temp().filePath(QStringLiteral("show.A00"));
        CMainFrame frame;
        frame.show();
        Activate(frame);

        Press("ctrl+shift+o");
        QTRY_COMPARE(frame.Views().size(), 1);
        QCOMPARE(m_dialogs.opened, 1);
        Press("ctrl+shift+n");
        QTRY_COMPARE(frame.Views().size(), 2);

        CWexleyTermView* view = frame.ActiveView();
        QVERIFY(view->Session().BindPort(MappedBus::kPort, m_bus.Name().toStdString()));
        view->Screen().setFocus();
        QTest::qWait(50);
        const std::size_t before = m_bus->Received().size();
        Press("ctrl+n");
        Press("ctrl+o");
        QTRY_COMPARE(QByteArray::fromStdString(m_bus->Received().substr(before)),
                     QByteArray("\x0e\x0f"));
        QTest::qWait(100);
        QCOMPARE(frame.Views().size(), 2);
        QCOMPARE(m_dialogs.opened, 1);
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::WindowKeysTest)
#include "WindowKeysTest.moc"
