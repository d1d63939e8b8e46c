/*
 * Maps between rates and list positions, falling back to 9600 both ways, and finds a port's item
 * from packed item data.
 */
#include "PortChooser.h"

#include <iterator>

namespace wexley {

namespace {
constexpr int kDefaultIndex = 3;  // "9600"
}

int RateIndexOf(int rate) {
    for (int i = 0; i < static_cast<int>(std::size(kRateItems)); ++i) {
        if (kRateItems[i].rate == rate) {
            return i;
        }
    }
    return kDefaultIndex;
}

int RateOfIndex(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kRateItems)) ? kRateItems[index].rate
                                                                         : 9600;
}

int ItemForPort(const std::vector<unsigned>& itemData, int port, int current) {
    int chosen = current;
    for (int i = 0; i < static_cast<int>(itemData.size()); ++i) {
        // SerialSupport::ListPorts packs the number this way: 0x000C0005 is COM 12 at list index
        // 5. Port -1 matches no item, since the shift leaves 0 to 65535.
        if (static_cast<int>(itemData[static_cast<std::size_t>(i)] >> 16) == port) {
            chosen = i;
        }
    }
    return chosen;
}

}  // namespace wexley
