// The main window's key indicators under a real X server: they follow the keyboard's lock
// keys, whichever program changed them, and an idle main window wakes for nothing.
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include "CMainFrame.h"
#include "EventCounter.h"

namespace wexley {

class LockKeysTest : public QObject {
    Q_OBJECT

    static QLabel* Indicator(CMainFrame& frame, const QString& name) {
        for (QLabel* label : frame.findChildren<QLabel*>()) {
            if (label->text() == name) {
                return label;
            }
        }
        return nullptr;
    }

    // Presses a key through the X server's test extension, as another program's would be.
    static void PressElsewhere(const char* key) {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
    }

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server (run through run_under_x.sh)");
        }
    }

    // The window is never shown, so no key reaches it: only the server's events can tell.
    void IndicatorsFollowTheLockKeys() {
        CMainFrame frame;
        QTest::qWait(50);
        for (const auto& [name, key] : {std::pair{"CAP", "Caps_Lock"}, {"NUM", "Num_Lock"}}) {
            QLabel* indicator = Indicator(frame, QString::fromLatin1(name));
            QVERIFY(indicator != nullptr);
            const bool before = indicator->isEnabled();
            PressElsewhere(key);
            QTRY_COMPARE(indicator->isEnabled(), !before);
            PressElsewhere(key);
            QTRY_COMPARE(indicator->isEnabled(), before);
        }
    }

    void AnIdleMainWindowRunsNoTimer() {
        CMainFrame frame;
        frame.show();
        QTest::qWait(200);
        EventCounter timers(QEvent::Timer);
        qApp->installEventFilter(&timers);
        QTest::qWait(1500);
        qApp->removeEventFilter(&timers);
        QCOMPARE(timers.count, 0);
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::LockKeysTest)
#include "LockKeysTest.moc"
