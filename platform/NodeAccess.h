// What a device node allows and who is asking: the facts behind an open refused for want of
// permission, so the message can say what is wrong instead of guessing.
#pragma once

#include <string>
#include <vector>

namespace wexley {

struct NodeAccess {
    std::string owner;  // the node's owner and group, by name (a number when it has none)
    std::string group;
    unsigned mode = 0;                // its permission bits (0660 for rw-rw----)
    std::string user;                 // who this program runs as
    std::vector<std::string> groups;  // the groups this program runs with
    // The groups the user's account has now; one joined since the login is here only.
    std::vector<std::string> accountGroups;
};

}  // namespace wexley
