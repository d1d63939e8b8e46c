// No byte lost: 10 MB of card output pushed through a pty as fast as the window reads it,
// polling every millisecond with capture on. The capture must hold exactly what was sent,
// and the program's memory must stay bounded.
#include <QFile>
#include <QtTest>
#include <string>

#include "app/CMainFrame.h"
#include "app/QtSettings.h"
#include "platform/linux/ResidentMemory.h"
#include "platform/linux/SystemPorts.h"
#include "ports/SerialSupport.h"
#include "terminal/CWexleyTermView.h"
#include "tools/cardsim/CardSim.h"

namespace wexley {

class FloodTest : public QObject {
    Q_OBJECT
private slots:
    void NoByteLostUnderAFlood() {
        constexpr std::size_t kBytes = 10 * 1024 * 1024;
        sim::SimOptions options;
        sim::CardSpec card;
        sim::ParseCardSpec("00", card, nullptr);
        options.cards.push_back(card);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("bus"));
        options.linkPath = link.toStdString();
        options.floodBytesPerSecond = sim::kFloodUnlimited;
        options.floodLimitBytes = kBytes;
        options.floodPaused = true;  // until the window polls every millisecond
        sim::CardSim bus(options);
        std::string error;
        QVERIFY2(bus.Start(&error), error.c_str());
        QtSettings::Store().setValue(QStringLiteral("Devices/COM77"), link);
        QtSettings settings;
        SystemPortSource().SetDeviceMap(settings.DeviceMap());
        g_serialSupport.Refresh();

        CMainFrame frame;
        CWexleyTermView* view = frame.NewTerminal();
        QVERIFY(view->Session().BindPort(77, "bus (COM77)"));
        const QString capture = dir.filePath(QStringLiteral("capture.bin"));
        CaptureFile file;
        QVERIFY(file.Open(capture.toStdString()));
        view->Session().m_emulation.StartCapture(&file);
        const long rssBefore = ResidentKilobytes();
        view->Session().OnNewBaudRate(1000000);
        QCOMPARE(bus.BusRate(), 1000000);
        // After the rate change: its exchanges read (and drop) what arrives meanwhile.
        bus.ResumeFlood();

        // A real event loop: QTest's waits sleep between passes, which would throttle the poll.
        QEventLoop loop;
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (QFileInfo(capture).size() >= static_cast<qint64>(kBytes)) {
                loop.quit();
            }
        });
        check.start(100);
        QTimer::singleShot(240000, &loop, &QEventLoop::quit);
        loop.exec();
        QTimer::singleShot(200, &loop, &QEventLoop::quit);  // nothing more may come
        loop.exec();
        const long rssAfter = ResidentKilobytes();
        view->Session().m_emulation.StopCapture();
        QCOMPARE(bus.FloodSent(), kBytes);
        QFile captured(capture);
        QVERIFY(captured.open(QIODevice::ReadOnly));
        const QByteArray got = captured.readAll();
        QCOMPARE(got.size(), static_cast<qsizetype>(kBytes));
        const std::string sent = sim::FloodBytes(0, kBytes);
        QVERIFY2(std::memcmp(got.constData(), sent.data(), kBytes) == 0,
                 "the capture differs from what was sent");
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer keeps freed memory in quarantine
        QVERIFY2(rssAfter - rssBefore < 32 * 1024,
                 qPrintable(QStringLiteral("memory grew by %1 kB").arg(rssAfter - rssBefore)));
#else
        Q_UNUSED(rssBefore);
        Q_UNUSED(rssAfter);
#endif
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::FloodTest)
#include "FloodTest.moc"
