// Words for a device node the user may not open: whose it is, its mode, whether the user is
// in its group, and the one step that would help (joining the group helps only when the
// group may read and write it).
#pragma once

#include <string>

#include "NodeAccess.h"

namespace wexley {

// Two sentences, the last without its full stop, for the reason of an open failure:
// "It belongs to root and group dialout, mode 0660 (rw-rw----), and you are not in group
// dialout. Ask to be added to group dialout, then log in again".
std::string AccessAdvice(const NodeAccess& access);

}  // namespace wexley
