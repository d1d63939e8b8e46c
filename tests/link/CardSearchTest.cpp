/*
 * Finds out which of the 256 addresses on a shared serial line have a card, and tests each layer
 * of that. LineEndDetector judges whether received bytes hold a line of text, ProbeCard sends "i"
 * with two hexadecimal digits and listens for such a line, and SearchCards probes address after
 * address while it moves a progress bar and watches for cancelling, a busy line or a lost device.
 * Bus plays the cards by answering the fake device's writes, and time comes from a virtual clock,
 * so durations can be compared exactly.
 */
#include "CardSearch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FakeSerialDevice.h"
#include "RecordingLinkUi.h"
#include "VirtualClock.h"

namespace wexley {
namespace {

using test::FakeSerialDevice;

// Cards that answer the status probe "iHH" with a reply of their own.
struct Bus {
    // Installs itself as the device's peer, which sees the bytes of a write and may queue an
    // answer. The lambda holds this object's address, so a Bus must stay where it was built.
    explicit Bus(FakeSerialDevice& device) : m_device(device) {
        device.peer = [this](const std::string& bytes) {
            if (bytes.size() == 3 && bytes[0] == 'i') {
                const auto it = replies.find(bytes.substr(1));
                if (it != replies.end()) {
                    // The answer comes 30 ms after the probe, well inside the 200 ms reply window.
                    m_device.Queue(it->second, 30);
                }
            }
        };
    }
    // An address without an entry is an absent card. The look-up is an exact match, so an entry
    // under "1a" would never answer.
    std::map<std::string, std::string> replies;  // upper-case address -> reply

private:
    FakeSerialDevice& m_device;
};

// The member order matters: the device needs the clock, the link needs device, clock and ui, and
// the bus takes over the device's peer. The device is opened directly, so no identification
// traffic precedes a test's own.
struct Rig {
    Rig() { device.Open("x"); }
    test::VirtualClock clock;
    FakeSerialDevice device{clock};
    test::RecordingLinkUi ui;
    AMiniTessel link{device, clock, ui, nullptr};
    Bus bus{device};
};

// A break pair is a CR and an LF next to each other, in either order, after at least one other
// byte. In "\r\nx\r\n" the first pair comes too early and the second completes the line; in
// "x\ry\n" the y parts the two ends, so nothing completes.
TEST(LineEndDetector, NeedsTextThenABreakPair) {
    struct Case {
        std::string bytes;
        bool complete;
    };
    const Case cases[] = {
        {"ok\r\n", true},  {"ok\n\r", true},    {"\r\n\r\n\n\r", false}, {"x\n", false},
        {"x\r", false},    {"\r\nx\r\n", true}, {"x\r\r\n", true},       {"x\n\n\r", true},
        {"x\ry\n", false}, {"", false},
    };
    for (const Case& c : cases) {
        LineEndDetector detector;
        bool complete = false;
        for (const char b : c.bytes) {
            // Once a line is complete the short circuit feeds the detector nothing more, so its
            // state after a success is not tested.
            complete = complete || detector.Feed(static_cast<std::uint8_t>(b));
        }
        EXPECT_EQ(complete, c.complete) << testing::PrintToString(c.bytes);
    }
}

TEST(ProbeCard, APresentCardAnswersWithALine) {
    struct Case {
        const char* name;
        std::string reply;
        bool present;
        bool identified;
    };
    // Being present and being identified are separate results. The model name right at the start
    // of the reply does not identify the card, while the same name further on does. The last reply
    // gives its length, 14, because a string made from the bare literal would end at the NUL.
    const Case cases[] = {
        {"any text and CR LF", "Card 1A ready\r\n", true, false},
        {"only line ends", "\r\n\n\r", false, false},
        {"one byte, LF, CR", "k\n\r", true, false},
        {"CR without its LF", "text\r", false, false},
        {"model at the start", "Ts-Plexo4 v4.00\r\n", true, false},
        {"model later", "v4.00 Ts-Plexo4\r\n", true, true},
        {"model after a NUL", std::string("v\0 Ts-Plexo4\r\n", 14), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.bus.replies["1A"] = c.reply;
        EXPECT_EQ(rig.link.ProbeCard(0x1A), c.present);
        EXPECT_EQ(rig.link.Identified(), c.identified);
        // One probe of three bytes is the whole traffic, whether or not the card answers.
        EXPECT_EQ(rig.device.Written(), "i1A");
        EXPECT_EQ(rig.ui.cursor, (std::vector<bool>{true, false}));
    }
}

// Silence takes the full reply window of 200 ms, so 256 absent cards probed like this cost 51.2 s.
TEST(ProbeCard, AbsentCardCostsOneWindow) {
    Rig rig;
    const std::uint32_t start = rig.clock.now;
    EXPECT_FALSE(rig.link.ProbeCard(0x05));
    EXPECT_EQ(rig.clock.now - start, 200u);
}

TEST(ProbeCard, AChatteringCardCannotStallTheSearch) {
    Rig rig;
    // Replaces the peer set by Bus. A proper line comes after 10 ms, then 600 further pieces, 100
    // ms apart, from 200 ms to 60100 ms.
    rig.device.peer = [&rig](const std::string&) {
        rig.device.Queue("here\r\n", 10);
        for (int t = 0; t < 60000; t += 100) {
            rig.device.Queue("more", 200 + t);  // never falls silent for a minute
        }
    };
    const std::uint32_t start = rig.clock.now;
    EXPECT_TRUE(rig.link.ProbeCard(0));
    // The bound is 2800 ms in all, against a minute of chatter, so waiting for the card to finish
    // must have its own limit.
    EXPECT_LE(rig.clock.now - start, 200u + 100u + 2000u + 500u);
}

TEST(ProbeCard, AShortWriteCountsAsAbsent) {
    Rig rig;
    // The probe has three bytes and the device takes two. The reply prepared for address 00 must
    // not make up for the incomplete write.
    rig.device.acceptLimit = 2;
    rig.bus.replies["00"] = "x\r\n";
    EXPECT_FALSE(rig.link.ProbeCard(0));
}

TEST(SearchCards, ListsEveryCardAndMovesTheBar) {
    Rig rig;
    rig.bus.replies["00"] = "card zero\r\n";
    rig.bus.replies["1A"] = "card 1a\r\n";
    rig.bus.replies["FF"] = "last\n\r";
    std::vector<int> found;
    int reopens = 0;
    // The reopen callback succeeds on its first call only. A search that reopened the port again
    // would get false.
    const SearchEnd end = SearchCards(
        rig.link, [&] { return ++reopens == 1; }, [&](int a) { found.push_back(a); });
    EXPECT_EQ(end, SearchEnd::AllLocated);
    EXPECT_EQ(found, (std::vector<int>{0x00, 0x1A, 0xFF}));
    EXPECT_EQ(rig.ui.progress.opened, std::vector<std::string>{"Searching for Cards [cancel]"});
    ASSERT_EQ(rig.ui.progress.positions.size(), 256u);
    EXPECT_EQ(rig.ui.progress.positions[0], 0.0);
    // The bar stands at address * 100 / 256, so it starts at 0 and ends at 255 * 100 / 256 =
    // 99.609375, never at 100. The value is exact in binary, which allows a plain comparison.
    EXPECT_EQ(rig.ui.progress.positions[255], 99.609375);
    EXPECT_EQ(rig.ui.progress.closed, 1);
    EXPECT_EQ(PresentLine(0x1A), "1A Present\r\n");
}

TEST(SearchCards, CancelStopsAfterTheAddressInHand) {
    Rig rig;
    rig.bus.replies["02"] = "two\r\n";
    // Addresses 00, 01 and 02 are probed before the third pump reports the cancel. The card at 02
    // is still listed, and no fourth probe is written.
    rig.ui.progress.cancelAfterPumps = 3;  // noticed after address 02
    std::vector<int> found;
    EXPECT_EQ(SearchCards(
                  rig.link, [] { return true; }, [&](int a) { found.push_back(a); }),
              SearchEnd::Cancelled);
    EXPECT_EQ(found, std::vector<int>{2});
    EXPECT_EQ(rig.device.writes.size(), 3u);
}

// A card that prints a line every 10 ms for `forMs`, starting `fromMs` from now.
void Chatter(FakeSerialDevice& device, int fromMs, int forMs) {
    // The lines are all queued at once, timed from now: 1500 ms of chatter makes 150 lines, the
    // last one 10 ms before the end.
    for (int t = 0; t < forMs; t += 10) {
        device.Queue("status: running\r\n", fromMs + t);
    }
}

// The line must fall quiet before each probe (and after an answer): a card that keeps
// printing would answer every probe with its own text.
TEST(SearchCards, ABusyBusEndsTheSearchWithoutFalseCards) {
    struct Case {
        const char* name;
        int chatterFromMs;  // -1: no chatter
        int chatterForMs;
        const char* startsAt;  // the probe after which the chatter starts; null: at once
        SearchEnd end;
        std::vector<int> found;
    };
    // The limit for waiting lies between the burst of 1500 ms, which is sat out, and the 60000 ms
    // that end the search. In the midway case the chatter begins in the reply window of probe 20,
    // yet 0x20 must not be listed as a card.
    const Case cases[] = {
        {"a quiet bus", -1, 0, nullptr, SearchEnd::AllLocated, {0x00, 0x1A, 0xFF}},
        {"a card printing on and on", 0, 60000, nullptr, SearchEnd::BusBusy, {}},
        {"a burst it ends is waited out",
         0,
         1500,
         nullptr,
         SearchEnd::AllLocated,
         {0x00, 0x1A, 0xFF}},
        {"a card that starts printing midway", 0, 60000, "i20", SearchEnd::BusBusy, {0x00, 0x1A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.bus.replies = {{"00", "zero\r\n"}, {"1A", "1a\r\n"}, {"FF", "ff\r\n"}};
        if (c.startsAt != nullptr) {
            // The peer set by Bus is copied first, and the new one calls it, so the cards keep
            // answering. Capturing it by value matters because this local ends with the if block,
            // before the search runs.
            auto cards = rig.device.peer;
            rig.device.peer = [&rig, cards, &c](const std::string& bytes) {
                cards(bytes);
                if (bytes == c.startsAt) {
                    Chatter(rig.device, c.chatterFromMs, c.chatterForMs);
                }
            };
        } else if (c.chatterFromMs >= 0) {
            Chatter(rig.device, c.chatterFromMs, c.chatterForMs);
        }
        std::vector<int> found;
        const SearchEnd end = SearchCards(
            rig.link, [] { return true; }, [&](int a) { found.push_back(a); });
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(found, c.found);
        EXPECT_TRUE(rig.ui.boxes.empty());
        EXPECT_EQ(rig.ui.progress.closed, 1);
    }
    EXPECT_STREQ(SearchEndSentence(SearchEnd::BusBusy),
                 "Search stopped: the bus is busy (a card keeps sending).");
    // This end has no sentence because the search itself shows a "Bad port number" box for it.
    EXPECT_EQ(SearchEndSentence(SearchEnd::BadPort), nullptr);
}

TEST(SearchCards, AVanishedDeviceInterruptsTheSearchWithoutABox) {
    Rig rig;
    rig.link.UseOpenDevice();
    rig.bus.replies = {{"00", "zero\r\n"}, {"1A", "1a\r\n"}, {"FF", "ff\r\n"}};
    auto cards = rig.device.peer;
    rig.device.peer = [&rig, cards](const std::string& bytes) {
        cards(bytes);
        // Address 30 has no card, so the loss falls in a silent wait. The card at FF is never
        // reached and must be missing from the list.
        if (bytes == "i30") {
            rig.device.gone = true;  // unplugged while this probe waits for its answer
        }
    };
    std::vector<int> found;
    EXPECT_EQ(SearchCards(
                  rig.link, [] { return true; }, [&](int a) { found.push_back(a); }),
              SearchEnd::DeviceGone);
    EXPECT_EQ(found, (std::vector<int>{0x00, 0x1A}));
    EXPECT_EQ(rig.device.writes.back().bytes, "i30") << "no probe after it";
    EXPECT_STREQ(SearchEndSentence(SearchEnd::DeviceGone),
                 "Search interrupted: the serial device has gone away.");
    rig.link.Close();
    EXPECT_TRUE(rig.ui.boxes.empty()) << "closing a vanished device shows no box";
}

TEST(SearchCards, AFailedReopenProbesNothing) {
    Rig rig;
    EXPECT_EQ(SearchCards(
                  rig.link, [] { return false; }, [](int) {}),
              SearchEnd::BadPort);
    // The box comes from the search, not from the callback, which just returns false. The progress
    // display is closed here too, although no address was probed.
    EXPECT_EQ(rig.ui.boxes, std::vector<std::string>{"Bad port number"});
    EXPECT_TRUE(rig.device.writes.empty());
    EXPECT_EQ(rig.ui.progress.closed, 1);
}

}  // namespace
}  // namespace wexley
