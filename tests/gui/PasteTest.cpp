// Paste in a terminal window bound to the simulated card bus: the clipboard's text reaches
// the cards as typed keys would, asked first and paced when it is more than a line, by the
// menu and by the keys; the middle button pastes X's primary selection.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtTest>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CardSim.h"
#include "Dialogs.h"
#include "Ids.h"
#include "MappedBus.h"
#include "QtSettings.h"
#include "RecordingDialogs.h"
#include "ScreenWidget.h"
#include "WindowFixture.h"

namespace wexley {

// Each test binds a terminal window to a new simulated bus, puts text on the clipboard, triggers a
// paste and compares the bytes the simulator received. The simulator's record keeps growing during
// a test, so a check notes its length in `before` first and then looks only at what follows. The
// bytes cross a pty and arrive a little later, hence the retrying comparisons.
class PasteTest : public QObject {
    Q_OBJECT
private:
    // Declared first because the two references below bind to its members, and members are
    // initialised in declaration order.
    WindowFixture m_fixture{QStringLiteral("paste")};
    RecordingDialogs& m_dialogs = m_fixture.dialogs;
    MappedBus& m_bus = m_fixture.bus;

    // What the cards received after `before` bytes.
    std::string ReceivedSince(std::size_t before) const {
        const std::string all = m_bus->Received();
        // substr throws when its start lies beyond the end, so a record shorter than `before`
        // gives an empty string instead.
        return all.size() > before ? all.substr(before) : std::string();
    }

private slots:
    void initTestCase() { m_fixture.Begin(); }
    void cleanupTestCase() { m_fixture.End(); }
    void init() { m_fixture.Reset(QStringLiteral("Paste")); }

    void ALineGoesAtOnceAndSeveralArePacedAfterAsking() {
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QTest::qWait(300);  // the opening's identification is over

        std::size_t before = m_bus->Received().size();
        QGuiApplication::clipboard()->setText(QStringLiteral("i1A"));
        QVERIFY(frame.RunCommand(ids::kEditPaste));
        QTRY_COMPARE(ReceivedSince(before), std::string("i1A"));
        QVERIFY(m_dialogs.questions.isEmpty());

        // Three lines have two gaps of 300 ms, 600 ms in all. Twelve bytes at 9600 bit/s and ten
        // bits a byte add 12.5 ms, which fits the 613 in the question.
        QtSettings::Store().setValue(QStringLiteral("Paste/LineDelay"), 300);
        before = m_bus->Received().size();
        QGuiApplication::clipboard()->setText(QStringLiteral("i00\ni3F\ni1A\n"));
        QElapsedTimer took;
        took.start();
        // The pacing runs inside the command, so the time can be read as soon as it returns.
        QVERIFY(frame.RunCommand(ids::kEditPaste));
        QVERIFY2(took.elapsed() >= 600, "two line delays between three lines");
        QCOMPARE(
            m_dialogs.questions,
            QStringList{QStringLiteral(
                "Paste 3 lines (12 bytes) to the card? At this pacing it takes about 613 ms.")});
        // Each newline of the clipboard reaches the card as a carriage return.
        QTRY_COMPARE(ReceivedSince(before), std::string("i00\ri3F\ri1A\r"));
        QCOMPARE(frame.MessageText(), QStringLiteral("Pasted 3 lines (12 bytes)."));

        // The paste keys on the screen; Ctrl+V stays the card's.
        QtSettings::Store().remove(QStringLiteral("Paste"));
        // Ctrl+V has to send its control code, 0x56 & 0x1F = 0x16; if it pasted, the card would
        // get "u".
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            std::string sent;
        } keys[] = {{Qt::Key_Insert, Qt::ShiftModifier, "u"},
                    {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "u"},
                    {Qt::Key_V, Qt::ControlModifier, "\x16"}};
        QGuiApplication::clipboard()->setText(QStringLiteral("u"));
        for (const auto& k : keys) {
            before = m_bus->Received().size();
            QTest::keyClick(view->Screen().viewport(), k.key, k.mods);
            QTRY_COMPARE(ReceivedSince(before), k.sent);
        }
    }

    void TheMiddleButtonPastesThePrimarySelection() {
        if (!QGuiApplication::clipboard()->supportsSelection()) {
            QSKIP("this platform has no primary selection (X has one)");
        }
        CMainFrame frame;
        CWexleyTermView* view = m_bus.BoundTerminal(frame);
        QVERIFY(view != nullptr);
        QTest::qWait(300);
        const std::size_t before = m_bus->Received().size();
        // The two clipboards hold different texts, so a paste from the wrong one fails the
        // comparison.
        QGuiApplication::clipboard()->setText(QStringLiteral("i3F"), QClipboard::Selection);
        QGuiApplication::clipboard()->setText(QStringLiteral("not this"));
        QTest::mouseClick(view->Screen().viewport(), Qt::MiddleButton);
        QTRY_COMPARE(ReceivedSince(before), std::string("i3F"));
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::PasteTest)
#include "PasteTest.moc"
