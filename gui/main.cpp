// WexleyTerm: a terminal for show and animation controller cards on one serial bus.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "AAboutDlg.h"
#include "CMainFrame.h"
#include "CommandLine.h"
#include "Dialogs.h"
#include "ExitSignals.h"
#include "PixmapCacheTrim.h"
#include "ProgressDialog.h"
#include "QtSettings.h"
#include "SingleInstance.h"
#include "SystemPorts.h"
#include "Translations.h"
#include "WexleyVersion.h"

extern const char kWexleyVersionBlock[];

int main(int argc, char** argv) {
    // Answered before Qt starts, so they need no display.
    switch (wexley::ReadCommandLine(argc, argv)) {
        case wexley::CommandLineRequest::Help:
            wexley::PrintUsage(stdout);
            return 0;
        case wexley::CommandLineRequest::Version:
            std::fputs(wexley::VersionLine("wexleyterm").c_str(), stdout);
            return 0;
        case wexley::CommandLineRequest::Run:
            break;
    }
    // The plain event dispatcher wakes up for less than GLib's, which counts with a
    // poll every millisecond.
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WexleyTerm"));
    // Ties the windows to the desktop entry (Wayland uses it for the icon and the launcher).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvathterminal.WexleyTerm"));
    QApplication::setOrganizationName(QStringLiteral("Corvath Terminal"));
    QApplication::setWindowIcon(wexley::AppIcon());
    wexley::InstallTranslations(QLocale(), wexley::TranslationsDir());
    (void)kWexleyVersionBlock[0];
    const wexley::PixmapCacheTrim trim;

    // SIGTERM, SIGINT and SIGHUP end the program as File > Exit does. A signal may come while
    // a box or a card operation runs its own loop, where closing the windows would pull them
    // from under it: the operation is cancelled, every loop returns, and the main window
    // closes below, with nothing left on the stack.
    bool ending = false;
    wexley::ExitSignals exitSignals;
    QObject::connect(&exitSignals, &wexley::ExitSignals::received, [&ending] {
        ending = true;
        wexley::ProgressDialog::CancelAll();
        QApplication::exit(0);
    });

    const QStringList args = QApplication::arguments().mid(1);
    wexley::SingleInstance instance;
    switch (instance.Claim(args)) {
        case wexley::SingleInstance::Start::AskedOtherToShow:
            return 0;
        case wexley::SingleInstance::Start::OtherHoldsMarker:
            wexley::Dialogs::Current().Message(
                nullptr, QString::fromLatin1(wexley::SingleInstance::kAlreadyRunning),
                wexley::Dialogs::Icon::Error);
            return 0;
        case wexley::SingleInstance::Start::First:
            break;
    }

    // The port list is built once, now that the settings give the device map.
    wexley::QtSettings settings;
    std::string error;
    if (!wexley::LoadSystemPorts(settings.DeviceMap(), &error)) {
        wexley::Dialogs::Current().Message(nullptr, QString::fromStdString(error));
    }

    wexley::CMainFrame frame;
    QObject::connect(&instance, &wexley::SingleInstance::showRequested, &frame,
                     &wexley::CMainFrame::TakeHandOver);
    frame.show();
    if (args.isEmpty()) {
        frame.NewTerminal();
    } else {
        frame.OpenFile(args.first());
    }
    // A loop that a signal ended before this one started is over already.
    const int status = ending ? 0 : QApplication::exec();
    frame.close();
    return status;
}
