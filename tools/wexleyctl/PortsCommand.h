// wexleyctl ports: the port list as the program builds it, for scripts and diagnosis.
#pragma once

#include <cstdio>

namespace wexley {

// Prints a header and one line per port: COM name, device path, stable path ("-" when
// none), identity and state (present, busy or stale), separated by tabs; a tab, newline or
// backslash in a path is written as \t, \n or \\. The machine's sys, dev, proc and lock
// folders are read under $WEXLEYCTL_ROOT when it is set (for tests). Returns the exit status.
int ListPorts(std::FILE* out);

}  // namespace wexley
