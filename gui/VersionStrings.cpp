#include "VersionStrings.h"

#include <fstream>
#include <iterator>

namespace wexley {

namespace {

// The block: the marker, then name NUL value NUL pairs, then an empty name. The marker is
// put together at run time so that this reader's own copy of it is not taken for the block.
std::string Marker() {
    return std::string("WEXLEY-VERSION") + "INFO-1" + '\0';
}

bool ParseAt(const std::string& bytes, std::size_t pos, VersionStrings& strings) {
    bool any = false;
    while (pos < bytes.size()) {
        const std::size_t nameEnd = bytes.find('\0', pos);
        if (nameEnd == std::string::npos || nameEnd == pos) {
            break;
        }
        const std::size_t valueEnd = bytes.find('\0', nameEnd + 1);
        if (valueEnd == std::string::npos) {
            break;
        }
        const std::string name = bytes.substr(pos, nameEnd - pos);
        const std::string value = bytes.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        if (name == "ProductName") {
            strings.productName = value;
            any = true;
        } else if (name == "LegalCopyright") {
            strings.legalCopyright = value;
            any = true;
        }
        pos = valueEnd + 1;
    }
    return any;
}

}  // namespace

bool ParseVersionBlock(const std::string& bytes, VersionStrings& strings) {
    const std::string marker = Marker();
    for (std::size_t at = bytes.find(marker); at != std::string::npos;
         at = bytes.find(marker, at + 1)) {
        if (ParseAt(bytes, at + marker.size(), strings)) {
            return true;
        }
    }
    return false;
}

bool ReadVersionStrings(const std::string& path, VersionStrings& strings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return ParseVersionBlock(bytes, strings);
}

}  // namespace wexley
