// Runs the wexley-screen tool as a user would, through a shell.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ToolRun {
    std::string out;
    int status;
};

// The input passes through a file, so zero bytes and control characters reach the tool without
// shell quoting. The arguments are pasted in unquoted and split by the shell.
ToolRun RunTool(const std::string& input, const std::string& args) {
    const auto path =
        std::filesystem::temp_directory_path() / ("wexley-screen-in-" + std::to_string(::getpid()));
    {
        std::ofstream file(path, std::ios::binary);
        file << input;
    }
    const std::string command =
        std::string(WEXLEY_SCREEN_TOOL) + " " + args + " < " + path.string() + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ToolRun run{{}, -1};
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // The status is -1 when the tool did not exit by itself, which no test here expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(path);
    return run;
}

TEST(WexleyScreenTool, PrintsTheScreen) {
    // Nine bytes, the last one zero. The selection at 7 is three characters, two for the line
    // break and two more; the bell and the zero byte take no place.
    const ToolRun run = RunTool(std::string("a\\b\x07\r\n\x01\xe9\0", 9), "--chunk 1");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "sel 7 7\n"
              "first 0\n"
              "count 2\n"
              "bell 1\n"
              "|a\\\\b|\n"
              "|\\x01\\xe9|\n");
}

TEST(WexleyScreenTool, OptionsChooseTheColumnRuleAndRows) {
    const std::string hundred(100, 'x');
    // Wrapping adds a line break of two to the hundred characters, hence 102.
    EXPECT_EQ(RunTool(hundred, "").out.substr(0, 8), "sel 102 ");
    EXPECT_EQ(RunTool(hundred, "--truncate").out.substr(0, 8), "sel 80 8");
    EXPECT_EQ(RunTool(hundred, "--no-wrap").out.substr(0, 8), "sel 100 ");
    EXPECT_NE(RunTool(hundred, "--truncate --wrap").out.find("count 2\n"), std::string::npos);

    std::string lines;
    // Ten line ends leave an empty eleventh row, and with 4 rows showing the first visible one is
    // 11 - 4 = 7.
    for (int i = 0; i < 10; ++i) {
        lines += "line\r\n";
    }
    EXPECT_NE(RunTool(lines, "--rows 4").out.find("first 7\n"), std::string::npos);
}

TEST(WexleyScreenTool, RejectsBadArguments) {
    // Covers zero, a non-number, a missing value, an unknown option and a negative number; all
    // must end with status 2.
    for (const char* args : {"--chunk 0", "--chunk x", "--rows", "--bogus", "--rows -3"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunTool("", args).status, 2);
    }
}

}  // namespace
