// What crosses the line, for a monitor: every byte the link reads or writes, with its
// direction and what the link was doing at the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wexley {

enum class LineDirection { Received, Sent };

// `exchange` names the program's own exchange in progress ("identification of card 1A"); it
// is empty for the operator's keys and commands and for what the cards send unasked.
using LineTap = std::function<void(LineDirection direction, const std::uint8_t* data,
                                   std::size_t count, const std::string& exchange)>;

}  // namespace wexley
