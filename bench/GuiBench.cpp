// One run of the terminal window on a card bus: binds the device at PATH as a port, changes
// to RATE bit/s (default 1000000; 9600 keeps the rate it binds at), captures what arrives,
// and after SECONDS prints, as key/value lines, what reached the emulation over the last
// SECONDS - 1 (the first second settles), how often the screen painted, and when the screen
// last showed new bytes. Processor time, wakeups and memory are measured from outside by
// bench/gui_bench.sh, the same way as for any other program. With --monitor the window's
// line monitor is open the whole time, as an operator watching the line has it.
//   gui_bench [--monitor] PATH SECONDS [RATE]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CaptureFile.h"
#include "LineMonitorWindow.h"
#include "QtSettings.h"
#include "ScreenWidget.h"
#include "SerialSupport.h"
#include "ShownBytes.h"
#include "SystemPorts.h"

int main(int argc, char** argv) {
    const bool monitor = argc > 1 && std::string(argv[1]) == "--monitor";
    if (monitor) {
        --argc;
        ++argv;
    }
    if (argc != 3 && argc != 4) {
        std::fputs("usage: gui_bench [--monitor] PATH SECONDS [RATE]\n", stderr);
        return 2;
    }
    qputenv("QT_NO_GLIB", "1");  // as the program does
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const int rate = argc == 4 ? std::atoi(argv[3]) : 1000000;
    if (seconds < 2 || rate <= 0) {
        std::fputs("gui_bench: SECONDS must be at least 2, RATE positive\n", stderr);
        return 2;
    }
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
    if (rate != 9600) {
        view->Session().OnNewBaudRate(rate);
    }
    const QString capture = QDir::temp().filePath(QStringLiteral("gui-bench-capture"));
    wexley::CaptureFile file;
    file.Open(capture.toStdString());
    wexley::ShownBytes shown(file);
    view->Session().StartCapture(&shown);
    view->Screen().viewport()->installEventFilter(&shown);
    if (monitor) {
        view->ShowLineMonitor();
    }

    std::size_t bytesStart = 0;
    int paintsStart = 0;
    QTimer::singleShot(1000, [&] {
        bytesStart = shown.Received();
        paintsStart = shown.Paints();
    });
    QTimer::singleShot(seconds * 1000, [&] {
        const double measured = seconds - 1;
        const double bytes = static_cast<double>(shown.Received() - bytesStart);
        std::printf(
            "absorbed_bytes_per_s %.0f\nwire_ratio %.2f\npaints_per_s %.1f\nscreen_chars %d\n"
            "received_bytes %zu\nlast_shown_at %.6f\nlast_received_at %.6f\nunshown_bytes %zu\n",
            bytes / measured, bytes / measured / 100000.0,
            (shown.Paints() - paintsStart) / measured, view->Session().EditScreen().Length(),
            shown.Received(), shown.LastShownAt(), shown.LastReceivedAt(), shown.Unshown());
        std::fflush(stdout);
        QApplication::quit();
    });
    const int result = QApplication::exec();
    view->Session().StopCapture();
    QFile::remove(capture);
    return result;
}
