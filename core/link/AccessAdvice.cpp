/*
 * Turns a node's owner, group and mode, and the user's groups, into a sentence on how things stand
 * and one on what would help. AccessAdvice picks the permission bits that apply to this user, then
 * tests the causes in turn, each return relying on the earlier tests having failed. The closing
 * full stop is left to OpenErrorText.
 */
#include "AccessAdvice.h"

#include <algorithm>
#include <cstdio>

namespace wexley {

namespace {

constexpr unsigned kReadWrite = 06;
constexpr int kOwnerShift = 6;
constexpr int kGroupShift = 3;
constexpr int kOtherShift = 0;

bool Allows(unsigned mode, int shift) {
    // Both bits are needed: for the group, mode 0640 leaves 4 after the mask, which is read only,
    // so the answer is false.
    return ((mode >> shift) & kReadWrite) == kReadWrite;
}

bool Has(const std::vector<std::string>& groups, const std::string& group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// "0660 (rw-rw----)"
std::string ModeText(unsigned mode) {
    char text[24];
    std::snprintf(text, sizeof text, "%04o (", mode & 0777U);
    std::string out = text;
    for (int shift : {kOwnerShift, kGroupShift, kOtherShift}) {
        out += (mode >> shift) & 04 ? 'r' : '-';
        out += (mode >> shift) & 02 ? 'w' : '-';
        out += (mode >> shift) & 01 ? 'x' : '-';
    }
    return out + ")";
}

}  // namespace

std::string AccessAdvice(const NodeAccess& access) {
    const std::string& group = access.group;
    const bool owner = access.user == access.owner;
    const bool member = Has(access.groups, group);
    // Joined since this login began: the login does not have the group yet.
    const bool joined = !member && Has(access.accountGroups, group);
    std::string text = "It belongs to " + access.owner + " and group " + group + ", mode " +
                       ModeText(access.mode) + ", and you are " + (member ? "" : "not ") +
                       "in group " + group +
                       (joined ? " (your account has joined it since you logged in)" : "") + ". ";

    // The kernel looks at one class of bits only: the owner's, else the group's, else the
    // others'.
    const int yours = owner ? kOwnerShift : member ? kGroupShift : kOtherShift;
    // The owner of a node with mode 0060 is judged by 0 here, even as a member of its group, and
    // ends at the owner's advice below.
    if (Allows(access.mode, yours)) {
        return text +
               "Its mode gives you read and write access, so something else refuses you "
               "(an access control list or a security module)";
    }
    // Tested before the group advice, because joining a group without access would gain nothing.
    if (!Allows(access.mode, kOwnerShift) && !Allows(access.mode, kGroupShift) &&
        !Allows(access.mode, kOtherShift)) {
        return text +
               "Its mode gives no one read and write access: it has to change (chmod, or "
               "for good a udev rule)";
    }
    if (!owner && !member && Allows(access.mode, kGroupShift)) {
        return text + (joined ? "Log in again to take the group up"
                              : "Ask to be added to group " + group + ", then log in again");
    }
    if (owner) {
        return text +
               "Its mode does not give its owner read and write access: it has to change "
               "(chmod u+rw)";
    }
    // Whoever gets here is not the owner, and the group lacks access. With mode 0600 a non-member
    // is told that joining would not help.
    return text + "Its mode does not give group " + group + " read and write access" +
           (member ? "" : ", so joining the group would not help") +
           ": it has to change (chmod g+rw, or for good a udev rule)";
}

}  // namespace wexley
