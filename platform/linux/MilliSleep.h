// A wait of whole milliseconds, accurate to about one millisecond.
#pragma once

namespace wexley {

// Returns once `milliseconds` have passed (never early); 0 or less returns at once.
// Usable from any thread.
void MilliSleep(int milliseconds);

}  // namespace wexley
