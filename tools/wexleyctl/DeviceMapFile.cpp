/*
 * Finds the settings file and turns its [Devices] section into a map from COM number to path,
 * without Qt. ReadDeviceMap goes line by line, remembers whether the current section is the right
 * one, and passes the key to KeyNumber and the raw value to UnescapeValue. A line that either of
 * them rejects is skipped and reading goes on, so one odd entry does not cost the others.
 */
#include "DeviceMapFile.h"

#include <cstdlib>
#include <limits>

namespace wexley {

namespace {

std::string Trimmed(const std::string& text) {
    // A text of blanks only gives npos here, and substr would throw on it. The \r is for files
    // with CRLF line ends.
    const std::size_t first = text.find_first_not_of(" \t\r");
    const std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

void AppendUtf8(std::string& text, unsigned long code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        // Two bytes: 0xE9 gives 0xC3 0xA9.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Three bytes reach only to 0xFFFF; a larger code becomes U+FFFD, the replacement
        // character.
        code = code > 0xFFFF ? 0xFFFD : code;
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

char EscapedChar(char c) {
    switch (c) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        default:
            return c;  // \" \' \? \\ and anything unknown: the character itself
    }
}

// The COM number of a key "COM<n>", 0 for any other key.
int KeyNumber(const std::string& key) {
    if (key.size() < 4 || (key[0] != 'C' && key[0] != 'c') || (key[1] != 'O' && key[1] != 'o') ||
        (key[2] != 'M' && key[2] != 'm') || key.find_first_not_of("0123456789", 3) != key.npos ||
        key.size() > 13) {
        return 0;
    }
    // At most ten digits get here, so atoll cannot overflow; COM2147483648 still exceeds an int
    // and gives 0. Leading zeros are accepted: COM007 is 7.
    const long long number = std::atoll(key.c_str() + 3);
    return number <= std::numeric_limits<int>::max() ? static_cast<int>(number) : 0;
}

}  // namespace

std::string SettingsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored. Without HOME too, the path is relative to
    // the working directory.
    std::string folder = config != nullptr && config[0] == '/' ? config
                         : home != nullptr                     ? std::string(home) + "/.config"
                                                               : std::string(".config");
    return folder + "/Corvath Terminal/WexleyTerm.conf";
}

// A small state machine over the trimmed text. Trimming comes before the quotes are removed, so
// blanks inside quotes survive. When it returns false, value may hold the part before the comma;
// callers must not use it.
bool UnescapeValue(const std::string& raw, std::string& value) {
    enum class State { Plain, Quoted, Escape, Hex };
    const std::string text = Trimmed(raw);
    if (text.rfind("@@", 0) != 0 && text.rfind('@', 0) == 0) {
        return false;  // @Variant(...), @ByteArray(...), @Invalid()
    }
    value.clear();
    State state = State::Plain;
    State back = State::Plain;  // where an escape returns to
    unsigned long code = 0;
    // Starting at 1 drops the first of two leading @.
    for (std::size_t i = text.rfind("@@", 0) == 0 ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state) {
            case State::Plain:
            case State::Quoted:
                if (c == '\\') {
                    back = state;
                    state = State::Escape;
                } else if (c == '"') {
                    state = state == State::Plain ? State::Quoted : State::Plain;
                } else if (c == ',' && state == State::Plain) {
                    return false;  // a list
                } else {
                    value += c;
                }
                break;
            case State::Escape:
                if (c == 'x') {
                    code = 0;
                    state = State::Hex;
                } else {
                    value += EscapedChar(c);
                    state = back;
                }
                break;
            case State::Hex:
                // The bound keeps code from overflowing: after \x12345 it is past 0xFFFF, so a
                // further hex digit counts as plain text.
                if (HexValue(c) >= 0 && code <= 0xFFFF) {
                    code = code * 16 + static_cast<unsigned long>(HexValue(c));
                } else {
                    AppendUtf8(value, code);
                    state = back;
                    // The step back lets the restored state judge the character, which may be a
                    // closing quote, a comma or the next backslash.
                    --i;  // this character is not part of the escape
                }
                break;
        }
    }
    // An escape that ends the text has no following character to complete it, as in caf\xe9.
    if (state == State::Hex) {
        AppendUtf8(value, code);
    }
    return true;
}

std::map<int, std::string> ReadDeviceMap(std::istream& in) {
    std::map<int, std::string> map;
    bool inDevices = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            inDevices = line == "[Devices]";
            continue;
        }
        // The first = splits the line; later ones belong to the path.
        const std::size_t equals = line.find('=');
        if (!inDevices || equals == std::string::npos) {
            continue;
        }
        const int number = KeyNumber(Trimmed(line.substr(0, equals)));
        std::string path;
        if (number > 0 && UnescapeValue(line.substr(equals + 1), path) && !path.empty()) {
            // When a number comes twice, as with COM7 and com07, the later line wins.
            map[number] = path;
        }
    }
    return map;
}

}  // namespace wexley
