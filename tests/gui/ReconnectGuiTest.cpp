// A window whose bus vanishes and comes back on the same link binds it again by itself,
// woken by the main window's watch of the ports; Options > Reconnect Automatically is a checked
// menu item kept in the settings. Runs offscreen, over a real pty.
#include <QAction>
#include <QPushButton>
#include <QtTest>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CardSim.h"
#include "Ids.h"
#include "MappedBus.h"
#include "QtSettings.h"

namespace wexley {

class ReconnectGuiTest : public QObject {
    Q_OBJECT
private:
    MappedBus m_bus{QStringLiteral("reconnect")};

    static int StoredOption() {
        return QtSettings::Store().value(QStringLiteral("Options/Reconnect"), -1).toInt();
    }

private slots:
    void init() {
        QtSettings::Store().remove(QStringLiteral("Ports"));
        QtSettings::Store().remove(QStringLiteral("Options"));
    }
    void cleanupTestCase() { m_bus.reset(); }

    void TheWindowBindsTheReturningBusByItself() {
        m_bus.StartInTest();  // the main window watches the device map it starts with
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QTest::qWait(100);
        m_bus.reset();
        QTRY_COMPARE(view->windowTitle(), QString::fromLatin1(TerminalSession::kSelectPort));
        m_bus.StartInTest();
        QTRY_VERIFY_WITH_TIMEOUT(frame.MessageText().startsWith(QStringLiteral("Reconnected to ")),
                                 5000);
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - COM%1").arg(MappedBus::kPort));
        const std::size_t before = m_bus->Received().size();
        view->StatusButton().click();
        QTRY_VERIFY(m_bus->Received().substr(before).find("i00") != std::string::npos);
    }

    void TheOptionIsACheckedMenuItemKeptInTheSettings() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QAction* option = frame.Action(ids::kReconnect);
        QVERIFY(option != nullptr && option->isCheckable());
        QVERIFY(option->isChecked());
        QVERIFY(frame.RunCommand(ids::kReconnect));
        QVERIFY(!view->IsCommandChecked(ids::kReconnect));
        QCOMPARE(StoredOption(), 0);

        // Off: the bus's return leaves the window unbound.
        m_bus.reset();
        QTRY_COMPARE(view->windowTitle(), QString::fromLatin1(TerminalSession::kSelectPort));
        m_bus.StartInTest();
        QTest::qWait(1000);
        QCOMPARE(view->windowTitle(), QString::fromLatin1(TerminalSession::kSelectPort));

        QVERIFY(frame.RunCommand(ids::kReconnect));
        QCOMPARE(StoredOption(), 1);
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::ReconnectGuiTest)
#include "ReconnectGuiTest.moc"
