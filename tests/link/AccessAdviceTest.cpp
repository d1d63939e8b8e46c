/*
 * Checks the wording shown when a serial device may not be opened, first from the advice builder
 * alone and then along the path an open takes. The first test gives AccessAdvice hand-made facts
 * about a node and a user and compares the whole sentence. The second plants such facts in the
 * fake device, lets the link fail to open it, and builds the text from what the link kept of that
 * failure. Its three opens share one device and take away one source of information after another,
 * so their order matters.
 */
#include "AccessAdvice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AMiniTessel.h"
#include "FakeSerialDevice.h"
#include "RecordingLinkUi.h"
#include "VirtualClock.h"

namespace wexley {
namespace {

// Ann asks for root's node; the advice must fit what the mode and her groups say.
TEST(AccessAdvice, SaysWhatIsTrueOfTheNodeAndWhatWouldHelp) {
    struct Case {
        const char* what;
        std::string owner;
        // Only the nine permission bits matter here. 0640 has group digit 4, read without write,
        // which is not enough for a serial line.
        unsigned mode;
        // A login keeps the groups it started with, so a later change shows in accountGroups
        // alone. That difference turns "ask to be added" into "log in again".
        std::vector<std::string> groups;         // this login's
        std::vector<std::string> accountGroups;  // the account's now
        std::string advice;
    };
    const std::vector<std::string> ann{"ann"};
    const std::vector<std::string> annDialout{"ann", "dialout"};
    // The last case spells out its own opening because its node belongs to ann, not root.
    const std::string belongs = "It belongs to root and group dialout, mode ";
    const std::string fix = ": it has to change (chmod g+rw, or for good a udev rule)";
    // Unix judges an owner by the owner bits alone. With mode 0060 ann is refused on her own node,
    // although she is in dialout and the group digit is 6.
    const Case cases[] = {
        {"outside the group", "root", 0660, ann, ann,
         belongs + "0660 (rw-rw----), and you are not in group dialout. Ask to be added to group "
                   "dialout, then log in again"},
        {"joined since the login", "root", 0660, ann, annDialout,
         belongs + "0660 (rw-rw----), and you are not in group dialout (your account has joined "
                   "it since you logged in). Log in again to take the group up"},
        {"in the group, which may not", "root", 0600, annDialout, annDialout,
         belongs +
             "0600 (rw-------), and you are in group dialout. Its mode does not give group "
             "dialout read and write access" +
             fix},
        {"outside a group that may not", "root", 0640, ann, ann,
         belongs +
             "0640 (rw-r-----), and you are not in group dialout. Its mode does not give "
             "group dialout read and write access, so joining the group would not help" +
             fix},
        {"mode 000, in the group", "root", 0, annDialout, annDialout,
         belongs + "0000 (---------), and you are in group dialout. Its mode gives no one read "
                   "and write access: it has to change (chmod, or for good a udev rule)"},
        {"mode 000, outside it", "root", 0, ann, ann,
         belongs + "0000 (---------), and you are not in group dialout. Its mode gives no one "
                   "read and write access: it has to change (chmod, or for good a udev rule)"},
        {"in the group, which may", "root", 0660, annDialout, annDialout,
         belongs + "0660 (rw-rw----), and you are in group dialout. Its mode gives you read and "
                   "write access, so something else refuses you (an access control list or a "
                   "security module)"},
        {"her own node, closed to her", "ann", 0060, annDialout, annDialout,
         "It belongs to ann and group dialout, mode 0060 (---rw----), and you are in group "
         "dialout. Its mode does not give its owner read and write access: it has to change "
         "(chmod u+rw)"},
    };
    for (const Case& c : cases) {
        // The two group lists are neighbours of the same type, so swapping them would still
        // compile. The "joined since the login" case, the one where they differ, would catch it.
        NodeAccess access{c.owner, "dialout", c.mode, "ann", c.groups, c.accountGroups};
        EXPECT_EQ(AccessAdvice(access), c.advice) << c.what;
    }
}

// The status bar's words for a refused open: the system's reason, then the node's facts; the
// "dialout" guess only when the device can say nothing at all.
TEST(AccessAdvice, TheOpenFailureCarriesIt) {
    test::VirtualClock clock;
    test::FakeSerialDevice device{clock};
    test::RecordingLinkUi ui;
    AMiniTessel link{device, clock, ui, nullptr};
    device.openResult = SerialError::PermissionDenied;
    device.errorText = "Permission denied";
    // The group is uucp rather than dialout, so the expected text can only come from these facts
    // and not from the built-in guess.
    device.refusedAccess = NodeAccess{"root", "uucp", 0, "ann", {"ann", "uucp"}, {"ann", "uucp"}};
    EXPECT_FALSE(link.OpenPath("/dev/ttyUSB0"));
    EXPECT_EQ(OpenErrorText(link.OpenError(), "/dev/ttyUSB0", link.OpenErrorReason()),
              "You may not open the serial device /dev/ttyUSB0: Permission denied. It belongs to "
              "root and group uucp, mode 0000 (---------), and you are in group uucp. Its mode "
              "gives no one read and write access: it has to change (chmod, or for good a udev "
              "rule).");

    // The system's reason is still set. With a reason but no facts the sentence ends after the
    // reason, without the guess.
    device.refusedAccess.reset();
    EXPECT_FALSE(link.OpenPath("/dev/ttyUSB0"));
    EXPECT_EQ(OpenErrorText(link.OpenError(), "/dev/ttyUSB0", link.OpenErrorReason()),
              "You may not open the serial device /dev/ttyUSB0: Permission denied.");
    // Now neither reason nor facts are left, which is what brings out the "dialout" guess.
    device.errorText.clear();
    EXPECT_FALSE(link.OpenPath("/dev/ttyUSB0"));
    EXPECT_EQ(OpenErrorText(link.OpenError(), "/dev/ttyUSB0", link.OpenErrorReason()),
              "You may not open the serial device /dev/ttyUSB0. Ask for membership of its group "
              "(usually \"dialout\") and log in again.");
}

}  // namespace
}  // namespace wexley
