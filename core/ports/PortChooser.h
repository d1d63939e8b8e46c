// The data-rate list of the Serial Port Interface dialog, and how the dialog picks the item
// of a window's port.
#pragma once

#include <string>
#include <vector>

namespace wexley {

// What the port chooser shows first and hands back: a COM number (-1: none), the port's
// friendly name and the data rate.
struct PortChoice {
    int port = -1;
    std::string name;
    int rate = 9600;
};

struct RateItem {
    const char* text;
    int rate;
};

inline constexpr RateItem kRateItems[] = {{"1200", 1200},   {"2400", 2400},     {"4800", 4800},
                                          {"9600", 9600},   {"19.2k", 19200},   {"38.4k", 38400},
                                          {"57.6k", 57600}, {"115.2k", 115200}, {"250k", 250000},
                                          {"500k", 500000}, {"1M", 1000000}};

// The list index of a rate; a rate not in the list gives the index of "9600".
int RateIndexOf(int rate);
// The rate of a list index; no selection, or an index not in the list, gives 9600.
int RateOfIndex(int index);

// The item to select for COM number `port`: the last item whose data carries it in its
// upper 16 bits, else `current`.
int ItemForPort(const std::vector<unsigned>& itemData, int port, int current);

}  // namespace wexley
