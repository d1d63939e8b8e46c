// The Qt program without a display (QT_QPA_PLATFORM=offscreen): menus and their rules,
// titles, keys, clicks, printing, the About box, the single instance, and a window on the
// simulated card bus.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmapCache>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cstring>
#include <map>

#include "AAboutDlg.h"
#include "AMiniTessel.h"
#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CardCommandDialog.h"
#include "CardMessages.h"
#include "CardSim.h"
#include "Dialogs.h"
#include "EventCounter.h"
#include "FakeSerialDevice.h"
#include "Ids.h"
#include "LineMonitorWindow.h"
#include "MappedBus.h"
#include "PixmapCacheTrim.h"
#include "PortChooserDialog.h"
#include "ProgressDialog.h"
#include "QtSettings.h"
#include "RecordingDialogs.h"
#include "RecordingLinkUi.h"
#include "ScreenWidget.h"
#include "SerialSupport.h"
#include "SingleInstance.h"
#include "SystemPorts.h"
#include "VirtualClock.h"
#include "WindowFixture.h"

namespace wexley {

// Drives the program's windows, dialogs and single-instance guard through menu commands,
// synthesized keys and clicks, then checks titles, status messages, screen text and the bytes that
// reached a simulated card bus. The slots share one fixture: a recorder that answers file dialogs
// and keeps message texts, a bus, and the settings store; init() resets the fixture before each
// slot. A typical slot binds a terminal to the bus, notes how many bytes the bus has received,
// acts, and compares only what came after. Answers and deferred window work arrive through the
// event loop, so they are awaited with QTRY macros or short waits, while results that must be
// immediate are compared directly.
class GuiTest : public QObject {
    Q_OBJECT
private:
    // Must stay the first member: the two references below are bound to parts of it, and members
    // are initialized in the order in which they are declared.
    WindowFixture m_fixture{QStringLiteral("gui")};
    RecordingDialogs& m_dialogs = m_fixture.dialogs;
    MappedBus& m_bus = m_fixture.bus;

    // Threads of Qt's paint pool and how often they have woken, summed: it grows whenever
    // the pool is used.
    static long PoolActivity() {
        // The sum is meant for comparing two readings, not as a number with a meaning of its own.
        // Two pool threads with 3 and 5 voluntary switches give (1 + 3) + (1 + 5) = 10; waking
        // either one, or starting a third, raises it.
        long activity = 0;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        // The kernel keeps one directory here for each thread of the process. A thread may end
        // between this listing and the open below, in which case the open fails and the thread is
        // skipped.
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            // Linux cuts a thread's name to 15 characters, and "Thread (pooled)" is exactly 15
            // long, so the prefix still matches in full. A longer prefix would match no thread,
            // and the count would stay 0 whatever the pool did.
            if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("Thread (pooled)")) {
                continue;
            }
            QFile status(tasks.filePath(task + QStringLiteral("/status")));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& line : status.readAll().split('\n')) {
                // The prefix test leaves out the "nonvoluntary_ctxt_switches:" line. A pool thread
                // that goes back to waiting for work gives up the processor voluntarily, so this
                // is the counter that a wake-up moves.
                if (line.startsWith("voluntary_ctxt_switches:")) {
                    // 24 is the length of "voluntary_ctxt_switches:", so mid(24) starts at the
                    // number. The extra 1 makes a newly started thread count even if it has not
                    // switched yet.
                    activity += 1 + line.mid(24).trimmed().toLong();
                }
            }
        }
        return activity;
    }

