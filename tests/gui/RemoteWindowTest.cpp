// A terminal window bound to the simulated bus through a real ser2net, which is then killed:
// the window says so once, then nothing wakes it but, at most, a slow retry. Counted are the
// events that reach the window, not the time it takes. Runs offscreen.
#include <signal.h>

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QtTest>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "QtSettings.h"
#include "ServedBus.h"
#include "SystemPorts.h"

namespace wexley {

// Counts the poll timer's ticks and the device's wake-ups of one window.
class WakeCounter : public QObject {
public:
    explicit WakeCounter(QObject* view) : m_view(view) {}
    int timers = 0;
    int readable = 0;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        timers += event->type() == QEvent::Timer && target == m_view ? 1 : 0;
        readable += event->type() == QEvent::SockAct &&
                            qobject_cast<QSocketNotifier*>(target) != nullptr &&
                            target->parent() == m_view
                        ? 1
                        : 0;
        return false;
    }

private:
    QObject* m_view;
};

class RemoteWindowTest : public QObject {
    Q_OBJECT
private:
    static constexpr int kPort = 78;
    static constexpr int kSlowestRetryMs = 2000;  // a network port may retry this often
    static constexpr int kWatchMs = 2500;

private slots:
    void AKilledServerIsReportedOnceAndTheWindowSleeps() {
        if (!test::Ser2netServer::Installed()) {
            QSKIP("ser2net is not installed (apt-get install ser2net)");
        }
        test::ServedBus bus(test::CardZero());
        std::string error;
        QVERIFY2(bus.Start(error), error.c_str());
        test::Ser2netServer& server = bus.server;
        const QString url = QString::fromStdString(server.Url());
        QtSettings::Store().setValue(QStringLiteral("Devices/COM%1").arg(kPort), url);
        QtSettings settings;
        QVERIFY(LoadSystemPorts(settings.DeviceMap(), &error));

        CMainFrame frame;
        frame.show();
        CWexleyTermView* view = frame.NewTerminal();
        const QString name =
            url.mid(url.indexOf(QStringLiteral("//")) + 2) + QStringLiteral(" (COM%1)").arg(kPort);
        QVERIFY(view->Session().BindPort(kPort, name.toStdString()));
        QSignalSpy messages(view, &CWexleyTermView::messageText);
        QTest::qWait(200);

        server.Stop(SIGKILL);
        const QString gone = url + QStringLiteral(" (COM%1) has gone away").arg(kPort);
        auto goneCount = [&] {
            int count = 0;
            for (const QList<QVariant>& message : messages) {
                count += message.at(0).toString().contains(gone) ? 1 : 0;
            }
            return count;
        };
        QTRY_COMPARE(goneCount(), 1);

        WakeCounter counter(view);
        qApp->installEventFilter(&counter);
        QTest::qWait(kWatchMs);
        qApp->removeEventFilter(&counter);
        QVERIFY2(counter.timers <= kWatchMs / kSlowestRetryMs + 1,
                 qPrintable(QStringLiteral("%1 poll ticks").arg(counter.timers)));
        QCOMPARE(counter.readable, 0);
        QCOMPARE(goneCount(), 1);
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::RemoteWindowTest)
#include "RemoteWindowTest.moc"
