#include "LinuxPortWatch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace wexley {
namespace {

namespace fs = std::filesystem;

bool Readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

// The watch over a /dev of our own and a device map entry whose folder does not exist yet:
// each step, in order, and whether the port list may have changed after it.
TEST(LinuxPortWatch, SeesNodesLinksAndMappedPathsCome) {
    const fs::path root =
        fs::temp_directory_path() / ("wexley-watch-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "dev");
    const fs::path dev = root / "dev";
    const fs::path byId = dev / "serial/by-id";
    LinuxPortWatch watch(dev.string(), {(root / "sim/bus").string(), "rfc2217://host:4000"},
                         LinuxPortWatch::Sources::FilesOnly);
    ASSERT_GE(watch.Descriptor(), 0) << watch.Problem();
    EXPECT_FALSE(Readable(watch.Descriptor()));

    auto touch = [](const fs::path& path) { std::ofstream{path}; };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool changed;
    };
    const Step steps[] = {
        {"devtmpfs makes a node", [&] { touch(dev / "ttyUSB0"); }, true},
        {"a node of another kind", [&] { touch(dev / "null"); }, false},
        {"udev makes its folders", [&] { fs::create_directories(byId); }, true},
        {"a by-id link", [&] { fs::create_symlink("../../ttyUSB0", byId / "usb-A-if00"); }, true},
        {"the simulator's folder", [&] { fs::create_directories(root / "sim"); }, true},
        // To a node of the test's own: the watch follows a mapped link to its node, and a real
        // pty's node is another test's to chmod meanwhile.
        {"the simulator's link",
         [&] {
             touch(root / "pts0");
             fs::create_symlink(root / "pts0", root / "sim/bus");
         },
         true},
        {"another file beside it", [&] { touch(root / "sim/log"); }, false},
        {"the link goes", [&] { fs::remove(root / "sim/bus"); }, true},
        {"the last adapter goes", [&] { fs::remove_all(byId); }, true},
        {"and comes back", [&] { fs::create_directories(byId); }, true},
        {"with its link", [&] { fs::create_symlink("../../ttyUSB0", byId / "usb-A-if00"); }, true},
        {"the node goes", [&] { fs::remove(dev / "ttyUSB0"); }, true},
    };
    for (const Step& step : steps) {
        step.act();
        if (step.changed) {
            EXPECT_TRUE(Readable(watch.Descriptor())) << step.what;
        }
        EXPECT_EQ(watch.TakeEvents(), step.changed) << step.what;
        EXPECT_FALSE(Readable(watch.Descriptor())) << step.what << ": all taken";
    }
    fs::remove_all(root);
}

// A node given another owner, group or mode (udev's rules, an administrator's chmod) may
// open now for a window it refused: that counts, for the nodes in <dev> and for a mapped
// path's node, wherever its link leads (a pty's node in a folder nobody watches).
TEST(LinuxPortWatch, SeesANodesPermissionsChange) {
    const fs::path root =
        fs::temp_directory_path() / ("wexley-watch-modes-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path dev = root / "dev";
    const fs::path pts = root / "pts";  // as /dev/pts, which the watch does not look at
    for (const fs::path& folder : {dev, pts, root / "sim"}) {
        fs::create_directories(folder);
    }
    for (const fs::path& node : {dev / "ttyUSB0", dev / "null", pts / "3", pts / "4"}) {
        std::ofstream{node};
    }
    fs::create_symlink(pts / "3", root / "sim/bus");
    LinuxPortWatch watch(dev.string(), {(root / "sim/bus").string()},
                         LinuxPortWatch::Sources::FilesOnly);
    ASSERT_GE(watch.Descriptor(), 0) << watch.Problem();

    auto mode = [](const fs::path& node, fs::perms perms) { fs::permissions(node, perms); };
    using P = fs::perms;
    const P rwrw = P::owner_read | P::owner_write | P::group_read | P::group_write;
    struct Step {
        const char* what;
        std::function<void()> act;
        bool changed;
    };
    const Step steps[] = {
        {"udev sets a node's mode", [&] { mode(dev / "ttyUSB0", rwrw); }, true},
        {"and its group",
         [&] { ASSERT_EQ(::chown((dev / "ttyUSB0").c_str(), -1, ::getegid()), 0); }, true},
        {"a node of another kind", [&] { mode(dev / "null", P::all); }, false},
        {"chmod 000 on the mapped node", [&] { mode(root / "sim/bus", P::none); }, true},
        {"a node nothing maps", [&] { mode(pts / "4", P::owner_all); }, false},
        {"the simulator's link made again, to another node",
         [&] {
             fs::create_symlink(pts / "4", root / "sim/bus.new");
             fs::rename(root / "sim/bus.new", root / "sim/bus");
         },
         true},
        {"the new node's mode", [&] { mode(pts / "4", rwrw); }, true},
        {"the old node's", [&] { mode(pts / "3", rwrw); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        if (step.changed) {
            EXPECT_TRUE(Readable(watch.Descriptor())) << step.what;
        }
        EXPECT_EQ(watch.TakeEvents(), step.changed) << step.what;
        EXPECT_FALSE(Readable(watch.Descriptor())) << step.what << ": all taken";
    }
    fs::remove_all(root);
}

// Without a udev daemon the "udev" source sends nothing; the files above still tell.
TEST(LinuxPortWatch, UdevMonitorRunsWhereADaemonDoes) {
    if (::access("/run/udev/control", F_OK) != 0) {
        GTEST_SKIP() << "no udev daemon runs here (/run/udev/control is missing)";
    }
    LinuxPortWatch watch;
    EXPECT_TRUE(watch.UdevRuns()) << watch.Problem();
    EXPECT_GE(watch.Descriptor(), 0);
}

}  // namespace
}  // namespace wexley
