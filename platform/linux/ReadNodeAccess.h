// The facts behind a refused open on Linux: the node's owner, group and mode, and the groups
// of the user who asked (this login's, and the account's as the group database has them now).
#pragma once

#include <string>

#include "NodeAccess.h"

namespace wexley {

// False when the node cannot be looked at (gone meanwhile, or a folder on the way is closed).
bool ReadNodeAccess(const std::string& path, NodeAccess& access);

}  // namespace wexley
