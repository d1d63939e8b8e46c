// wexleyterm's own options, read before Qt starts: --help and --version answer on standard
// output and end the program without a display.
#pragma once

#include <cstdio>

namespace wexley {

enum class CommandLineRequest { Run, Help, Version };

// --help (-h) or --version anywhere on the line; everything else is left to Qt (its own
// options) and to the program (the files to open).
CommandLineRequest ReadCommandLine(int argc, char** argv);

// The usage, ending with the table of exit statuses the man page shows too.
void PrintUsage(std::FILE* out);

}  // namespace wexley
