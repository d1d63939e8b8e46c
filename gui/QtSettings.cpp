/*
 * Keeps settings as section/key entries in one QSettings object shared by the process. Getters
 * return the caller's fallback for what is absent, and setters sync at once, so a value does not
 * wait for a later write. DeviceMap reads its section as a group instead and skips entries it
 * cannot use.
 */
#include "QtSettings.h"

#include <limits>

namespace wexley {

namespace {

QString Key(const std::string& section, const std::string& key) {
    return QString::fromStdString(section + "/" + key);
}

}  // namespace

QSettings& QtSettings::Store() {
    static QSettings settings(QStringLiteral("Corvath Terminal"), QStringLiteral("WexleyTerm"));
    return settings;
}

int QtSettings::GetInt(const std::string& section, const std::string& key, int fallback) {
    // QVariant's toInt cuts a larger number to its low 32 bits (COM99999999999999 would be
    // COM276447231): read it whole and refuse what does not fit, like any other garbage.
    bool ok = false;
    const qlonglong value = Store().value(Key(section, key)).toLongLong(&ok);
    // ok is also false for a missing key or text that is no number, so both give the fallback.
    return ok && value >= std::numeric_limits<int>::min() &&
                   value <= std::numeric_limits<int>::max()
               ? static_cast<int>(value)
               : fallback;
}

std::string QtSettings::GetString(const std::string& section, const std::string& key,
                                  const std::string& fallback) {
    const QVariant value = Store().value(Key(section, key));
    // Only a missing key gives the fallback; a stored empty string comes back empty.
    return value.isValid() ? value.toString().toStdString() : fallback;
}

void QtSettings::SetInt(const std::string& section, const std::string& key, int value) {
    Store().setValue(Key(section, key), value);
    Store().sync();
}

void QtSettings::SetString(const std::string& section, const std::string& key,
                           const std::string& value) {
    Store().setValue(Key(section, key), QString::fromStdString(value));
    Store().sync();
}

std::map<int, std::string> QtSettings::DeviceMap() {
    std::map<int, std::string> map;
    QSettings& store = Store();
    // The group prefixes every key used on the shared store, so it must be ended before any other
    // getter or setter runs.
    store.beginGroup(QStringLiteral("Devices"));
    for (const QString& key : store.childKeys()) {
        if (key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
            bool ok = false;
            // "COM12" gives 12; "COM0" and "COMx" are skipped. Where two keys give one number, as
            // COM3 and COM03 do, the later one read wins.
            const int number = key.mid(3).toInt(&ok);
            const QString path = store.value(key).toString();
            if (ok && number > 0 && !path.isEmpty()) {
                map[number] = path.toStdString();
            }
        }
    }
    store.endGroup();
    return map;
}

}  // namespace wexley
