// Message tables: the text of each value of an enum, looked up by value.
#pragma once

#include <cstddef>
#include <string_view>

namespace wexley {

template <typename Enum>
struct EnumText {
    Enum value;
    const char* text;
};

// The text `table` gives `value`, or `fallback` when the table has none.
template <typename Enum, std::size_t N>
constexpr const char* TextOf(const EnumText<Enum> (&table)[N], Enum value,
                             const char* fallback = "?") {
    for (const EnumText<Enum>& entry : table) {
        if (entry.value == value) {
            return entry.text;
        }
    }
    return fallback;
}

// The value whose text in `table` is `text`; false, leaving `value` as it was, when none is.
template <typename Enum, std::size_t N>
constexpr bool ValueOf(const EnumText<Enum> (&table)[N], std::string_view text, Enum& value) {
    for (const EnumText<Enum>& entry : table) {
        if (text == entry.text) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

}  // namespace wexley
