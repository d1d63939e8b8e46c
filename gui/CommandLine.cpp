/*
 * Scans the raw arguments for a request that needs only printed text, and supplies the usage text
 * for one of them. Neither function exits or changes argv, so the caller acts on the result and Qt
 * can still parse the full line.
 */
#include "CommandLine.h"

#include <cstring>

namespace wexley {

CommandLineRequest ReadCommandLine(int argc, char** argv) {
    // Starts at 1 because argv[0] is the program's name. The first match decides: "--version
    // --help" gives Version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return CommandLineRequest::Help;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            return CommandLineRequest::Version;
        }
    }
    // File names and unknown options both end here, without an error.
    return CommandLineRequest::Run;
}

void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage: wexleyterm [FILE]...\n"
        "       wexleyterm --help | --version\n"
        "A terminal for show and animation controller cards on one serial bus.\n"
        "\n"
        "Starts with a terminal window on the port the last window used; with FILEs, the\n"
        "first opens a terminal window under its name and joins File's recent list.\n"
        "One copy runs per user and display: started again, it brings the running copy\n"
        "forward and hands it the FILEs, each opening a terminal window (at most 16 at\n"
        "a time).\n"
        "\n"
        "  -h, --help     print this text and exit\n"
        "      --version  print the version and exit\n"
        "Qt's own options are taken as well, such as -platform NAME and -style NAME.\n"
        "\n"
        "SIGTERM, SIGINT and SIGHUP end the program as File > Exit does.\n"
        "exit status:\n"
        "    0  the program ended, or handed its files to the copy already running\n",
        out);
}

}  // namespace wexley