private slots:
    void initTestCase() { m_fixture.Begin(); }
    void cleanupTestCase() { m_fixture.End(); }
    // Qt Test calls init() before each test slot, and initTestCase() and cleanupTestCase() once
    // around the whole run. What a slot leaves in the recorder or the store is therefore dealt
    // with here, not at the end of that slot.
    void init() { m_fixture.Reset(QStringLiteral("Ports")); }

    void MenusFollowTheTerminalWindows() {
        CMainFrame frame;
        frame.show();
        QCOMPARE(frame.windowTitle(), QStringLiteral("WexleyTerm"));
        QCOMPARE(frame.MenuShown(), ids::kMainMenu);
        QCOMPARE(frame.MessageText(), QStringLiteral("Ready"));
        CWexleyTermView* view = frame.NewTerminal();
        QCOMPARE(frame.MenuShown(), ids::kTerminalMenu);
        QCOMPARE(frame.windowTitle(), QStringLiteral("WexleyTerm"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - Select COM Port!"));
        // Either form of refusal will do for an unbound window: the action is greyed, or it still
        // looks enabled and the command itself declines to run.
        QVERIFY(!frame.Action(ids::kResetComPort)->isEnabled() ||
                !frame.RunCommand(ids::kResetComPort));

        // Truncate and wrap are not a pair of radio choices: choosing truncate a second time
        // switches it off and does not turn wrap on, so both may be off together.
        QVERIFY(frame.RunCommand(ids::kTruncate80));
        QVERIFY(frame.Action(ids::kTruncate80)->isChecked());
        QVERIFY(!view->IsCommandChecked(ids::kWrap80));
        QVERIFY(frame.RunCommand(ids::kTruncate80));
        QVERIFY(!view->IsCommandChecked(ids::kTruncate80));
        QVERIFY(!view->IsCommandChecked(ids::kWrap80));

        // A download refuses both commands, while configuring refuses the card search but still
        // allows a file to be sent. SendFileDeliversTheFile relies on that second case, as it
        // starts its download from the configuring mode.
        view->Session().SetMode(TermMode::Downloading);
        QVERIFY(!frame.RunCommand(ids::kFindCards));
        QVERIFY(!frame.RunCommand(ids::kSendFile));
        view->Session().SetMode(TermMode::Configuring);
        QVERIFY(frame.Action(ids::kFindCards) != nullptr);
        // The mode was set on the session directly, not through a command of the frame. Another
        // command is run before the enabled states of the actions are read.
        frame.RunCommand(ids::kViewStatusBar);
        QVERIFY(!frame.Action(ids::kFindCards)->isEnabled());
        QVERIFY(frame.Action(ids::kSendFile)->isEnabled());
        view->Session().SetMode(TermMode::Idle);

        QVERIFY(frame.RunCommand(ids::kFileClose));
        // Closing finishes in the event loop, so the change back to the main menu is waited for.
        // The New below then shows that the frame can still open a window after its last one has
        // gone.
        QTRY_COMPARE(frame.MenuShown(), ids::kMainMenu);
        QVERIFY(frame.RunCommand(ids::kFileNew));
        QCOMPARE(frame.Views().size(), 1);
    }

    void OpenAddsToTheRecentFiles() {
        CMainFrame frame;
        // The recorder gives this path as the answer of the file dialog. The test does not create
        // the file: what it checks is that a window opens and that the path becomes the first
        // recent entry.
        m_dialogs.openPath = QDir::temp().filePath(QStringLiteral("show.A00"));
        QVERIFY(frame.RunCommand(ids::kFileOpen));
        QCOMPARE(frame.Views().size(), 1);
        QCOMPARE(QtSettings::Store().value(QStringLiteral("Recent File List/File1")).toString(),
                 m_dialogs.openPath);
    }

    void KeysGoToTheCard() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - COM77"));
        // The bus keeps all it has received, including what binding the port may have sent.
        // Remembering the length first lets the comparisons below look at the new bytes alone.
        const std::size_t before = m_bus->Received().size();
        // The five steps must give the four bytes 03, space, a and b. Ctrl+C becomes 03 even from
        // the address field, Ctrl+1 has no control byte and sends nothing, and Space on the Status
        // button goes to the card instead of pressing the button.
        QTest::keyClick(&view->CardAddressField(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(&view->CardAddressField(), Qt::Key_1, Qt::ControlModifier);
        QTest::keyClick(&view->StatusButton(), Qt::Key_Space);
        QTest::keyClicks(view->Screen().viewport(), QStringLiteral("ab"));
        QTest::keyClick(view->Screen().viewport(), Qt::Key_Z, Qt::AltModifier);
        QTRY_COMPARE(QString::fromStdString(m_bus->Received().substr(before)),
                     QStringLiteral("\x03 ab"));
        // QTRY_COMPARE stops at the first match, so a byte arriving late would go unseen. Waiting
        // and comparing again is what shows that Alt+Z sent nothing.
        QTest::qWait(200);
        QCOMPARE(QString::fromStdString(m_bus->Received().substr(before)),
                 QStringLiteral("\x03 ab"));  // Alt+Z sent nothing
        // The keys typed over the address field did not edit it, and the screen's model is still
        // empty: typed keys are not echoed locally, so text appears on the screen only when the
        // card sends it.
        QCOMPARE(view->CardAddressField().text(), QStringLiteral("00"));
        QCOMPARE(view->Session().EditScreen().Length(), 0);
    }

    void StatusShowsTheCardsAnswer() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        view->CardAddressField().setText(QStringLiteral("1A"));
        QTest::mouseClick(&view->StatusButton(), Qt::LeftButton);
        QTRY_VERIFY(view->Screen().DisplayText().startsWith(QStringLiteral("Card 1A Ts-Plexo4")));

        view->CardAddressField().setText(QStringLiteral("00"));
        QTest::mouseClick(&view->ConfigureButton(), Qt::LeftButton);
        QCOMPARE(frame.MessageText(), QStringLiteral("Configuring Card."));
        // The click further down is placed from the text on the screen, so the card's menu must
        // have arrived first. The button's new label and the disabled Status button show that the
        // window is now configuring.
        QTRY_VERIFY(view->Screen().DisplayText().contains(QStringLiteral("d) Speed: 300")));
        QTRY_COMPARE(view->ConfigureButton().text(), QStringLiteral("Config &Done"));
        QVERIFY(!view->StatusButton().isEnabled());
        // Click on the "a) Address" item of the card's menu.
        ScreenWidget& screen = view->Screen();
        const QString text = screen.DisplayText();
        // The number of line breaks ahead of "b) Baud" is the zero-based row of that item: with
        // three breaks before it, the item is on row 3. This counts from the top of the text, so
        // the point below is right only while the view is not scrolled.
        const int row = text.left(text.indexOf(QStringLiteral("b) Baud"))).count(QLatin1Char('\n'));
        const QFontMetrics metrics(screen.font());
        // The point lies 32 character widths in and half a line down, which keeps it well inside
        // its row. Using the width of one letter for all columns works because the screen has a
        // fixed-pitch font.
        const QPoint at(2 + 32 * metrics.horizontalAdvance(QLatin1Char('M')),
                        row * metrics.lineSpacing() + metrics.lineSpacing() / 2);
        const std::size_t before = m_bus->Received().size();
        QTest::mouseClick(screen.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // A click on a menu item sends that item's letter, as if it had been typed. The card then
        // answers with its prompt for a new value.
        QTRY_COMPARE(QString::fromStdString(m_bus->Received().substr(before)), QStringLiteral("b"));
        QTRY_VERIFY(screen.DisplayText().contains(QStringLiteral("New value: ")));
        // The same button now ends configuring. The message changes at once, but the Status button
        // comes back later, so only that is waited for.
        QTest::mouseClick(&view->ConfigureButton(), Qt::LeftButton);
        QCOMPARE(frame.MessageText(), QStringLiteral("Configuration complete."));
        QTRY_VERIFY(view->StatusButton().isEnabled());
    }

    // Qt's raster engine hands fills taller than about a hundred rows to its GUI thread
    // pool; the scroll bar repaints every frame while output streams, so it must paint on
    // this thread alone, or each frame wakes the pool's threads.
    void TheScrollBarPaintsWithoutThePaintThreads() {
        EditControl model;
        ScreenWidget screen(model);
        screen.resize(640, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QScrollBar* bar = screen.verticalScrollBar();
        // The bar must be far taller than the height at which the pool comes into play, or the
        // test would pass without proving anything.
        QVERIFY(bar->height() > 400);
        // Read after the window is exposed, so that any pool threads woken by the first full paint
        // are already in the baseline and only the loop below can change the sum.
        const long before = PoolActivity();
        for (int i = 0; i < 5; ++i) {
            bar->setValue(i);
            // grab() paints the bar into a pixmap before it returns, whether or not setValue
            // changed anything, so each pass is certain to paint.
            bar->grab();
        }
        QCOMPARE(PoolActivity(), before);
    }

    // An idle window holds nothing in the pixmap cache, whose ageing timer would wake it:
    // the cache is emptied after a paint, and only after one.
    void ThePixmapCacheEmptiesAfterPainting() {
        const PixmapCacheTrim trim(0);
        QWidget widget;
        widget.resize(100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Showing the widget painted it, and the emptying that follows may still be pending. It
        // has to run before the pixmap goes in, or it would take that pixmap with it and the first
        // check would fail.
        QCoreApplication::processEvents();
        QPixmap kept(8, 8);
        kept.fill(Qt::red);
        QVERIFY(QPixmapCache::insert(QStringLiteral("kept"), kept));
        QCoreApplication::processEvents();
        QPixmap found;
        QVERIFY2(QPixmapCache::find(QStringLiteral("kept"), &found), "nothing painted: kept");
        // repaint() paints before it returns, but the cache is emptied afterwards from the event
        // loop, hence the wait for the pixmap to disappear.
        widget.repaint();
        QTRY_VERIFY(!QPixmapCache::find(QStringLiteral("kept"), &found));
    }

    // Each caret key and Delete reaches the model as its own move; other keys go on to the
    // window.
    void TheScreenHandsCaretKeysAndDeleteToTheModel() {
        EditControl model;
        // A line break takes two positions here, so the lines start at 0, 4 and 8 and the text
        // ends at 10. The caret values in the table are offsets into this string.
        model.SetWindowText("ab\r\ncd\r\nef");
        ScreenWidget screen(model);
        screen.resize(640, 480);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        struct Step {
            Qt::Key key;
            int caret;
        };
        // Each step starts where the one before ended, so the order matters. From 0, Right gives
        // 1; Down keeps column 1 and gives 4 + 1 = 5; End gives 6; Up keeps column 2 and gives 2;
        // Page Down gives 8 + 2 = 10; Left gives 9; Page Up keeps column 1 and gives 1; Home gives
        // 0. Delete then removes the "a" without moving the caret.
        const Step steps[] = {{Qt::Key_Right, 1},  {Qt::Key_Down, 5},      {Qt::Key_End, 6},
                              {Qt::Key_Up, 2},     {Qt::Key_PageDown, 10}, {Qt::Key_Left, 9},
                              {Qt::Key_PageUp, 1}, {Qt::Key_Home, 0},      {Qt::Key_Delete, 0}};
        for (const Step& step : steps) {
            QTest::keyClick(&screen, step.key);
            QCOMPARE(model.Caret(), step.caret);
        }
        QCOMPARE(model.Text(), std::string_view("b\r\ncd\r\nef"));
        // The event is built by hand because keyClick() does not give it back. A key event starts
        // out accepted, so finding it not accepted shows that the screen declined it, which is
        // what lets Qt offer it to the parent.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&screen, &other);
        QVERIFY(!other.isAccepted());
    }

    // A device that disappears: the window says so, stops polling, stays usable, and binds
    // it again once it is back; also when it goes in the middle of a download.
    void AVanishedBusIsReportedAndBoundAgainWhenBack() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        m_bus->Vanish();
        QTRY_VERIFY(frame.MessageText().contains(QStringLiteral("gone away")));
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - Select COM Port!"));
        // Counts the timer events that reach the view from here on. The filter goes in only after
        // the title shows the port as unbound, since the ticks before that are ordinary polling.
        EventCounter ticks(QEvent::Timer);
        view->installEventFilter(&ticks);
        QTest::keyClick(view->Screen().viewport(), Qt::Key_A);  // goes nowhere, harms nothing
        QTest::qWait(300);
        QCOMPARE(ticks.count, 0);  // nothing to poll: the window sleeps

        // The vanished bus is dropped before a new one is started. The view is kept and bound
        // again by hand: the same window must recover without being closed and reopened.
        m_bus.reset();
        m_bus.StartInTest();  // the device is back
        QVERIFY(view->Session().BindPort(MappedBus::kPort, m_bus.Name().toStdString()));
        QTest::mouseClick(&view->StatusButton(), Qt::LeftButton);
        QTRY_VERIFY(view->Screen().DisplayText().contains(QStringLiteral("Card 00")));

        QTemporaryDir dir;
        m_dialogs.openPath = dir.filePath(QStringLiteral("show.A00"));
        QFile file(m_dialogs.openPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(400, 'f'));  // 4 s at 10 ms a byte
        file.close();
        view->findChild<QComboBox*>()->setCurrentIndex(2);  // 10 ms
        // Armed before the command, which returns only when the download is over. At 10 ms a byte,
        // 2.8 s is about 280 of the 400 bytes, so the bus goes away with the transfer well under
        // way.
        QTimer::singleShot(2800, [this] { m_bus->Vanish(); });
        QVERIFY(frame.RunCommand(ids::kSendFile));
        // Either the failed transfer or the lost device may be reported first, so both messages
        // are accepted here. The next line then requires the lost device to be reported in the
        // end.
        QVERIFY2(frame.MessageText().startsWith(QStringLiteral("Download failed")) ||
                     frame.MessageText().contains(QStringLiteral("gone away")),
                 qPrintable(frame.MessageText()));
        QTRY_VERIFY(frame.MessageText().contains(QStringLiteral("gone away")));
        // The session has to leave the downloading mode even after a failure, because in that mode
        // the window refuses to search for cards or send files.
        QVERIFY(view->Session().Mode() == TermMode::Idle);
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - Select COM Port!"));

        m_bus.reset();
        m_bus.StartInTest();
        QVERIFY(view->Session().BindPort(MappedBus::kPort, m_bus.Name().toStdString()));
        QTest::mouseClick(&view->StatusButton(), Qt::LeftButton);
        QTRY_VERIFY(view->Screen().DisplayText().contains(QStringLiteral("Card 00")));
        m_bus.reset();
    }

    void FindCardsListsUntilCancelAndHoldsKeys() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        const std::size_t before = m_bus->Received().size();
        // While the search runs: a key typed on the screen waits; then Cancel is pressed.
        QTimer::singleShot(900, [view] {
            QCoreApplication::postEvent(
                view->Screen().viewport(),
                new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
        });
        QTimer::singleShot(1500, [] {
            // The progress dialog is created inside the command, so the test has no pointer to it
            // and looks for it among the top-level windows.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* progress = qobject_cast<ProgressDialog*>(top)) {
                    QVERIFY(progress->CancelButton().isVisible());
                    QTest::mouseClick(&progress->CancelButton(), Qt::LeftButton);
                }
            }
        });
        QVERIFY(frame.RunCommand(ids::kFindCards));
        const QString text = view->Screen().DisplayText();
        QVERIFY2(text.startsWith(QStringLiteral("Available Cards:\n\n00 Present\n")),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\nOperation Canceled.\n")), qPrintable(text));
        QVERIFY(view->Session().Mode() == TermMode::Idle);
        // Taken as soon as the command returns, so this holds what the search itself sent. The
        // held key must not be in it, as it would have landed among the search's own bytes.
        const std::string sent = m_bus->Received().substr(before);
        QVERIFY(sent.find('q') == std::string::npos);
        QTRY_VERIFY(m_bus->Received().substr(before).find('q') != std::string::npos);
        // An index above size() - 1 lies beyond everything the search sent. If the search sent 40
        // bytes, for example, the "q" must be at index 40 or later: it is delayed, not lost.
        QVERIFY(m_bus->Received().substr(before).rfind('q') > sent.size() - 1);
    }

    void SendFileDeliversTheFile() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QTemporaryDir dir;
        m_dialogs.openPath = dir.filePath(QStringLiteral("show.A00"));
        QFile file(m_dialogs.openPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The line break, the control bytes and 0xff are there to show up any text conversion on
        // the way, since the card must get the file byte for byte. The array's size counts the
        // closing zero, which the next line leaves out.
        static const char kBytes[] = "t00\r\nshow data \x01\x02\xff";
        const QByteArray content(kBytes, sizeof kBytes - 1);
        file.write(content);
        file.close();
        // Starting from the configuring mode makes the sender deal with that mode first. The first
        // two bytes on the bus are then "xn", ahead of the file, and the session ends up idle
        // instead of back in configuring.
        view->Session().SetMode(TermMode::Configuring);
        const std::size_t before = m_bus->Received().size();
        QVERIFY(frame.RunCommand(ids::kSendFile));
        QCOMPARE(frame.MessageText(), QStringLiteral("Download complete."));
        QVERIFY(view->Session().Mode() == TermMode::Idle);
        QCOMPARE(QString::fromStdString(m_bus->Received().substr(before, 2)), QStringLiteral("xn"));
        const auto downloads = m_bus->Downloads();
        QCOMPARE(downloads.size(), std::size_t{1});
        QCOMPARE(QByteArray::fromStdString(downloads[0]), content);
        QCOMPARE(QtSettings::Store().value(QStringLiteral("Download/Path")).toString(),
                 m_dialogs.openPath);
        // The card's own reply arrives after the command has returned, so it also shows that
        // polling and display carry on once a download is over.
        QTRY_VERIFY(view->Screen().DisplayText().contains(QStringLiteral("done")));
    }

    void ControlDialogSendsShowCommands() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        CardCommandDialog* dialog = view->CommandDialog();
        QVERIFY(dialog != nullptr && !dialog->isVisible());
        // One digit is not an address. The click must give the message and leave the dialog
        // hidden; with "07" below, the dialog opens and takes over the address.
        view->CardAddressField().setText(QStringLiteral("7"));
        QTest::mouseClick(&view->ControlButton(), Qt::LeftButton);
        QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("Invalid card address")});
        QVERIFY(!dialog->isVisible());

        view->CardAddressField().setText(QStringLiteral("07"));
        QTest::mouseClick(&view->ControlButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->AddressField().text(), QStringLiteral("07"));
        QCOMPARE(dialog->ShowNumberField().text(), QStringLiteral("00"));
        const std::size_t before = m_bus->Received().size();
        // The bytes of all the clicks that follow are compared once, as a single string. This also
        // covers what must not be sent: a stray byte from any step would break the match.
        QTest::mouseClick(dialog->Button(ids::kCardPlayButton), Qt::LeftButton);
        QTest::keyClicks(&dialog->ModifierField(), QStringLiteral("5"));
        QTest::mouseClick(dialog->Button(ids::kCardStopButton), Qt::LeftButton);
        QVERIFY(dialog->ModifierField().text().isEmpty());
        QTest::keyClicks(&dialog->ModifierField(), QStringLiteral("b"));
        QCOMPARE(dialog->ModifierField().text(), QStringLiteral("B"));
        // setText() is not held back by a validator as typing is, so these values reach the
        // buttons although they are not a valid address or show number.
        dialog->AddressField().setText(QStringLiteral("zz"));
        QTest::mouseClick(dialog->Button(ids::kAllStopButton), Qt::LeftButton);
        dialog->ShowNumberField().setText(QStringLiteral("x"));
        dialog->ModifierField().setText(QStringLiteral("9"));
        QTest::mouseClick(dialog->Button(ids::kEchoOffButton), Qt::LeftButton);
        QTRY_COMPARE(QString::fromStdString(m_bus->Received().substr(before)),
                     QStringLiteral("t07yBb"));
        QTest::mouseClick(&view->StatusButton(), Qt::LeftButton);
        QVERIFY2(!dialog->isVisible(), "Status hides it");
    }

    void SerialPortInterfaceChoosesThePort() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        // The port dialog keeps the command from returning, so it is examined and accepted from a
        // timer that fires while it is open.
        QTimer::singleShot(300, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<PortChooserDialog*>(top)) {
                    QCOMPARE(dialog->PortList().currentText(), m_bus.Name());
                    QCOMPARE(dialog->PortList().itemText(0), QStringLiteral(" None"));
                    QCOMPARE(dialog->RateList().currentText(), QStringLiteral("9600"));
                    dialog->RateList().setCurrentIndex(7);  // 115.2k
                    dialog->accept();
                }
            }
        });
        QVERIFY(frame.RunCommand(ids::kSerialPortInterface));
        QCOMPARE(view->Session().BaudRate(), 115200);
        QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - COM77"));
        // The session has its new rate when the command returns, but the bus notices the change on
        // its side of the line a little later, so only this check waits.
        QTRY_COMPARE(m_bus->BusRate(), 115200);
    }

    // View > Line Monitor during Status: the request and the answer with their times, the
    // direction and card filters, and a CSV of what the filter shows; closed, nothing records.
    void TheLineMonitorShowsStatusAndFiltersAndSaves() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QVERIFY(frame.RunCommand(ids::kLineMonitor));
        LineMonitorWindow* monitor = view->ShowLineMonitor();
        QVERIFY(monitor != nullptr && monitor->isVisible());
        view->CardAddressField().setText(QStringLiteral("1A"));
        QTest::mouseClick(&view->StatusButton(), Qt::LeftButton);
        // The hex column holds the bytes of the text column: "i1A" is 69 31 41. The answer below
        // is matched from its opening bar, so it must start a text column of its own and not
        // follow other text.
        const QString request = QStringLiteral("\u2192 69 31 41  |i1A|");
        const QString answer = QStringLiteral("|Card 1A Ts-Plexo4");
        QTRY_VERIFY(monitor->ShownText().contains(request) &&
                    monitor->ShownText().contains(answer));
        // The filters work on what has already been recorded and take effect at once, so none of
        // these checks waits. Switching sent lines off must hide the request and keep the answer.
        monitor->ShowSent().setChecked(false);
        QVERIFY(!monitor->ShownText().contains(QStringLiteral("\u2192")));
        QVERIFY(monitor->ShownText().contains(answer));
        monitor->ShowSent().setChecked(true);
        monitor->CardFilter().setText(QStringLiteral("3F"));
        QVERIFY(monitor->ShownText().isEmpty());
        // Lower case must match card 1A as well. The saved table follows the filter, so sent lines
        // had to be switched back on above for the request to come first in it.
        monitor->CardFilter().setText(QStringLiteral("1a"));
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("line.csv"));
        QVERIFY(monitor->SaveTo(csv));
        QFile saved(csv);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = saved.readAll().split('\n');
        QCOMPARE(lines.first(), QByteArray("time,direction,hex,text,exchange"));
        QVERIFY(lines.size() >= 3);
        QVERIFY2(lines[1].contains(",sent,69 31 41,\"i1A\","), lines[1].constData());
        monitor->close();
        // The session lets go of its monitor once the window has closed, and with it the recording
        // ends.
        QTRY_VERIFY(view->Session().Monitor() == nullptr);
    }

    // The Window menu: cascade, tile, the next and previous window, and the list by port.
    void TheWindowMenuMovesBetweenTerminals() {
        CMainFrame frame;
        frame.show();
        CWexleyTermView* first = frame.NewTerminal();
        CWexleyTermView* second = frame.NewTerminal();
        QCOMPARE(frame.ActiveView(), second);
        // The second window is the last one, so Next has to wrap round to the first; Previous then
        // wraps back.
        QVERIFY(frame.RunCommand(ids::kWindowNext));
        QCOMPARE(frame.ActiveView(), first);
        QVERIFY(frame.RunCommand(ids::kWindowPrevious));
        QCOMPARE(frame.ActiveView(), second);
        QVERIFY(frame.RunCommand(ids::kWindowTile));
        QVERIFY(frame.RunCommand(ids::kWindowCascade));
        QMenu* windows = nullptr;
        for (QAction* action : frame.menuBar()->actions()) {
            if (action->text() == QStringLiteral("&Window")) {
                windows = action->menu();
            }
        }
        QVERIFY(windows != nullptr);
        // The menu is not opened here. Its signal is sent by hand so that the window list is
        // brought up to date as it would be just before the menu appears.
        emit windows->aboutToShow();
        QStringList listed;
        for (QAction* action : windows->actions()) {
            if (action->text().startsWith(QLatin1Char('&')) && action->isCheckable()) {
                listed.append(action->text());
            }
        }
        QCOMPARE(listed, (QStringList{QStringLiteral("&1 No port"), QStringLiteral("&2 No port")}));
        QVERIFY2(windows->actions().last()->isChecked(), "the active window is checked");
        // The window entries stand at the end of the menu, so with two windows the last but one is
        // the first terminal. Triggering it must make that terminal active.
        windows->actions()[windows->actions().size() - 2]->trigger();
        QCOMPARE(frame.ActiveView(), first);
    }

    void AnUnboundWindowSearchesNothing() {
        CMainFrame frame;
        CWexleyTermView* view = frame.NewTerminal();
        // The command itself runs and prints its heading before the missing port is noticed, so
        // the screen holds the heading and an empty list.
        QVERIFY(frame.RunCommand(ids::kFindCards));
        QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("Bad port number")});
        QCOMPARE(view->Screen().DisplayText(), QStringLiteral("Available Cards:\n\n"));
    }

    void PortDialogInitialSelectionsAndOk() {
        class Source : public PortSource {
        public:
            bool MajorVersion(int& major, long&) override {
                major = 6;
                return true;
            }
            std::vector<PortRecord> Enumerate() override {
                return {{"COM3", "USB Serial Port (COM3)", "", "/dev/ttyUSB0", {}, {}},
                        {"COM5", "", "", "/dev/ttyS4", {}, {}}};
            }
            bool IsBusy(const std::string&) override { return false; }
        } source;
        SerialSupport ports(&source);
        test::VirtualClock clock;
        test::FakeSerialDevice device(clock);
        test::RecordingLinkUi ui;
        AMiniTessel link(device, clock, ui, &ports);
        struct Case {
            int port;
            const char* name;
            int rate;
            const char* portShown;
            const char* rateShown;
        };
        // In the first case both the port and the rate are taken over, and 1000000 is shown as
        // "1M". In the second the dialog starts on " None" and 9600, exactly as in the third,
        // where no port was stored.
        const Case cases[] = {
            {3, "USB Serial Port (COM3)", 1000000, "USB Serial Port (COM3)", "1M"},
            {5, "COM5", 300, " None", "9600"},
            {-1, "", 9600, " None", "9600"},
        };
        for (const Case& c : cases) {
            PortChooserDialog dialog(link, ports, PortChoice{c.port, c.name, c.rate});
            QCOMPARE(dialog.PortList().currentText(), QString::fromLatin1(c.portShown));
            QCOMPARE(dialog.RateList().currentText(), QString::fromLatin1(c.rateShown));
        }

        PortChooserDialog refused(link, ports, PortChoice{});
        refused.PortList().setCurrentIndex(refused.PortList().findText(QStringLiteral("COM5")));
        device.openResult = SerialError::Busy;
        // The dialog is shown before it is accepted, as otherwise its being visible afterwards
        // could not tell a refusal from a success.
        refused.show();
        refused.accept();
        QVERIFY2(refused.isVisible(), "a port that cannot be opened keeps the dialog open");
        QCOMPARE(
            refused.FailureText(),
            QStringLiteral("The serial device /dev/ttyS4 (COM5) is in use by another program."));
        // A failed attempt leaves the choice as it was. The same dialog is then accepted again
        // with the device free, which shows that the user can retry without opening it anew.
        QCOMPARE(refused.Choice().port, -1);
        device.openResult = SerialError::None;
        refused.accept();
        QCOMPARE(refused.Choice().port, 5);
        QCOMPARE(refused.Choice().rate, 9600);

        // Accepting " None" leaves the link closed but keeps the caller's port, name and rate, so
        // choosing no port does not erase the earlier choice.
        PortChooserDialog none(link, ports, PortChoice{3, "kept", 57600});
        none.PortList().setCurrentIndex(0);
        none.accept();
        QCOMPARE(none.Choice().port, 3);
        QCOMPARE(QString::fromStdString(none.Choice().name), QStringLiteral("kept"));
        QCOMPARE(none.Choice().rate, 57600);
        QVERIFY(!link.IsOpen());
    }

    void GarbageSettingsGiveDefinedResults() {
        // Not a number, too large for a 32-bit integer, negative, zero, and the largest 32-bit
        // integer. None names a usable port, so each must give an unbound window.
        for (const char* com : {"abc", "99999999999", "-7", "0", "2147483647"}) {
            QtSettings::Store().setValue(QStringLiteral("Ports/COM"), QString::fromLatin1(com));
            QtSettings::Store().setValue(QStringLiteral("Ports/Name"), QStringLiteral("\x01junk"));
            CMainFrame frame;
            CWexleyTermView* view = frame.NewTerminal();
            QCOMPARE(view->windowTitle(), QStringLiteral("Terminal - Select COM Port!"));
        }
        QTemporaryDir dir;
        const QString regular = dir.filePath(QStringLiteral("not-a-tty"));
        // Opening for writing creates an empty regular file, and the temporary object closes it at
        // the end of the statement. Together with /dev/null and a missing path, this gives three
        // ways in which a mapped device is not a serial port.
        QFile(regular).open(QIODevice::WriteOnly);
        QSettings& store = QtSettings::Store();
        store.setValue(QStringLiteral("Devices/COM90"), regular);
        store.setValue(QStringLiteral("Devices/COM91"), QStringLiteral("/dev/null"));
        store.setValue(QStringLiteral("Devices/COM92"), dir.filePath(QStringLiteral("missing")));
        store.setValue(QStringLiteral("Devices/COMx"), QStringLiteral("/dev/null"));
        store.setValue(QStringLiteral("Devices/COM-4"), QStringLiteral("/dev/null"));
        QtSettings settings;
        const auto map = settings.DeviceMap();
        QVERIFY(map.count(90) == 1 && map.count(91) == 1 && map.count(92) == 1);
        QVERIFY(map.begin()->first > 0);  // COMx and COM-4 are not ports
        QVERIFY(LoadSystemPorts(map, nullptr));
        QCOMPARE(g_serialSupport.DevicePath(92), std::string());
        CMainFrame frame;
        CWexleyTermView* view = frame.NewTerminal();
        // All three ports are in the map, yet binding any of them fails with the same wording,
        // whatever is wrong with the path.
        for (const int port : {90, 91, 92}) {
            QVERIFY(!view->Session().BindPort(port, ""));
            QVERIFY2(frame.MessageText().startsWith(QStringLiteral("There is no serial device")),
                     qPrintable(frame.MessageText()));
        }
        // The port list is global and outlives this test, so the made-up devices are taken out of
        // both the store and the loaded list.
        store.remove(QStringLiteral("Devices"));
        LoadSystemPorts({}, nullptr);
    }

    void ProgressCancelOnlyRaisesTheFlag() {
        ProgressDialog quiet(QStringLiteral("Working"), false);
        QVERIFY(!quiet.CancelButton().isVisible());
        ProgressDialog cancelable(QStringLiteral("Working"), true);
        // A child widget counts as visible only while its window is shown. As the test does not
        // show the dialog, this also proves that the dialog shows itself when it is created.
        QVERIFY(cancelable.CancelButton().isVisible());
        QVERIFY(cancelable.CancelButton().isEnabled());
        QTest::mouseClick(&cancelable.CancelButton(), Qt::LeftButton);
        // The dialog neither closes nor stops anything by itself. The running operation has to
        // look at the flag and finish, as the card search does in
        // FindCardsListsUntilCancelAndHoldsKeys.
        QVERIFY(cancelable.cancelled);
        QVERIFY(cancelable.isVisible());
        // The bar works in percent and limits what it is given, so 150 becomes 100.
        cancelable.Bar().SetPosition(150);
        QCOMPARE(cancelable.Bar().Position(), 100.0);
    }

    void PrintsTheScreenToPdf() {
        CMainFrame frame;
        CWexleyTermView* view = frame.NewTerminal();
        view->Session().ShowReceived("Card 00 & friends\r\nsecond line\r\n");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("screen.pdf"));
        frame.Printer().setOutputFormat(QPrinter::PdfFormat);
        frame.Printer().setOutputFileName(pdf);
        QVERIFY(frame.RunCommand(ids::kFilePrint));
        QVERIFY(QFileInfo(pdf).size() > 0);
        // The tool is optional. Without it the test can only tell that the file is not empty; with
        // it, the text is read back, including the "&", which must not be lost or turned into
        // markup.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished());
            const QString out = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(out.contains(QStringLiteral("Card 00 & friends")), qPrintable(out));
            QVERIFY(out.contains(QStringLiteral("second line")));
        }
        frame.Printer().setOutputFileName(QString());
    }

    void AboutShowsTheBuildsStrings() {
        AAboutDlg about;
        // The macro has to be a string literal, because QStringLiteral pastes a prefix onto it
        // while compiling.
        QCOMPARE(about.Version(), QStringLiteral(WEXLEY_PROJECT_VERSION));
        QCOMPARE(about.Product(), QStringLiteral("WexleyTerm"));
        QVERIFY(about.LegalNotice().startsWith(QStringLiteral("Copyright")));
        QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    // The menus are switched many times with the event loop running between (closed windows
    // and whatever Qt deletes later are gone); New after Close binds the stored port again.
    void CloseThenNewBindsAgain() {
        m_bus.StartInTest();
        QtSettings::Store().setValue(QStringLiteral("Ports/COM"), 77);
        QtSettings::Store().setValue(QStringLiteral("Ports/Name"), m_bus.Name());
        CMainFrame frame;
        frame.show();
        for (int round = 0; round < 3; ++round) {
            QVERIFY(frame.RunCommand(ids::kFileNew));
            QTest::qWait(50);
            QCOMPARE(frame.MenuShown(), ids::kTerminalMenu);
            // File, Edit, View, Options, Window, Help.
            QCOMPARE(frame.menuBar()->actions().size(), 6);
            QCOMPARE(frame.Views().size(), 1);
            QCOMPARE(frame.Views().first()->windowTitle(), QStringLiteral("Terminal - COM77"));
            QVERIFY(frame.RunCommand(ids::kFileClose));
            QTest::qWait(50);
            // Carries out waiting deleteLater() requests now, so that the menus and windows
            // counted below are those that remain, not ones about to go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(frame.MenuShown(), ids::kMainMenu);
            QCOMPARE(frame.menuBar()->actions().size(), 3);
            QCOMPARE(frame.Views().size(), 0);
        }
        // Run twice so that the status bar ends as it began. The commands must still work after
        // three rounds of menu switching.
        QVERIFY(frame.RunCommand(ids::kViewStatusBar));
        QVERIFY(frame.RunCommand(ids::kViewStatusBar));
    }

    // A key that a menu shows must work, so none may be a Ctrl key that a terminal window keeps
    // for the card, in the main window's menus or in a terminal frame's own.
    void NoMenuShowsACtrlKeyTheCardTakes() {
        CMainFrame frame;
        frame.show();
        CWexleyTermView* view = frame.NewTerminal();
        QStringList taken;
        int shown = 0;
        // The search goes through all levels of children, so it also finds the menus that belong
        // to the terminal's own frame.
        for (QMenu* menu : frame.findChildren<QMenu*>()) {
            for (QAction* action : menu->actions()) {
                QList<QKeySequence> keys = action->shortcuts();
                // Qt shows the text after a tab as the key of an entry, even when the action has
                // no such shortcut set. From "Copy\tCtrl+C", for instance, "Ctrl+C" is taken and
                // checked like a real shortcut.
                if (action->text().contains(QLatin1Char('\t'))) {
                    keys.append(QKeySequence(action->text().section(QLatin1Char('\t'), 1)));
                }
                for (const QKeySequence& key : keys) {
                    if (!action->isVisible() || key.isEmpty() ||
                        !key[0].keyboardModifiers().testFlag(Qt::ControlModifier)) {
                        continue;
                    }
                    ++shown;
                    // Qt sends this event to the focused widget before it tries shortcuts, and a
                    // widget that accepts it keeps the key for itself. An accepted event therefore
                    // means that the menu would show a key that does not reach it.
                    QKeyEvent override(QEvent::ShortcutOverride, key[0].key(),
                                       key[0].keyboardModifiers());
                    // Events start out accepted, so without this each key would look as if the
                    // terminal had taken it.
                    override.ignore();
                    QApplication::sendEvent(view->Screen().viewport(), &override);
                    if (override.isAccepted()) {
                        taken.append(action->text() + QLatin1Char(' ') + key.toString());
                    }
                }
            }
        }
        QVERIFY2(taken.isEmpty(), qPrintable(taken.join(QStringLiteral(", "))));
        // Guards against a pass in which no Ctrl key was looked at, since the list of taken keys
        // would then be empty too.
        QVERIFY(shown > 0);
    }

    // A terminal frame's own menu shows what a fixed-size frame can do, with no keys (Qt's
    // Close keys are the card's Ctrl+W and Ctrl+F4), and each entry does what it says.
    void TheTerminalFramesMenuOffersWhatWorks() {
        CMainFrame frame;
        frame.show();
        CWexleyTermView* other = frame.NewTerminal();
        CWexleyTermView* view = frame.NewTerminal();
        auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        QVERIFY(sub != nullptr);
        // The map sorts by name, so the list below is compared in alphabetical order and does not
        // depend on the order of the menu. Hidden entries are left out, as the user cannot choose
        // them.
        std::map<QString, QAction*> entries;
        for (QAction* action : sub->systemMenu()->actions()) {
            if (action->isVisible() && !action->isSeparator()) {
                entries[action->text().remove(QLatin1Char('&'))] = action;
                QVERIFY2(action->shortcuts().isEmpty(), qPrintable(action->text()));
            }
        }
        QStringList names;
        for (const auto& [name, action] : entries) {
            names.append(name);
        }
        QCOMPARE(names, QStringList({QStringLiteral("Close"), QStringLiteral("Minimize"),
                                     QStringLiteral("Move"), QStringLiteral("Restore"),
                                     QStringLiteral("Stay on Top")}));
        const QSize size = sub->size();

        entries[QStringLiteral("Minimize")]->trigger();
        QVERIFY(sub->isMinimized());
        QVERIFY(entries[QStringLiteral("Restore")]->isEnabled());
        entries[QStringLiteral("Restore")]->trigger();
        QVERIFY(!sub->isMinimized());
        QCOMPARE(sub->size(), size);

        const QPoint from = sub->pos();
        // Move starts a keyboard mode in which arrow keys shift the frame until Return ends it.
        // Without the Return, the frame would still be in that mode for the steps that follow.
        entries[QStringLiteral("Move")]->trigger();
        QTest::keyClick(sub, Qt::Key_Right);
        QTest::keyClick(sub, Qt::Key_Return);
        QCOMPARE(sub->pos().y(), from.y());
        QVERIFY(sub->pos().x() > from.x());

        entries[QStringLiteral("Stay on Top")]->trigger();
        auto* under = qobject_cast<QMdiSubWindow*>(other->parentWidget());
        // Activating a frame normally raises it above the others. The stacking list runs from
        // bottom to top, so the frame that is kept on top must still be last.
        under->mdiArea()->setActiveSubWindow(under);
        QCOMPARE(under->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), sub);

        // The view is deleted once the close has gone through, so neither its pointer nor its
        // frame's may be used after this line; the check names the other view alone.
        entries[QStringLiteral("Close")]->trigger();
        QTRY_COMPARE(frame.Views(), QList<CWexleyTermView*>{other});
    }

    // Keys as the window system delivers them (shortcut override first): every Ctrl+letter is
    // its control byte, whichever control has the focus, and no Ctrl key closes the window.
    void CtrlKeysReachTheCardAndNeverCloseTheWindow() {
        m_bus.StartInTest();
        CMainFrame frame;
        frame.show();
        // This pointer becomes null if the window is deleted, so a Ctrl key that closes it gives
        // the failure message below and not a crash.
        QPointer<CWexleyTermView> view = frame.NewTerminal();
        QVERIFY(view->Session().BindPort(MappedBus::kPort, m_bus.Name().toStdString()));
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QWindow* window = frame.windowHandle();
        const std::size_t before = m_bus->Received().size();
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(!view.isNull(), "the terminal window was closed");
            QWidget* focus = round == 0 ? static_cast<QWidget*>(&view->Screen())
                                        : static_cast<QWidget*>(&view->CardAddressField());
            focus->setFocus();
            QTest::qWait(20);
            // Sent to the native window and not to a widget, so that shortcuts get their chance
            // first. W is letter 23 and Q letter 17, giving 17 and 11 in hex, while Ctrl+F4 has no
            // control byte. Two rounds therefore give 17 11 17 11.
            QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_F4, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            QTest::qWait(50);
        }
        QTRY_COMPARE(QByteArray::fromStdString(m_bus->Received().substr(before)),
                     QByteArray("\x17\x11\x17\x11"));
        QCOMPARE(frame.Views().size(), 1);
        QVERIFY(frame.Views().first()->isVisible());
    }

    // A terminal window starts with the keyboard on its screen: a letter typed at once goes to
    // the card.
    void TheScreenHasTheFirstFocus() {
        m_bus.StartInTest();
        // With a port in the settings, the new terminal binds itself. The test neither binds it
        // nor sets the focus, so the key below arrives only if the window does both.
        QtSettings::Store().setValue(QStringLiteral("Ports/COM"), 77);
        QtSettings::Store().setValue(QStringLiteral("Ports/Name"), m_bus.Name());
        CMainFrame frame;
        frame.show();
        CWexleyTermView* view = frame.NewTerminal();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&view->Screen()));
        const std::size_t before = m_bus->Received().size();
        QTest::keyClick(frame.windowHandle(), Qt::Key_X);
        QTRY_COMPARE(QByteArray::fromStdString(m_bus->Received().substr(before)), QByteArray("x"));
        QCOMPARE(view->CardAddressField().text(), QStringLiteral("00"));
    }

    // Card Address takes two hexadecimal digits of either case, sent as typed.
    void CardAddressTakesHexDigits() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QLineEdit& field = view->CardAddressField();
        // In "g3b" the g is dropped, in "0aF" the third digit finds no room, and in "-7" the sign
        // is dropped. Letters keep the case in which they were typed.
        const struct {
            const char* typed;
            const char* shown;
        } kCases[] = {{"1A", "1A"}, {"fe", "fe"}, {"g3b", "3b"}, {"0aF", "0a"}, {"-7", "7"}};
        for (const auto& c : kCases) {
            field.clear();
            field.setFocus();
            // Typed key by key, because setText() would get past a check that acts on typing.
            QTest::keyClicks(&field, QString::fromLatin1(c.typed));
            QCOMPARE(field.text(), QString::fromLatin1(c.shown));
        }
        field.setText(QStringLiteral("1A"));
        const std::size_t before = m_bus->Received().size();
        QTest::mouseClick(&view->StatusButton(), Qt::LeftButton);
        QTRY_COMPARE(QByteArray::fromStdString(m_bus->Received().substr(before)),
                     QByteArray("i1A"));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // Enter in the command dialog: on a focused button it presses it; in a field it hides the
    // dialog and sends nothing.
    void CommandDialogEnter() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QTest::mouseClick(&view->ControlButton(), Qt::LeftButton);
        CardCommandDialog* dialog = view->CommandDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Keys sent to the native window reach the widget with the focus, which requires the
        // dialog to be the active window first.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        const std::size_t before = m_bus->Received().size();
        dialog->Button(ids::kAllPlayButton)->setFocus();
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        QTRY_COMPARE(QByteArray::fromStdString(m_bus->Received().substr(before)), QByteArray("u"));
        QVERIFY(dialog->isVisible());
        dialog->ShowNumberField().setFocus();
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        // Time for a stray byte to arrive: the received text must still be the single "u" from the
        // button press.
        QTest::qWait(100);
        QCOMPARE(QByteArray::fromStdString(m_bus->Received().substr(before)), QByteArray("u"));
        QCOMPARE(dialog->ShowNumberField().text(), QStringLiteral("00"));
    }

    // While a box of the window is up (here the capture failure's), the line is still read
    // and shown.
    void TheLineIsReadWhileABoxIsUp() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QTemporaryDir dir;
        m_dialogs.savePath = dir.filePath(QStringLiteral("capture.txt"));
        QVERIFY(frame.RunCommand(ids::kCaptureToFile));
        QVERIFY(view->IsCommandChecked(ids::kCaptureToFile));
        // The capture file may not grow: the next write fails.
        struct sigaction ignore = {}, old = {};
        // By default this signal ends the process when a write goes past the file size limit.
        // Ignored, it lets the write fail with an error, which is the case wanted here.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old);
        rlimit limit = {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit saved = limit;
        // Only the soft limit is lowered, so it can be raised again afterwards. It holds for the
        // whole process, and the 31 bytes injected below cannot fit into 4.
        limit.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool shownMeanwhile = false;
        // Runs while the recorder stands in for the message box. It sends a second line and turns
        // the event loop for up to 3 s; the line can appear on the screen only if polling goes on
        // underneath the box.
        m_dialogs.whileBoxIsUp = [&](const QString&) {
            m_bus->Inject("while the box is up\r\n");
            shownMeanwhile = QTest::qWaitFor(
                [&] {
                    return view->Screen().DisplayText().contains(
                        QStringLiteral("while the box is up"));
                },
                3000);
        };
        m_bus->Inject("too much for the capture file\r\n");
        QTRY_COMPARE(m_dialogs.messages.size(), 1);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &old, nullptr);
        // The callback refers to local variables of this slot, while the recorder lives on into
        // later slots, so it must not stay set.
        m_dialogs.whileBoxIsUp = nullptr;
        QVERIFY(m_dialogs.messages.first().startsWith(
            QStringLiteral("Unable to write to the capture file")));
        QVERIFY(shownMeanwhile);
        // The failed write ends the capture by itself, so the menu entry must no longer be
        // checked.
        QVERIFY(!view->IsCommandChecked(ids::kCaptureToFile));
    }

    // One copy per user and display: a second start on the same display hands over its
    // files and shows the first; a start on another display is a copy of its own.
    void ASecondCopyShowsTheFirst() {
        const QByteArray display = qgetenv("DISPLAY");
        // The display is part of the name under which a copy is found: ":91" gives a path ending
        // in "_91". The process number in the name below keeps parallel test runs apart.
        qputenv("DISPLAY", ":91");
        const QString name = QStringLiteral("WexleyTerm_Test-%1").arg(::getpid());
        SingleInstance first(name);
        QCOMPARE(first.Claim(), SingleInstance::Start::First);
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QVERIFY(first.ServerPath().startsWith(runtime + QLatin1Char('/')));
        QVERIFY(first.ServerPath().endsWith(QStringLiteral("_91")));
        QVERIFY(QFileInfo::exists(first.ServerPath()));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        SingleInstance second(name);
        // The relative name must arrive as an absolute path, since the first copy may be running
        // in another directory. The second name has a space in it, which must not split it in two.
        QCOMPARE(second.Claim({QStringLiteral("show.A00"), QStringLiteral("/tmp/b c.A00")}),
                 SingleInstance::Start::AskedOtherToShow);
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toStringList(),
                 QStringList({QDir::current().absoluteFilePath(QStringLiteral("show.A00")),
                              QStringLiteral("/tmp/b c.A00")}));

        // Only the user may connect; a request that is too long, or not one, shows nothing.
        struct stat node {};
        QCOMPARE(::stat(QFile::encodeName(first.ServerPath()).constData(), &node), 0);
        QCOMPARE(node.st_mode & 0777, 0600u);
        for (const QByteArray& request :
             {QByteArray(70000, 'x').prepend("show\n"), QByteArray("open /etc/passwd\n")}) {
            // A raw socket is used because the class's own client could not be made to send these
            // requests.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(first.ServerPath());
            std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
            QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            // The server runs on this same thread, and this pass lets it take the connection. The
            // send below must not block, because nothing would read the 70005 bytes while it
            // waited, and it must not raise a signal if the server has already hung up.
            QTest::qWait(0);
            (void)::send(fd, request.constData(), static_cast<std::size_t>(request.size()),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
        }
        QTest::qWait(50);
        QCOMPARE(shown.count(), 1);

        // With the same name but another display, this copy becomes a first one of its own, and
        // the copy on the other display is not asked to show itself.
        qputenv("DISPLAY", ":92");
        SingleInstance elsewhere(name);
        QCOMPARE(elsewhere.Claim(), SingleInstance::Start::First);
        QCOMPARE(shown.count(), 1);

        const QString held = QStringLiteral("WexleyTerm_Held-%1").arg(::getpid());
        SingleInstance late(held);
        // The test holds the lock itself with no server listening behind it, so the claim can
        // neither become the first copy nor hand anything over. That must be reported as a third
        // result.
        QLockFile marker(late.ServerPath() + QStringLiteral(".lock"));
        QVERIFY(marker.tryLock(0));
        QCOMPARE(late.Claim(), SingleInstance::Start::OtherHoldsMarker);
        // An unset variable is not the same as an empty one, so it is removed here and not set to
        // nothing.
        if (display.isEmpty()) {
            qunsetenv("DISPLAY");
        } else {
            qputenv("DISPLAY", display);
        }
    }

    // A second start handed a shell glob's worth of files: a few windows, and word of the rest.
    void AHandOverOpensAFewWindows() {
        const QString name = QStringLiteral("WexleyTerm_Many-%1").arg(::getpid());
        SingleInstance first(name);
        QCOMPARE(first.Claim(), SingleInstance::Start::First);
        CMainFrame frame;
        frame.show();
        // Connected before the second claim, so the frame is already listening when the files are
        // handed over.
        connect(&first, &SingleInstance::showRequested, &frame, &CMainFrame::TakeHandOver);
        QStringList files;
        for (int i = 0; i < 300; ++i) {
            files.append(QStringLiteral("/tmp/show%1.A00").arg(i));
        }
        SingleInstance second(name);
        QCOMPARE(second.Claim(files), SingleInstance::Start::AskedOtherToShow);
        // Of the 300 names, 16 get a window and 300 - 16 = 284 are left, and the message must
        // state all three numbers. The files do not have to exist for this.
        QTRY_COMPARE(frame.Views().size(), 16);
        QCOMPARE(frame.MessageText(),
                 QStringLiteral("Opened 16 of 300 files; the other 284 were not opened (at most "
                                "16 at a time)."));
    }
};

}  // namespace wexley

// Supplies main() with a QApplication and runs the private slots. The generated include after it
// is needed because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(wexley::GuiTest)
#include "GuiTest.moc"
