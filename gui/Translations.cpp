/*
 * Loads the Qt and program translation catalogues for a locale through one helper, which keeps a
 * translator only if it both loads and installs.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace wexley {

namespace {

bool Install(const QLocale& locale, const QString& name, const QString& dir) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, name, QStringLiteral("_"), dir) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace

QString TranslationsDir() {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../share/wexleyterm/translations");
}

bool InstallTranslations(const QLocale& locale, const QString& dir) {
    // Result ignored: Qt's catalogue is optional. It goes in first because Qt searches the latest
    // installed translator first.
    Install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return Install(locale, QStringLiteral("wexleyterm"), dir);
}

}  // namespace wexley
