/*
 * Compares two device maps by number, first collecting the new paths so that a path which merely
 * changed its number is not reported as moved.
 */
#include "DeviceMap.h"

#include <set>

namespace wexley {

std::vector<MovedEntry> MovedEntries(const DeviceMap& before, const DeviceMap& after) {
    std::set<std::string> mapped;
    for (const auto& [number, path] : after) {
        mapped.insert(path);
    }
    std::vector<MovedEntry> moved;
    for (const auto& [number, from] : before) {
        const auto now = after.find(number);
        // Going from 5=a to 5=b, 6=a reports nothing.
        if (now != after.end() && now->second != from && mapped.count(from) == 0) {
            moved.push_back({number, from, now->second});
        }
    }
    return moved;
}

}  // namespace wexley
