/*
 * Feeds a port list from a scripted source and checks what the list keeps, how it fills a combo
 * box and how a port is found by name, description or identity. The list works through a pointer
 * to the source, so several tests build it from one set of records, change the source and refresh,
 * then look at what became of the entries. A last test checks the port dialog's rate table and its
 * choice of the preselected item.
 */
#include "SerialSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace wexley {
namespace {

// Its public fields are read at the moment of each call, so a test can plug, unplug or occupy
// ports between two refreshes just by assigning them.
class FakeSource : public PortSource {
public:
    bool MajorVersion(int& major, long& error) override {
        major = 6;
        error = versionError;
        return versionError == 0;
    }
    std::vector<PortRecord> Enumerate() override { return records; }
    bool IsBusy(const std::string& path) override {
        // Counts calls, not busy ports, so a test can prove that a refresh asked nothing at all.
        ++busyAsked;
        return busy.count(path) != 0;
    }

    std::vector<PortRecord> records;
    int busyAsked = 0;
    std::set<std::string> busy;
    long versionError = 0;
};

// A sorted combo box, as the dialog's is.
class SortedCombo : public PortCombo {
public:
    void ResetContent() override {
        items.clear();
        selected = -1;
    }
    int AddString(const std::string& text) override {
        // upper_bound puts a text after any equal ones already there. The position returned holds
        // only until the next insertion, which may shift it, so the item's data must be set before
        // another string is added.
        const auto at =
            std::upper_bound(items.begin(), items.end(), text,
                             [](const std::string& t, const Item& i) { return t < i.text; });
        const auto position = at - items.begin();
        items.insert(at, Item{text, 0});
        return static_cast<int>(position);
    }
    void SetItemData(int index, unsigned data) override {
        items[static_cast<std::size_t>(index)].data = data;
    }
    // Stores a bare position that later insertions do not move, so the selection has to be made
    // once all strings are in.
    void SetCurSel(int index) override { selected = index; }

    struct Item {
        std::string text;
        unsigned data;
    };
    std::vector<Item> items;
    int selected = -1;
};

// Builds a record whose names all follow from the number, which must be 33 or more: Usb(34,
// "CP2102") gives COM34, "CP2102 ttyUSB1 (COM34)" and /dev/ttyUSB1. Identity and stable path stay
// empty.
PortRecord Usb(int com, const std::string& model = "FT232R USB UART") {
    const std::string tty = "ttyUSB" + std::to_string(com - 33);
    const std::string description = model + " " + tty;
    return {"COM" + std::to_string(com),
            description + " (COM" + std::to_string(com) + ")",
            description,
            "/dev/" + tty,
            {},
            {}};
}

TEST(SerialSupport, EnumerateReadsNumbersAndSkipsLptAndRepeats) {
    FakeSource source;
    // Five records give three entries: LPT1 is dropped, and the second COM12 loses to the first,
    // whose device path is kept. CNCA0 has no COM number, so it stays with port 0.
    source.records = {
        {"COM12", "Twelve (COM12)", "", "/dev/ttyS11", {}, {}},
        {"CNCA0", "", "", "/dev/cnca0", {}, {}},
        {"LPT1", "Printer (LPT1)", "", "/dev/lp0", {}, {}},
        {"COM12", "Again (COM12)", "", "/dev/ttyS99", {}, {}},
        {"COM300", "", "Far", "/dev/ttyX", {}, {}},
    };
    SerialSupport list(&source);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0).nPort, 12);
    EXPECT_EQ(list.At(0).strDevice, "/dev/ttyS11");
    EXPECT_EQ(list.At(0).strDescription, "Twelve") << "cut before the bracketed part";
    EXPECT_EQ(list.At(1).nPort, 0);
    EXPECT_EQ(list.At(1).strFriendlyName, "CNCA0") << "no friendly name: the port name";
    EXPECT_EQ(list.At(1).strDescription, "CNCA0");
    EXPECT_EQ(list.At(2).nPort, 300);
    EXPECT_EQ(list.At(2).strDescription, "Far");
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.At(i).nIndex, i);
    }
}

