// The card link against the simulated bus over a real pseudo-terminal, in real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AMiniTessel.h"
#include "CardSearch.h"
#include "CardSim.h"
#include "Clock.h"
#include "LinuxPortSource.h"
#include "PosixSerialDevice.h"
#include "RecordingLinkUi.h"
#include "SerialSupport.h"

namespace wexley {
namespace {

// Builds the simulator's options from card specs such as "1A:rate=refuse". A spec that doesn't
// parse fails the test but is still added, because gtest's ASSERT macros can't be used in a
// function that returns a value.
sim::SimOptions Cards(const std::vector<std::string>& specs) {
    sim::SimOptions options;
    for (const std::string& text : specs) {
        sim::CardSpec spec;
        EXPECT_TRUE(sim::ParseCardSpec(text, spec, nullptr));
        options.cards.push_back(spec);
    }
    return options;
}

// One simulated bus with a link to it. Members are built in declaration order and destroyed in
// reverse, so `link` must stay below the `device` and `ui` it is built from, and `bus` outlives
// them all. Opening is a separate step so that a test can open the port again on the same rig.
struct Rig {
    explicit Rig(sim::SimOptions options) : bus(std::move(options)) {
        std::string error;
        EXPECT_TRUE(bus.Start(&error)) << error;
    }
    bool Open() { return link.OpenPath(bus.SlavePath()); }
    sim::CardSim bus;
    PosixSerialDevice device;
    test::RecordingLinkUi ui;
    AMiniTessel link{device, SystemClock(), ui, nullptr};
};

TEST(LinkOverPty, OpenIdentifiesTheController) {
    Rig rig(Cards({"00", "1A"}));
    ASSERT_TRUE(rig.Open());
    EXPECT_TRUE(rig.link.Identified());
    LineSettings line;
    ASSERT_TRUE(rig.device.GetSettings(line));
    EXPECT_EQ(line.baudRate, 9600);
}

TEST(LinkOverPty, RateChangesAreFollowedByTheBus) {
    Rig rig(Cards({"00", "1A"}));
    ASSERT_TRUE(rig.Open());
    // The rates build on each other: the change to 1000000 is asked for at 115200, not at 9600, so
    // the second pass also needs the first to have really moved both ends.
    for (const int rate : {115200, 1000000}) {
        EXPECT_TRUE(rig.link.ChangeRate(rate, 0x1A)) << rate;
        EXPECT_EQ(rig.bus.BusRate(), rate);
        EXPECT_TRUE(rig.link.CheckForplexos(0x1A)) << "the controller answers at " << rate;
    }
    rig.link.Close();
    EXPECT_TRUE(rig.bus.WaitFor([&] { return rig.bus.BusRate() == 9600; }, 1000))
        << "closing sends a break: the cards go back to 9600";
    ASSERT_TRUE(rig.Open());
    EXPECT_TRUE(rig.link.Identified());
}

// The break before a close sends the cards back to 9600, however soon the port is reopened.
TEST(LinkOverPty, AnInstantReopenFindsTheCardsAt9600) {
    Rig rig(Cards({"00", "1A"}));
    ASSERT_TRUE(rig.Open());
    // Each round has to end at 9600, because the next one starts its rate change from there.
    // Anything a reopen leaves behind therefore shows in the following round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(rig.link.ChangeRate(115200, 0x1A));
        ASSERT_EQ(rig.bus.BusRate(), 115200);
        // The device is closed directly, not through the link, so the link takes no part in the
        // close or the reopen and the line rate has to be set back to 9600 by hand.
        rig.device.Close();
        ASSERT_EQ(rig.device.Open(rig.bus.SlavePath()), SerialError::None);
        LineSettings line;
        ASSERT_TRUE(rig.device.GetSettings(line));
        line.baudRate = 9600;
        ASSERT_TRUE(rig.device.SetSettings(line));
        EXPECT_TRUE(rig.bus.WaitFor([&] { return rig.bus.BusRate() == 9600; }, 1000));
        EXPECT_TRUE(rig.link.CheckForplexos(0x1A)) << "the controller answers at 9600";
        EXPECT_EQ(rig.bus.State(0x1A)->baud, 9600);
    }
}

TEST(LinkOverPty, RefusedOrGarbledChangesLeaveTheLine) {
    for (const char* card : {"1A:rate=refuse", "1A:rate=garble"}) {
        SCOPED_TRACE(card);
        Rig rig(Cards({"00", card}));
        ASSERT_TRUE(rig.Open());
        // A failed change must leave both ends where they were: the device and the bus are each
        // checked for 9600, and the last check shows that they still understand each other.
        EXPECT_FALSE(rig.link.ChangeRate(57600, 0x1A));
        LineSettings line;
        ASSERT_TRUE(rig.device.GetSettings(line));
        EXPECT_EQ(line.baudRate, 9600);
        EXPECT_EQ(rig.bus.BusRate(), 9600);
        EXPECT_TRUE(rig.link.CheckForplexos(0x1A));
    }
}

TEST(LinkOverPty, ATrafficAtAnotherRateIsNotUnderstood) {
    Rig rig(Cards({"00"}));
    ASSERT_TRUE(rig.Open());
    LineSettings line;
    ASSERT_TRUE(rig.device.GetSettings(line));
    line.baudRate = 19200;  // behind the controller's back
    ASSERT_TRUE(rig.device.SetSettings(line));
    EXPECT_FALSE(rig.link.CheckForplexos(0));
    EXPECT_GT(rig.bus.Dropped(), 0u);
}

TEST(LinkOverPty, ProbesFindPresentCardsOnly) {
    Rig rig(Cards({"03", "1A:model=other"}));
    ASSERT_TRUE(rig.Open());
    EXPECT_TRUE(rig.link.ProbeCard(0x03));
    EXPECT_TRUE(rig.link.ProbeCard(0x1A));
    EXPECT_FALSE(rig.link.ProbeCard(0x04));
    // A probe sends "i" and two hex digits, so three probes make nine characters. The exact match
    // also shows that the absent card 04 was asked only once.
    EXPECT_EQ(rig.bus.Received().substr(rig.bus.Received().size() - 9), "i03i1Ai04");
}

TEST(LinkOverPtySlow, AFullSearchFindsExactlyTheSimulatedCards) {
    Rig rig(Cards({"00", "1A", "3F"}));
    // The port is not opened beforehand, since the search gets its own way to open it. Comparing
    // whole vectors checks the order too, and that no address is reported twice.
    std::vector<int> found;
    const SearchEnd end = SearchCards(
        rig.link, [&] { return rig.Open(); }, [&](int address) { found.push_back(address); });
    EXPECT_EQ(end, SearchEnd::AllLocated);
    EXPECT_EQ(found, (std::vector<int>{0x00, 0x1A, 0x3F}));
}

// A temporary file with known contents, removed with the object. Its name is made of the process
// id and the size, so two of the same size alive in one process would share a file.
class CardFile {
public:
    explicit CardFile(std::size_t size) {
        path = (std::filesystem::temp_directory_path() /
                ("wexley-pty-card-" + std::to_string(::getpid()) + "-" + std::to_string(size)))
                   .string();
        for (std::size_t i = 0; i < size; ++i) {
            // As 31 is odd, any 256 bytes in a row hold each value once: 7, 38, 69 and so on. DC3
            // (19) first comes at index 116 and DC1 (17) at 182, so a file must be longer than 182
            // bytes to hold both.
            content += static_cast<char>((i * 31 + 7) % 256);
        }
        // The unnamed stream is closed at the end of this statement, so the whole content is in
        // the file before a test downloads it.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~CardFile() { std::filesystem::remove(path); }
    std::string path;
    std::string content;
};

TEST(LinkOverPty, ADownloadArrivesByteExactUnderXoffPauses) {
    sim::SimOptions options = Cards({"00"});
    options.throttleBytes = 500;
    options.throttlePauseMs = 150;
    Rig rig(std::move(options));
    ASSERT_TRUE(rig.Open());
    // Paced at 1 ms a byte, so the XOFFs land while the file is still being written.
    rig.link.SetCharDelay(1);
    CardFile file(1500);  // every byte value, DC1 and DC3 included
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.link.DownloadFile(file.path), DownloadResult::Done);
    const auto downloads = rig.bus.Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0], file.content);
    // Of the 3500 ms, 1500 are the pacing: 1500 bytes at 1 ms each. A download that ignored the
    // character delay would finish too early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000 + 1500));
}

