// Hostile card output for robustness runs: random bytes, every ESC Y row and column byte,
// broken and unknown escapes, very long lines, NUL runs, DC3/DC1 pairs. Deterministic: the
// same offset always gives the same bytes, so a test can rebuild what was sent.
#pragma once

#include <cstddef>
#include <string>

namespace wexley::sim {

std::string NoiseBytes(std::size_t offset, std::size_t count);

// `count` bytes of `pattern` repeated without end, from `offset` on.
std::string PatternSlice(const std::string& pattern, std::size_t offset, std::size_t count);

// The length of one period of NoiseBytes.
std::size_t NoisePeriod();

}  // namespace wexley::sim
