// File dialog filters are written as the operator sees them on every desktop: rows of a
// description and its patterns, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", where the
// patterns match names without regard to case and "*.*" matches every file.
#pragma once

#include <string>
#include <string_view>

namespace wexley {

// The same filters as a Qt name filter list: "Description (pattern pattern);;...". Each row
// keeps its description and gets its patterns as the last parenthesised group, which is the
// part Qt matches with; "*.*" becomes "*" (a Qt "*.*" would miss names without a dot).
// Rows without a pattern are dropped.
std::string NameFiltersFromRows(std::string_view rows);

}  // namespace wexley