TEST(LinkOverPty, EachReplyTheCardIsToldToGive) {
    struct Case {
        const char* card;
        DownloadResult result;
    };
    const Case cases[] = {
        {"00:reply=error", DownloadResult::CardError},
        {"00:reply=locked", DownloadResult::MemoryLocked},
        {"00:reply=bad", DownloadResult::CardError},
        {"00:reply=ok", DownloadResult::Done},
        {"00:reply=none", DownloadResult::NoReply},
    };
    // The reply is fixed when the bus is made, so each case needs its own rig.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        Rig rig(Cards({c.card}));
        ASSERT_TRUE(rig.Open());
        // At 40 bytes the pattern has not yet reached DC1 or DC3, so flow control characters in
        // the data play no part in these results.
        CardFile file(40);
        EXPECT_EQ(rig.link.DownloadFile(file.path), c.result);
    }
}

TEST(LinkOverPty, APortSavedByNameIsFoundThroughTheDeviceMap) {
    const std::string link =
        (std::filesystem::temp_directory_path() / ("wexley-map-" + std::to_string(::getpid())))
            .string();
    sim::SimOptions options = Cards({"00"});
    options.linkPath = link;
    sim::CardSim bus(std::move(options));
    std::string error;
    ASSERT_TRUE(bus.Start(&error)) << error;
    LinuxPortSource source;
    source.SetDeviceMap({{77, link}});
    // The link needs this port list to turn a saved name into a path. Rig passes null in its place
    // and opens by path, which is why this test builds its own parts.
    SerialSupport ports(&source);
    PosixSerialDevice device;
    test::RecordingLinkUi ui;
    AMiniTessel card(device, SystemClock(), ui, &ports);
    const std::string name = std::filesystem::path(link).filename().string() + " (COM77)";
    // Port 3 is not in the map, which holds only 77, so the open can succeed only through the
    // name.
    ASSERT_TRUE(card.Open(3, name)) << "the saved name wins over a stale number";
    EXPECT_EQ(card.Port(), 77);
    EXPECT_TRUE(card.Identified());
    EXPECT_TRUE(source.IsBusy(link));
}

TEST(LinkOverPty, AVanishedBusIsSeenAsGone) {
    Rig rig(Cards({"00"}));
    ASSERT_TRUE(rig.Open());
    rig.bus.Vanish();
    std::uint8_t buffer[16];
    int count = 0;
    // The read comes first: the test asks whether the device is gone only after a read has failed,
    // and doesn't show that the link would notice without one.
    EXPECT_FALSE(rig.link.Read(buffer, sizeof buffer, count));
    EXPECT_TRUE(rig.link.DeviceGone());
}

}  // namespace
}  // namespace wexley
