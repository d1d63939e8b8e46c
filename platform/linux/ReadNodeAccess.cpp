#include "ReadNodeAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace wexley {

namespace {

// Big enough for any entry of an ordinary group database; a group with thousands of members
// may not fit, and is then named by its number.
constexpr std::size_t kEntryBuffer = 16384;

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kEntryBuffer);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return entry.pw_name;
    }
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(kEntryBuffer);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return entry.gr_name;
    }
    return std::to_string(gid);
}

std::vector<std::string> GroupNames(const std::vector<gid_t>& gids) {
    std::vector<std::string> names;
    for (const gid_t gid : gids) {
        names.push_back(GroupName(gid));
    }
    return names;
}

// The groups this process checks access with: its supplementary groups and its own.
std::vector<gid_t> ProcessGroups() {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> gids(static_cast<std::size_t>(count > 0 ? count : 0));
    const int got = gids.empty() ? 0 : ::getgroups(count, gids.data());
    gids.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    gids.push_back(::getegid());
    return gids;
}

// The groups the account has in the database now, which a login started before the
// administrator added one does not have yet.
std::vector<gid_t> AccountGroups(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kEntryBuffer);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return {};
    }
    int count = 32;
    std::vector<gid_t> gids;
    for (int attempt = 0; attempt < 4; ++attempt) {
        gids.resize(static_cast<std::size_t>(count));
        const int wanted = count;
        if (::getgrouplist(entry.pw_name, entry.pw_gid, gids.data(), &count) >= 0) {
            gids.resize(static_cast<std::size_t>(count));
            return gids;
        }
        count = count > wanted ? count : wanted * 4;  // glibc says how many it needs
    }
    return {};
}

}  // namespace

bool ReadNodeAccess(const std::string& path, NodeAccess& access) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        return false;
    }
    access.owner = UserName(node.st_uid);
    access.group = GroupName(node.st_gid);
    access.mode = static_cast<unsigned>(node.st_mode) & 0777U;
    const uid_t user = ::geteuid();
    access.user = UserName(user);
    access.groups = GroupNames(ProcessGroups());
    access.accountGroups = GroupNames(AccountGroups(user));
    return true;
}

}  // namespace wexley
