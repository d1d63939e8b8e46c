// The per-user settings: QSettings("Corvath Terminal", "WexleyTerm"), an INI file under
// $XDG_CONFIG_HOME.
#pragma once

#include <QSettings>
#include <map>
#include <string>

#include "TerminalSession.h"

namespace wexley {

class QtSettings : public Settings {
public:
    int GetInt(const std::string& section, const std::string& key, int fallback) override;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    void SetString(const std::string& section, const std::string& key,
                   const std::string& value) override;

    // The "Devices" section: COM<n>=<device path>.
    std::map<int, std::string> DeviceMap();

    static QSettings& Store();
};

}  // namespace wexley
