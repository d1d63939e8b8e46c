// The user interface's language: the program's own translations, kept in the install's
// share/wexleyterm/translations, and Qt's for the texts of its own dialogs.
#pragma once

#include <QLocale>
#include <QString>

namespace wexley {

// share/wexleyterm/translations beside the program's bin folder, so an install anywhere (a
// package, a prefix, an unpacked scratch root) finds its own.
QString TranslationsDir();

// Installs wexleyterm_<locale>.qm from `dir` and Qt's qtbase_<locale>.qm, each when there is
// one for `locale`'s languages; the application object owns them. True when the program's
// own was found.
bool InstallTranslations(const QLocale& locale, const QString& dir);

}  // namespace wexley