TEST(SerialSupport, RefreshOnlyAppendsAndKeepsPositions) {
    FakeSource source;
    source.records = {Usb(33), Usb(34, "CP2102")};
    SerialSupport list(&source);
    ASSERT_EQ(list.Count(), 2);

    source.records = {Usb(34, "CP2102")};  // the FT232R is unplugged
    // The missing port is only marked stale. Removing it would move the CP2102 from position 1 to
    // 0.
    list.Refresh();
    EXPECT_TRUE(list.At(0).bStale);
    EXPECT_FALSE(list.At(1).bStale);

    // The new PL2303 comes first in the source but must land at position 2, after the two entries
    // already known.
    source.records = {Usb(35, "PL2303"), Usb(33), Usb(34, "CP2102")};
    source.busy = {"/dev/ttyUSB1"};
    list.Refresh();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0).strFriendlyName, "FT232R USB UART ttyUSB0 (COM33)");
    EXPECT_FALSE(list.At(0).bStale) << "back at its old position";
    EXPECT_TRUE(list.At(1).bBusy);
    EXPECT_EQ(list.At(2).strFriendlyName, "PL2303 ttyUSB2 (COM35)");
    EXPECT_EQ(list.At(2).nIndex, 2);
}

// The start's refresh leaves the holders to the chooser's own refresh: nobody is asked, and
// marks already known stay until a refresh looks again.
TEST(SerialSupport, ARefreshThatLeavesHoldersForLaterAsksNobody) {
    FakeSource source;
    source.records = {Usb(33), Usb(34, "CP2102")};
    source.busy = {"/dev/ttyUSB1"};
    SerialSupport list(&source, SerialSupport::Start::Empty);
    // The zero checked next counts from the source's creation, so neither the constructor nor this
    // refresh may have called IsBusy.
    ASSERT_TRUE(list.Refresh(nullptr, SerialSupport::Holders::Later));
    EXPECT_EQ(source.busyAsked, 0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.At(1).bBusy);

    list.Refresh();
    EXPECT_TRUE(list.At(1).bBusy);
    // The port is free from here on, yet its mark must survive the next refresh, which does not
    // look.
    source.busy.clear();
    source.records.push_back(Usb(35, "PL2303"));
    // The full refresh above has already raised the counter, so only the difference from here
    // tells.
    const int asked = source.busyAsked;
    list.Refresh(nullptr, SerialSupport::Holders::Later);
    EXPECT_EQ(source.busyAsked, asked);
    EXPECT_TRUE(list.At(1).bBusy) << "kept until a refresh looks";
    EXPECT_FALSE(list.At(2).bBusy);
}

TEST(SerialSupport, AFailedVersionQueryLeavesTheList) {
    FakeSource source;
    source.records = {Usb(33)};
    SerialSupport list(&source);
    // With no records, a refresh that went on after the failed query would mark COM33 stale;
    // bStale staying false shows that it stopped first.
    source.records = {};
    source.versionError = 0x26;
    std::string error;
    EXPECT_FALSE(list.Refresh(&error));
    // The code is printed in hexadecimal without a prefix: 0x26 reads 26, not 38.
    EXPECT_EQ(error, "Could not get OS version. (err=26)");
    EXPECT_FALSE(list.At(0).bStale);
}

TEST(SerialSupport, ComboShowsPresentPortsAndTheBusyCurrentOne) {
    FakeSource source;
    source.records = {Usb(33),
                      Usb(34, "CP2102"),
                      Usb(35, "PL2303"),
                      {"COM5", "Alpha (COM5)", "", "/dev/ttyS4", {}, {}}};
    SerialSupport list(&source);
    // Both changes come after the list was built and no Refresh follows, so the result below
    // depends on FillPortCombo looking at the source again.
    source.busy = {"/dev/ttyUSB1", "/dev/ttyUSB2"};
    source.records.pop_back();  // COM5 goes away: stale, hidden

    SortedCombo combo;
    EXPECT_TRUE(list.FillPortCombo(combo, 34));
    std::vector<std::string> texts;
    for (const auto& item : combo.items) {
        texts.push_back(item.text);
    }
    // COM35 is busy and not the current port, so it is left out; COM34 is busy too but current, so
    // it stays with a star. Space sorts before the star and the star before letters, which puts
    // COM34 above COM33.
    EXPECT_EQ(texts, (std::vector<std::string>{" None", "*CP2102 ttyUSB1 (COM34)",
                                               "FT232R USB UART ttyUSB0 (COM33)"}));
    EXPECT_EQ(combo.selected, 1) << "the busy current port, wherever it sorted to";
    EXPECT_EQ(combo.items[0].data, 0u);
    // The port number sits in the upper 16 bits and the list position in the lower: 34 * 65536 + 1
    // = 2228225. The position is the one in the list, not in the sorted box.
    EXPECT_EQ(combo.items[1].data, 34u * 65536 + 1);
    EXPECT_EQ(combo.items[2].data, 33u * 65536 + 0);

    SortedCombo none;
    // Without a current port both busy ones are hidden, leaving " None" and COM33, and the
    // selection falls to " None".
    list.FillPortCombo(none, -1);
    EXPECT_EQ(none.items.size(), 2u);
    EXPECT_EQ(none.selected, 0);

    FakeSource empty;
    SerialSupport nothing(&empty);
    SortedCombo bare;
    nothing.FillPortCombo(bare, 3);
    ASSERT_EQ(bare.items.size(), 1u);
    EXPECT_EQ(bare.items[0].text, " None");
}

