// A card that holds the line with XOFF, over a real pty: keys typed into the window wait
// without freezing it, and reach the card in order once it sends XON. Runs offscreen.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CardSim.h"
#include "MappedBus.h"
#include "QtSettings.h"
#include "ScreenWidget.h"

namespace wexley {

class XoffKeysTest : public QObject {
    Q_OBJECT
private:
    MappedBus m_bus{QStringLiteral("xoff")};

private slots:
    void init() { QtSettings::Store().remove(QStringLiteral("Ports")); }
    void cleanupTestCase() { m_bus.reset(); }

    void KeysWaitForXonWithoutFreezingTheWindow() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        view->Screen().setFocus();
        QSignalSpy messages(view, &CWexleyTermView::messageText);
        QTest::qWait(100);

        m_bus->Inject("\x13");
        QTest::qWait(200);  // the slave's line discipline has taken it
        const std::size_t before = m_bus->Received().size();

        // Steady ticks tell whether the event loop ran while the keys were typed.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        ticker.start(100);
        const QString keys = QStringLiteral("0123456789");
        for (const QChar key : keys) {
            QTest::keyClick(frame.windowHandle(), key.toLatin1());
            QTest::qWait(20);
        }
        QTest::qWait(300);
        ticker.stop();
        QVERIFY2(longestGap < 1000,
                 qPrintable(QStringLiteral("the window froze for %1 ms").arg(longestGap)));
        QCOMPARE(QString::fromStdString(m_bus->Received().substr(before)), QString());
        QCOMPARE(messages.count(QVariantList{QString::fromLatin1(TerminalSession::kOutputPaused)}),
                 1);

        m_bus->Inject("\x11");
        QTRY_COMPARE(QString::fromStdString(m_bus->Received().substr(before)), keys);
        QTRY_COMPARE(messages.last().at(0).toString(), QString());
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::XoffKeysTest)
#include "XoffKeysTest.moc"
