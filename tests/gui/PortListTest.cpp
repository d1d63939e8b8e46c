// The port list follows devices that come and go while the program runs.
#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "FakePortWatch.h"
#include "Ids.h"
#include "PortChooserDialog.h"
#include "PortEvents.h"
#include "Pty.h"
#include "QtSettings.h"
#include "SystemPorts.h"

namespace wexley {

namespace fs = std::filesystem;

// The first test drives PortEvents with a fake watch and counts its change signals. The other two
// put symbolic links to ptys in a temporary folder, map them to COM numbers in the settings, and
// create or remove the links while the port dialog or a terminal window is looking. The dialog
// holds up the command that opens it, so the steps inside it are queued on a timer before the
// command runs. Both tests end by clearing the device map, which outlives a single test.
class PortListTest : public QObject {
    Q_OBJECT

private slots:
    // Events that came together make one refresh; events that change no port make none.
    void ABurstIsOneChange() {
        auto owned = std::make_unique<test::FakePortWatch>();
        // The reference is taken before the move; it stays good while `events` owns the watch.
        test::FakePortWatch& watch = *owned;
        PortEvents events(std::move(owned));
        QSignalSpy changed(&events, &PortEvents::changed);
        // The five announcements come without a return to the event loop, so they are all pending
        // when it next runs.
        for (int i = 0; i < 5; ++i) {
            watch.Announce();
        }
        QTRY_COMPARE(changed.count(), 1);
        // The retry above stops at the first signal; this wait gives a second one time to show up.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 1);

        watch.meansChange = false;
        const int takes = watch.takes;
        watch.Announce();
        // A rise in `takes` shows that the event was really picked up. Without it, an unchanged
        // count could just mean that nothing had been handled yet.
        QTRY_VERIFY(watch.takes > takes);
        QTest::qWait(50);
        QCOMPARE(changed.count(), 1);
    }

    // With the Serial Port Interface dialog open, a simulator's link that appears in a
    // mapped folder joins the list, and the chosen port stays chosen; a chosen port whose
    // link goes stays chosen, marked, until it comes back.
    void TheOpenDialogFollowsTheDeviceMap() {
        QTemporaryDir dir;
        test::Pty first;
        test::Pty second;
        const QString one = dir.filePath(QStringLiteral("one"));
        const QString two = dir.filePath(QStringLiteral("two"));
        // Only the first link exists at the start. COM122 is mapped to a path with nothing there
        // yet, so the list must leave it out.
        fs::create_symlink(first.slavePath, one.toStdString());
        QtSettings::Store().setValue(QStringLiteral("Devices/COM121"), one);
        QtSettings::Store().setValue(QStringLiteral("Devices/COM122"), two);
        QtSettings settings;
        QVERIFY(LoadSystemPorts(settings.DeviceMap(), nullptr));
        CMainFrame frame;
        frame.show();
        frame.NewTerminal();

        // A failed check inside the lambda returns from the lambda alone, and the timer may find
        // no dialog. The flag is set at the very end, so it proves that every step ran.
        bool followed = false;
        auto follow = [&](PortChooserDialog& dialog) {
            QComboBox& list = dialog.PortList();
            const QString chosen = QStringLiteral("one (COM121)");
            // Index 0 is the " None" entry, so a real port has to be found above it.
            QVERIFY(list.findText(chosen) > 0);
            QCOMPARE(list.findText(QStringLiteral("two (COM122)")), -1);
            list.setCurrentIndex(list.findText(chosen));
            QTest::qWait(20);

            fs::create_symlink(second.slavePath, two.toStdString());
            QTRY_VERIFY(list.findText(QStringLiteral("two (COM122)")) > 0);
            QCOMPARE(list.currentText(), chosen);

            // This removes the link alone; the pty stays open, so the same device can come back
            // under the same name.
            fs::remove(one.toStdString());
            QTRY_COMPARE(list.currentText(), chosen + QLatin1String(PortChooserDialog::kGoneMark));
            fs::create_symlink(first.slavePath, one.toStdString());
            QTRY_COMPARE(list.currentText(), chosen);
            // The marked entry must give way to the plain one, not stay in the list beside it.
            QCOMPARE(list.findText(chosen + QLatin1String(PortChooserDialog::kGoneMark)), -1);
            followed = true;
        };
        // Queued first, because RunCommand returns only when the dialog closes; the shot fires in
        // the dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<PortChooserDialog*>(top)) {
                    follow(*dialog);
                    // Reached even when a check in `follow` fails, so the dialog closes and the
                    // test can end.
                    dialog->reject();
                }
            }
        });
        QVERIFY(frame.RunCommand(ids::kSerialPortInterface));
        QVERIFY(followed);
        QtSettings::Store().remove(QStringLiteral("Devices"));
        LoadSystemPorts({}, nullptr);
    }

    // OK on a port that went while the dialog was open: the window waits for it and binds it
    // when it is back. OK on " None": the window lets its port go.
    void OkOnAPortNotPresentWaitsForItAndNoneLetsGo() {
        QTemporaryDir dir;
        test::Pty pty;
        const QString three = dir.filePath(QStringLiteral("three"));
        fs::create_symlink(pty.slavePath, three.toStdString());
        QtSettings::Store().setValue(QStringLiteral("Devices/COM123"), three);
        QtSettings settings;
        QVERIFY(LoadSystemPorts(settings.DeviceMap(), nullptr));
        CMainFrame frame;
        frame.show();
        CWexleyTermView* view = frame.NewTerminal();
        const QString chosen = QStringLiteral("three (COM123)");
        // Opens the dialog and lets `choose` act on it. The timer's lambda holds references to
        // locals, which are still alive because RunCommand is waiting on the dialog. `choose` has
        // to close the dialog itself, or the command would not return.
        auto answer = [&](const std::function<void(PortChooserDialog&)>& choose) {
            QTimer::singleShot(0, this, [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (auto* dialog = qobject_cast<PortChooserDialog*>(top)) {
                        choose(*dialog);
                    }
                }
            });
            QVERIFY(frame.RunCommand(ids::kSerialPortInterface));
        };
        answer([&](PortChooserDialog& dialog) {
            QComboBox& list = dialog.PortList();
            list.setCurrentIndex(list.findText(chosen));
            fs::remove(three.toStdString());
            // Waiting for the mark makes sure that the list has noticed the loss before OK is
            // pressed; otherwise OK could still act on a port it takes for present.
            QTRY_COMPARE(list.currentText(), chosen + QLatin1String(PortChooserDialog::kGoneMark));
            dialog.accept();
        });
        QCOMPARE(view->Session().Port().status, PortStatus::Waiting);
        // The number is kept while waiting, since it tells the window which port to bind later.
        QCOMPARE(view->Session().Port().number, 123);
        QVERIFY2(frame.MessageText().contains(QStringLiteral("COM123")),
                 qPrintable(frame.MessageText()));
        fs::create_symlink(pty.slavePath, three.toStdString());
        // No command is given here: the link's return alone must make the window bind.
        QTRY_VERIFY2(view->Session().Port().status == PortStatus::Bound,
                     qPrintable(frame.MessageText()));
        QCOMPARE(view->Session().PortNumber(), 123);

        answer([](PortChooserDialog& dialog) {
            dialog.PortList().setCurrentIndex(0);
            dialog.accept();
        });
        QCOMPARE(view->Session().Port().status, PortStatus::None);
        QCOMPARE(frame.MessageText(), QStringLiteral("The window has no port now."));
        QtSettings::Store().remove(QStringLiteral("Devices"));
        LoadSystemPorts({}, nullptr);
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::PortListTest)
#include "PortListTest.moc"