TEST(SerialSupport, NameLookups) {
    FakeSource source;
    source.records = {{"COM5", "USB Serial Port (COM5)", "", "/dev/a", {}, {}},
                      {"COM6", "Shared", "Port", "/dev/b", {}, {}},
                      {"COM7", "Other", "USB Serial Port", "/dev/c", {}, {}},
                      {"COM8", "Shared2", "Port", "/dev/d", {}, {}}};
    SerialSupport list(&source);
    // The friendly name is a port's identity: under another COM number it is the same entry.
    source.records = {{"COM9", "Shared", "Port", "/dev/e", {}, {}}};
    // Only "Shared" is still reported, so the other three entries go stale. It keeps number 6
    // although its record now says COM9.
    list.Refresh();

    EXPECT_EQ(list.PortFromFriendlyName("Shared", -1), 6);
    EXPECT_EQ(list.PortFromFriendlyName("USB Serial Port (COM5)", -1), 5) << "stale too";
    EXPECT_EQ(list.PortFromFriendlyName("nothing", 42), 42);
    EXPECT_EQ(list.PortFromFriendlyName("", 42), 42);

    // The bracketed part is cut from the text asked for, so "USB Serial Port" matches COM5 at
    // position 0 and COM7 at position 2.
    EXPECT_EQ(list.PortFromDescription("USB Serial Port (COM5)", 9), 7)
        << "the first match not at position 0";
    // The fallback 9 is returned only for an empty text. A text that matches nothing gives 0, and
    // so does one that is empty only after the cut.
    EXPECT_EQ(list.PortFromDescription("COM5", 9), 0);
    EXPECT_EQ(list.PortFromDescription("", 9), 9);
    EXPECT_EQ(list.PortFromDescription(" (COM5)", 9), 0);

    FakeSource single;
    single.records = {{"COM5", "USB Serial Port (COM5)", "", "/dev/a", {}, {}}};
    SerialSupport one(&single);
    EXPECT_EQ(one.PortFromDescription("USB Serial Port (COM9)", 1), 5)
        << "position 0 counts when it is the only match";
    EXPECT_EQ(one.DevicePath(5), "/dev/a");
    EXPECT_EQ(one.DevicePath(6), "");
}

// A window remembers the adapter, not the number: only a present port answers for it, since
// a stale entry's number may belong to another device by now.
TEST(SerialSupport, IdentityLookups) {
    auto adapter = [](int com, const std::string& identity) {
        PortRecord record = Usb(com);
        record.identity = identity;
        record.stablePath = identity;
        return record;
    };
    FakeSource source;
    source.records = {adapter(33, "/dev/serial/by-id/A"), Usb(34, "CP2102")};
    SerialSupport list(&source);
    // The adapter moves from COM33 to COM35 and its friendly name changes with it, so it comes in
    // as a new entry. Its old entry goes stale still holding number 33, which the PL2303 now has.
    source.records = {adapter(35, "/dev/serial/by-id/A"), Usb(33, "PL2303")};
    list.Refresh();
    // Another FT232R comes in under the first one's old name: the entry now stands for it.
    source.records = {adapter(35, "/dev/serial/by-id/A"), adapter(33, "/dev/ttyUSB0")};
    source.records[1].friendlyName = Usb(33).friendlyName;
    list.Refresh();

    struct Case {
        const char* identity;
        int port;
        int want;
    };
    // /dev/ttyUSB1 belongs to the CP2102, which is stale by now, so the lookup returns the number
    // passed in, 7.
    for (const Case c : {Case{"/dev/serial/by-id/A", -1, 35}, Case{"/dev/ttyUSB1", 7, 7},
                         Case{"/dev/ttyUSB0", -1, 33}, Case{"", 7, 7}, Case{"none", 7, 7}}) {
        EXPECT_EQ(list.PortFromIdentity(c.identity, c.port), c.want) << c.identity;
    }
    // This entry is stale, yet it still answers here, unlike in PortFromIdentity.
    EXPECT_EQ(list.IdentityOf(34), "/dev/ttyUSB1") << "no identity given: the device path";
    EXPECT_EQ(list.IdentityOf(33), "/dev/ttyUSB0") << "the present entry, refreshed";
    EXPECT_EQ(list.At(0).strStablePath, "/dev/ttyUSB0");
    EXPECT_EQ(list.IdentityOf(99), "");
}

