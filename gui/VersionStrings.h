// The product name and legal notice the build writes into the program file, read back
// from the file itself when the About box opens.
#pragma once

#include <string>

namespace wexley {

struct VersionStrings {
    std::string productName;
    std::string legalCopyright;
};

// Reads the strings from the program file at `path`; false when it carries none.
bool ReadVersionStrings(const std::string& path, VersionStrings& strings);

// Finds the version block in `bytes` (a whole program file).
bool ParseVersionBlock(const std::string& bytes, VersionStrings& strings);

}  // namespace wexley
