// The program's translations: a .qm built from tests/gui/translations is found by the
// locale's language and changes the menu it translates; a language without one changes nothing.
#include <QMenuBar>
#include <QtTest>

#include "CMainFrame.h"
#include "Translations.h"

namespace wexley {

class TranslationTest : public QObject {
    Q_OBJECT

    static QStringList MenuTitles() {
        CMainFrame frame;
        QStringList titles;
        for (QAction* action : frame.menuBar()->actions()) {
            titles.append(action->text());
        }
        return titles;
    }

private slots:
    // Once installed a translation stays for the program's life, so the case without one
    // runs first.
    void LanguageWithoutTranslationKeepsTheTexts() {
        QVERIFY(!InstallTranslations(QLocale(QStringLiteral("fr_FR")),
                                     QStringLiteral(TEST_TRANSLATIONS_DIR)));
        QCOMPARE(MenuTitles().value(0), QStringLiteral("&File"));
    }

    void LocaleFindsItsTranslation() {
        // A country the file does not name still finds the language's file.
        QVERIFY(InstallTranslations(QLocale(QStringLiteral("eo_001")),
                                    QStringLiteral(TEST_TRANSLATIONS_DIR)));
        const QStringList titles = MenuTitles();
        QCOMPARE(titles.value(0), QStringLiteral("&Translated File"));
        // What the file does not translate stays as it was.
        QCOMPARE(titles.value(1), QStringLiteral("&View"));
    }
};

}  // namespace wexley

QTEST_MAIN(wexley::TranslationTest)
#include "TranslationTest.moc"
