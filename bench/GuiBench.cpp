// One measured run of the terminal window on a card bus: binds the device at PATH as a port,
// changes to 1 Mbit/s (so the window polls every millisecond), captures what arrives, and
// after SECONDS prints what it absorbed and what it cost.
//   gui_bench PATH SECONDS
// Run it beside `cardsim --link PATH --flood RATE`; bench/gui_bench.sh does that for you.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <string>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "EventCounter.h"
#include "QtSettings.h"
#include "ResidentMemory.h"
#include "ScreenWidget.h"
#include "SerialSupport.h"
#include "SystemPorts.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: gui_bench PATH SECONDS\n", stderr);
        return 2;
    }
    qputenv("QT_NO_GLIB", "1");  // as the program does
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int seconds = std::atoi(argv[2]);
    wexley::QtSettings::Store().setValue(QStringLiteral("Devices/COM77"), path);
    wexley::QtSettings settings;
    wexley::LoadSystemPorts(settings.DeviceMap(), nullptr);

    wexley::CMainFrame frame;
    frame.show();
    wexley::CWexleyTermView* view = frame.NewTerminal();
    const std::string name = QFileInfo(path).fileName().toStdString() + " (COM77)";
    if (!view->Session().BindPort(77, name)) {
        std::fprintf(stderr, "gui_bench: cannot open %s\n", argv[1]);
        return 1;
    }
    view->Session().OnNewBaudRate(1000000);
    const QString capture = QDir::temp().filePath(QStringLiteral("gui-bench-capture"));
    wexley::CaptureFile file;
    file.Open(capture.toStdString());
    view->Session().StartCapture(&file);
    wexley::EventCounter counter(QEvent::Paint);
    view->Screen().viewport()->installEventFilter(&counter);

    // A second to settle, then the measured period.
    double cpuStart = 0;
    qint64 bytesStart = 0;
    QTimer::singleShot(1000, [&] {
        cpuStart = CpuSeconds();
        bytesStart = QFileInfo(capture).size();
        counter.count = 0;
    });
    QTimer::singleShot(1000 + seconds * 1000, [&] {
        const double cpu = CpuSeconds() - cpuStart;
        const qint64 bytes = QFileInfo(capture).size() - bytesStart;
        std::printf(
            "absorbed_bytes_per_s %.0f\nwire_ratio %.2f\ncpu_percent %.2f\n"
            "paints_per_s %.1f\nrss_kb %ld\nscreen_chars %d\n",
            static_cast<double>(bytes) / seconds, static_cast<double>(bytes) / seconds / 100000.0,
            100.0 * cpu / seconds, static_cast<double>(counter.count) / seconds,
            wexley::ResidentKilobytes(), view->Session().EditScreen().Length());
        std::fflush(stdout);
        QApplication::quit();
    });
    const int result = QApplication::exec();
    view->Session().StopCapture();
    QFile::remove(capture);
    return result;
}
