/*
 * Rewrites '|'-separated filter rows as one name filter string by splitting them into fields,
 * taking these in pairs and cleaning each pattern. "All Files (*.*)|*.*||" becomes "All Files
 * (*.*) (*)".
 */
#include "FileFilter.h"

#include <vector>

namespace wexley {

namespace {

// Keeps empty parts, which the caller needs to see the closing "||"; empty text gives one empty
// part. The views point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string NameFiltersFromRows(std::string_view rows) {
    // The list ends at the first empty field ("||").
    const std::vector<std::string_view> fields = Split(rows, '|');
    std::string filters;
    // A last description with no pattern field after it is ignored.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        const std::string_view description = Trimmed(fields[i]);
        if (description.empty()) {
            break;
        }
        std::string patterns;
        for (const std::string_view raw : Split(fields[i + 1], ';')) {
            const std::string_view pattern = Trimmed(raw);
            if (pattern.empty()) {
                continue;
            }
            if (!patterns.empty()) {
                patterns += ' ';
            }
            patterns += pattern == "*.*" ? std::string_view("*") : pattern;
        }
        if (patterns.empty()) {
            continue;
        }
        // Added only once a row is known to be kept, so dropped rows leave no stray separator.
        if (!filters.empty()) {
            filters += ";;";
        }
        filters.append(description).append(" (").append(patterns).append(")");
    }
    return filters;
}

}  // namespace wexley
