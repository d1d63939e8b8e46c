// The data rates a controller can be asked to switch to, and their request codes.
#pragma once

namespace wexley {

struct RateCodeEntry {
    int rate;
    char code;
};

inline constexpr RateCodeEntry kRateCodes[] = {
    {1200, '0'},  {2400, '1'},   {4800, '2'},   {9600, '3'},   {19200, '4'},  {38400, '5'},
    {57600, '6'}, {115200, '7'}, {250000, '8'}, {500000, '9'}, {750000, 'A'}, {1000000, 'B'},
};

// The request code of `rate`, or 0 when the controllers know no such rate.
constexpr char RateCode(int rate) {
    for (const RateCodeEntry& entry : kRateCodes) {
        if (entry.rate == rate) {
            return entry.code;
        }
    }
    return 0;
}

}  // namespace wexley
