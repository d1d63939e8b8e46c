// The per-user settings store.
#pragma once

#include <string>

namespace wexley {

// An abstract store of integers and strings addressed by section and key; each read carries the
// fallback its caller wants, so defaults live with the callers and not here.
class Settings {
public:
    virtual ~Settings() = default;
    virtual int GetInt(const std::string& section, const std::string& key, int fallback) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& fallback) = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int value) = 0;
    virtual void SetString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
};

}  // namespace wexley
