// A terminal window on a port served across the network, against a scripted server on the
// loopback: it works as on a local port, a lost connection is told once, and a server that
// keeps the open waiting does not freeze the windows.
#include <QComboBox>
#include <QtTest>
#include <cstdio>
#include <string>

#include "AMiniTessel.h"
#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "PortChooserDialog.h"
#include "QtSettings.h"
#include "RecordingLinkUi.h"
#include "ScreenWidget.h"
#include "ScriptedRfc2217Server.h"
#include "SystemPorts.h"
#include "SystemSerialDevice.h"
#include "TerminalSession.h"

namespace wexley {

namespace {

constexpr int kPort = 94;

void MapPort(const std::string& address) {
    QtSettings::Store().setValue(QStringLiteral("Devices/COM%1").arg(kPort),
                                 QString::fromStdString(address));
    QtSettings settings;
    LoadSystemPorts(settings.DeviceMap(), nullptr);
}

}  // namespace

class NetworkPortTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        QtSettings::Store().remove(QStringLiteral("Devices"));
        LoadSystemPorts({}, nullptr);
    }

    void ANetworkPortWorksLikeALocalOne() {
        test::ScriptedRfc2217Server server({});
        MapPort(server.Address());
        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CWexleyTermView* view = frame.NewTerminal();
        const std::string where = server.Address().substr(10);
        QVERIFY(view->Session().BindPort(kPort, where + " (COM94)"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - COM94"));

        server.Send("Card 1A ready" + test::IAC + test::IAC + "\r\n");
        QTRY_VERIFY(view->Screen().DisplayText().contains(QStringLiteral("Card 1A ready\u00FF")));
        QTest::keyClicks(view->Screen().viewport(), QStringLiteral("ab"));
        QTRY_VERIFY(server.Data().find("ab") != std::string::npos);

        server.Hangup();
        const QString gone = QStringLiteral("The serial device %1 (COM%2) has gone away.")
                                 .arg(QString::fromStdString(server.Address()))
                                 .arg(kPort);
        QTRY_COMPARE(frame.MessageText(), gone);
        QCOMPARE(view->Session().PortNumber(), -1);
    }

    // The server moved to another port and the operator edits the address in the settings
    // file, as an editor saves it (a new file renamed over the old): the window that waits
    // for the old address binds the new one, without a restart.
    void AnEditedAddressIsFollowed() {
        std::string gone;
        {
            test::ScriptedRfc2217Server old({});
            gone = old.Address();
        }
        MapPort(gone);
        QtSettings::Store().sync();
        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CWexleyTermView* view = frame.NewTerminal();
        QVERIFY(!view->Session().BindPort(kPort, ""));
        QVERIFY(view->Session().Port().Wanted());

        test::ScriptedRfc2217Server moved({});
        QVERIFY(moved.Address() != gone);
        const QString file = QtSettings::Store().fileName();
        QFile current(file);
        QVERIFY(current.open(QIODevice::ReadOnly));
        const QByteArray text = current.readAll().replace(
            QByteArray::fromStdString(gone), QByteArray::fromStdString(moved.Address()));
        current.close();
        QFile edited(file + QStringLiteral(".new"));
        QVERIFY(edited.open(QIODevice::WriteOnly));
        edited.write(text);
        edited.close();
        QVERIFY(::rename(qPrintable(edited.fileName()), qPrintable(file)) == 0);

        QTRY_COMPARE(view->Session().PortNumber(), kPort);
        QCOMPARE(view->Session().Identity(), moved.Address());
        QVERIFY(moved.Saw(test::IAC + test::WILL + test::COM));
    }

    // The windows repaint while the server keeps the open waiting; the status bar then says
    // which port and why.
    void ASilentServerDoesNotFreezeTheWindows() {
        test::ScriptedRfc2217Server silent({"", {}, true});
        MapPort(silent.Address());
        CMainFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CWexleyTermView* view = frame.NewTerminal();
        int ticks = 0;
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
        clock.start(100);
        QVERIFY(!view->Session().BindPort(kPort, ""));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(frame.MessageText(),
                 QStringLiteral("The serial device %1 (COM%2) could not be opened: no answer to "
                                "the negotiation within 3 s. The window binds it when it can.")
                     .arg(QString::fromStdString(silent.Address()))
                     .arg(kPort));
    }

    // OK on a network port that cannot be opened keeps the dialog up and says why there.
    void TheDialogSaysWhyANetworkPortDidNotOpen() {
        std::string address;
        {
            test::ScriptedRfc2217Server gone({});
            address = gone.Address();  // nobody listens there any more
        }
        MapPort(address);
        SystemSerialDevice device;
        test::RecordingLinkUi ui;
        AMiniTessel link(device, SystemClock(), ui, &g_serialSupport);
        PortChooserDialog dialog(link, g_serialSupport, PortChoice{});
        const QString item =
            QStringLiteral("%1 (COM%2)").arg(QString::fromStdString(address.substr(10))).arg(kPort);
        dialog.PortList().setCurrentIndex(dialog.PortList().findText(item));
        QVERIFY2(dialog.PortList().currentIndex() > 0, qPrintable(item));
        dialog.show();
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.FailureText(),
                 QStringLiteral("The serial device %1 (COM%2) could not be opened: connection "
                                "refused.")
                     .arg(QString::fromStdString(address))
                     .arg(kPort));
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::NetworkPortTest)
#include "NetworkPortTest.moc"
