// Card output pushed through a pty as fast as the window reads it, polling every millisecond
// with capture on: 10 MB of busy card text, and a minute of hostile noise. The capture must
// hold exactly what was sent, and the program's memory must stay bounded.
#include <QFile>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CardSim.h"
#include "Noise.h"
#include "QtSettings.h"
#include "ResidentMemory.h"
#include "SerialSupport.h"
#include "SystemPorts.h"

namespace wexley {

namespace {

// A terminal window bound to a simulated bus at 1 Mbit/s, capturing; the flood starts when
// the window polls every millisecond.
struct FloodRig {
    explicit FloodRig(sim::SimOptions options) {
        sim::CardSpec card;
        sim::ParseCardSpec("00", card, nullptr);
        options.cards.push_back(card);
        options.linkPath = dir.filePath(QStringLiteral("bus")).toStdString();
        options.floodBytesPerSecond = sim::kFloodUnlimited;
        options.floodPaused = true;
        bus = std::make_unique<sim::CardSim>(options);
    }

    bool Start() {
        std::string error;
        if (!bus->Start(&error)) {
            qWarning("%s", error.c_str());
            return false;
        }
        QtSettings::Store().setValue(QStringLiteral("Devices/COM77"),
                                     dir.filePath(QStringLiteral("bus")));
        QtSettings settings;
        LoadSystemPorts(settings.DeviceMap(), nullptr);
        view = frame.NewTerminal();
        if (!view->Session().BindPort(77, "bus (COM77)") || !file.Open(CapturePath())) {
            return false;
        }
        rssBefore = ResidentKilobytes();
        view->Session().OnNewBaudRate(1000000);
        if (bus->BusRate() != 1000000) {
            return false;
        }
        // After the rate change, whose exchanges a capture records too: this one holds the
        // flood alone.
        view->Session().StartCapture(&file);
        bus->ResumeFlood();
        return true;
    }

    // Runs a real event loop (QTest's waits sleep between passes, which would throttle the
    // poll) until `done` holds or `limitMs` passes.
    void RunUntil(const std::function<bool()>& done, int limitMs) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        check.start(100);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    qint64 Captured() const { return QFileInfo(QString::fromStdString(CapturePath())).size(); }
    std::string CapturePath() const {
        return dir.filePath(QStringLiteral("capture.bin")).toStdString();
    }
    QByteArray StopAndRead() {
        view->Session().StopCapture();
        QFile captured(QString::fromStdString(CapturePath()));
        return captured.open(QIODevice::ReadOnly) ? captured.readAll() : QByteArray();
    }
    long Growth() const { return ResidentKilobytes() - rssBefore; }

    QTemporaryDir dir;
    std::unique_ptr<sim::CardSim> bus;
    CMainFrame frame;
    CWexleyTermView* view = nullptr;
    CaptureFile file;
    long rssBefore = 0;
};

bool MemoryBounded(long growthKb) {
#if defined(__SANITIZE_ADDRESS__)  // AddressSanitizer keeps freed memory in quarantine
    Q_UNUSED(growthKb);
    return true;
#else
    return growthKb < 32 * 1024;
#endif
}

}  // namespace

class FloodTest : public QObject {
    Q_OBJECT
private slots:
    void NoByteLostUnderAFlood() {
        constexpr std::size_t kBytes = 10 * 1024 * 1024;
        sim::SimOptions options;
        options.floodLimitBytes = kBytes;
        FloodRig rig(options);
        QVERIFY(rig.Start());
        rig.RunUntil([&] { return rig.Captured() >= static_cast<qint64>(kBytes); }, 240000);
        rig.RunUntil([] { return false; }, 200);  // nothing more may come
        const long growth = rig.Growth();
        QCOMPARE(rig.bus->FloodSent(), kBytes);
        const QByteArray got = rig.StopAndRead();
        QCOMPARE(got.size(), static_cast<qsizetype>(kBytes));
        const std::string sent = sim::FloodBytes(0, kBytes);
        QVERIFY2(std::memcmp(got.constData(), sent.data(), kBytes) == 0,
                 "the capture differs from what was sent");
        QVERIFY2(MemoryBounded(growth),
                 qPrintable(QStringLiteral("memory grew by %1 kB").arg(growth)));
    }

    // Random bytes, every ESC Y position, broken escapes, long lines, NUL runs and DC3/DC1
    // pairs for a minute at full speed. DC1 and DC3 are the line's flow control and never
    // reach the program; everything else must be in the capture, in order.
    void HostileInputForAMinute() {
        const int seconds = qEnvironmentVariableIntValue("WEXLEY_HOSTILE_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("WEXLEY_HOSTILE_SECONDS")
                                : 60;
        sim::SimOptions options;
        options.floodNoise = true;
        FloodRig rig(options);
        QVERIFY(rig.Start());
        int beats = 0;  // the interface thread keeps turning meanwhile
        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, [&beats] { ++beats; });
        heartbeat.start(100);
        rig.RunUntil([] { return false; }, seconds * 1000);
        rig.bus->PauseFlood();
        const long growth = rig.Growth();  // before this test builds its own copy of the stream
        // A write under way when the flood paused may still land: rebuild only when it does.
        std::size_t sent = 0;
        std::string expected;
        rig.RunUntil(
            [&] {
                if (rig.bus->FloodSent() != sent || expected.empty()) {
                    sent = rig.bus->FloodSent();
                    expected = sim::NoiseBytes(0, sent);
                    std::erase_if(expected, [](char c) { return c == 0x11 || c == 0x13; });
                }
                return rig.Captured() >= static_cast<qint64>(expected.size());
            },
            20000);
        const QByteArray got = rig.StopAndRead();
        qInfo("%zu hostile bytes in %d s, %d heartbeats, memory grew by %ld kB", sent, seconds,
              beats, growth);
        QVERIFY(sent > sim::NoisePeriod() / 4);
        QCOMPARE(static_cast<std::size_t>(got.size()), expected.size());
        QVERIFY2(std::memcmp(got.constData(), expected.data(), expected.size()) == 0,
                 "the capture differs from what was sent");
        QVERIFY2(beats >= seconds * 5, "the interface thread stalled");
        QVERIFY(rig.view->Session().EditScreen().Length() <= ScreenEmulation::kTextLimit + 6000);
        QVERIFY2(MemoryBounded(growth),
                 qPrintable(QStringLiteral("memory grew by %1 kB").arg(growth)));
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::FloodTest)
#include "FloodTest.moc"
