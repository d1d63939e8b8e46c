// wexley-settings: reads and writes WexleyTerm's settings from scripts.
//   wexley-settings get SECTION/KEY
//   wexley-settings set SECTION/KEY VALUE
#include <QCoreApplication>
#include <QSettings>
#include <cstdio>

// Reads or writes one settings value per run: get prints the value and exits 1 when the key is
// absent, set stores the text, and any other arguments print the usage and exit 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QSettings settings(QStringLiteral("Corvath Terminal"), QStringLiteral("WexleyTerm"));
    if (args.size() == 2 && args[0] == QLatin1String("get")) {
        std::printf("%s\n", settings.value(args[1]).toString().toLocal8Bit().constData());
        return settings.contains(args[1]) ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == QLatin1String("set")) {
        settings.setValue(args[1], args[2]);
        // setValue alone may leave the change in memory; the sync writes it out, so the status
        // below covers the file.
        settings.sync();
        return settings.status() == QSettings::NoError ? 0 : 1;
    }
    std::fputs("usage: wexley-settings get SECTION/KEY | set SECTION/KEY VALUE\n", stderr);
    return 2;
}
