// The device map ("Devices": COM<n>=<path>) from the program's settings file, read without
// Qt, as QSettings writes it: an INI file whose values may be quoted and escaped.
#pragma once

#include <istream>
#include <map>
#include <string>

namespace wexley {

// The settings file: $XDG_CONFIG_HOME (else ~/.config)/Corvath Terminal/WexleyTerm.conf.
std::string SettingsFilePath();

// COM number -> path, as the program reads them: keys COM<n> (any case) with n > 0 and a
// value that is one non-empty text; other keys, lists and typed values are left out.
std::map<int, std::string> ReadDeviceMap(std::istream& in);

// One value as QSettings wrote it ("a, b" quoted, \" \\ \t \xhh escaped, a leading @ as
// @@); false for a list (an unquoted comma) or a typed value (@Variant(...) and the like).
bool UnescapeValue(const std::string& raw, std::string& value);

}  // namespace wexley
