// Settings kept in memory, as "section/key" -> text.
#pragma once

#include <map>
#include <string>

#include "Settings.h"

namespace wexley::test {

// Section and key become one map key, and numbers are kept as decimal text, so a value set through
// one type can be read through the other and a test can preset or inspect the map directly.
class MemorySettings : public Settings {
public:
    int GetInt(const std::string& s, const std::string& k, int fallback) override {
        const auto it = values.find(s + "/" + k);
        // The fallback covers only a missing key; text that does not start with a number makes
        // std::stoi throw.
        return it == values.end() ? fallback : std::stoi(it->second);
    }
    std::string GetString(const std::string& s, const std::string& k,
                          const std::string& fallback) override {
        const auto it = values.find(s + "/" + k);
        return it == values.end() ? fallback : it->second;
    }
    void SetInt(const std::string& s, const std::string& k, int v) override {
        values[s + "/" + k] = std::to_string(v);
    }
    void SetString(const std::string& s, const std::string& k, const std::string& v) override {
        values[s + "/" + k] = v;
    }
    std::map<std::string, std::string> values;
};

}  // namespace wexley::test
