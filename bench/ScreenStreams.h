// Byte streams that stand for what cards print, for the screen benchmarks.
#pragma once

#include <string>

namespace wexley::bench {

// Plain card text: 78 printable characters and CR LF, repeated.
std::string PlainText(std::size_t bytes);
// Screen painting: records of ESC Y + 10 characters + ESC K, ESC H ESC J every 24 records.
std::string EscapeHeavy(std::size_t bytes);
// Lines of 300 characters with no line ends in between but one CR LF each.
std::string LongLines(std::size_t bytes);

}  // namespace wexley::bench