// The operator moves a mapped link to another folder under the same file name: the entry's
// name stays, and the port is opened where the map points now.
TEST(SerialSupport, AnEntryKeepsItsNameButFollowsItsDevice) {
    FakeSource source;
    source.records = {{"COM77", "bus (COM77)", "bus", "/tmp/a/bus", {}, "/tmp/a/bus"}};
    SerialSupport list(&source);
    // The friendly name is left as it was, so the refresh finds the old entry and updates it
    // instead of adding a second.
    source.records[0].devicePath = source.records[0].identity = "/tmp/b/bus";
    list.Refresh();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.DevicePath(77), "/tmp/b/bus");
    EXPECT_EQ(list.IdentityOf(77), "/tmp/b/bus");
}

// A stored number is only a hint: the identity decides, the number settles a tie between
// two present entries of one adapter, and a number another device has now is never given.
TEST(SerialSupport, IdentityLookupsNeverNameAnotherDevice) {
    FakeSource source;
    source.records = {Usb(33), Usb(34, "CP2102"), Usb(35, "PL2303")};
    source.records[0].identity = "/dev/serial/by-id/A";
    source.records[2].identity = "/dev/serial/by-id/A";  // a source that reports it twice
    SerialSupport list(&source);
    struct Case {
        const char* identity;
        int stored;
        int want;
    };
    // COM33 and COM35 share identity A: a stored 35 or 33 picks its own entry, while 7 and 34 do
    // not belong to A and give the first, 33. Nobody has B: 34 is the CP2102's, so the answer is
    // -1, but 36 is no one's and comes back unchanged.
    for (const Case c : {Case{"/dev/serial/by-id/A", 35, 35}, Case{"/dev/serial/by-id/A", 33, 33},
                         Case{"/dev/serial/by-id/A", 7, 33}, Case{"/dev/serial/by-id/A", 34, 33},
                         Case{"/dev/serial/by-id/B", 34, -1}, Case{"/dev/serial/by-id/B", 36, 36},
                         Case{"/dev/serial/by-id/B", -1, -1}}) {
        EXPECT_EQ(list.PortFromIdentity(c.identity, c.stored), c.want)
            << c.identity << " stored as COM" << c.stored;
    }
}

}  // namespace
}  // namespace wexley

#include "PortChooser.h"

namespace wexley {
namespace {

TEST(PortDialog, RatesAndPreselection) {
    EXPECT_EQ(RateIndexOf(300), 3);
    EXPECT_EQ(RateIndexOf(1000000), 10);
    EXPECT_EQ(std::string(kRateItems[RateIndexOf(19200)].text), "19.2k");
    EXPECT_EQ(RateOfIndex(-1), 9600);
    EXPECT_EQ(RateOfIndex(11), 9600);
    EXPECT_EQ(RateOfIndex(7), 115200);
    // Packed like the combo box's item data, with the port in the upper 16 bits. Port 3 is at
    // positions 1 and 3, with different lower halves, so only the upper half may be compared.
    const std::vector<unsigned> items = {0, 3u << 16 | 1, 5u << 16 | 0, 3u << 16 | 4};
    EXPECT_EQ(ItemForPort(items, 3, 0), 3) << "the last match";
    EXPECT_EQ(ItemForPort(items, 0, 2), 0) << "0 is \" None\"";
    EXPECT_EQ(ItemForPort(items, -1, 2), 2) << "nothing matches: the selection stays";
}

}  // namespace
}  // namespace wexley
