// The port source of this machine behind the program-wide port list.
#pragma once

#include "platform/linux/LinuxPortSource.h"

namespace wexley {

// The source g_serialSupport reads; the program gives it the device map from its settings.
LinuxPortSource& SystemPortSource();

}  // namespace wexley
