/*
 * Drives the simulated card bus with bytes and a clock made by the test, and checks the replies
 * and the state of each card. Time matters as much as the bytes: silence ends a command with an
 * optional part, ends a card file, and decides whether "xn" opens a download. The Bus helper moves
 * the clock and collects what the cards say.
 */
#include "CardBus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardMessages.h"

namespace wexley::sim {
namespace {

// One reply and the rate reported with it; 0 stands where the card's rate does not change.
struct Said {
    std::string bytes;
    int rateAfter;
};

struct Bus {
    // The callbacks given to CardBus hold this object's address, so a Bus has to stay where it was
    // built and must not be moved.
    explicit Bus(std::vector<std::string> specs) {
        std::vector<CardSpec> cards;
        for (const std::string& text : specs) {
            CardSpec spec;
            // A constructor cannot use ASSERT_TRUE, which returns from the function when it fails.
            EXPECT_TRUE(ParseCardSpec(text, spec, nullptr)) << text;
            cards.push_back(spec);
        }
        bus = std::make_unique<CardBus>(
            cards,
            [this](const std::string& b, int, int rate) {
                said.push_back({b, rate});
            },
            [this](int pause) { pauses.push_back(pause); });
    }
    // Each byte takes one unit of time. The gap is added after the last byte and then reported
    // through Tick, which lets the bus notice the silence without a further byte.
    void Send(const std::string& bytes, std::int64_t gapAfter = 0) {
        for (const char c : bytes) {
            bus->Receive(static_cast<std::uint8_t>(c), now);
            now += 1;
        }
        now += gapAfter;
        bus->Tick(now);
    }
    std::string All() const {
        std::string all;
        for (const Said& s : said) {
            all += s.bytes;
        }
        return all;
    }
    // Runs on from one Send to the next, so gaps add up over a test.
    std::int64_t now = 1000;
    std::unique_ptr<CardBus> bus;
    std::vector<Said> said;
    std::vector<int> pauses;
};

TEST(CardBus, IdentifiesOnlyItsOwnPlexo4Cards) {
    Bus b({"1A:minor=17", "2F:model=other"});
    // The control byte is a string of its own because a hex escape would take the digits after it
    // as part of itself. The last four digits are the sum of the address characters: "1" is 0x31
    // and "a" is 0x61, which gives 0092.
    b.Send(std::string("\x01") + "1a0092");
    ASSERT_EQ(b.said.size(), 1u);
    EXPECT_EQ(b.said[0].bytes, "v4.17 Ts-Plexo4\r\n04A7\r\n");
    b.Send(std::string("\x01") + "2f0098");  // not a Ts-Plexo4
    b.Send(std::string("\x01") + "1a0093");  // bad checksum
    b.Send(std::string("\x01") + "0c0093");  // nobody there
    EXPECT_EQ(b.said.size(), 1u);
    EXPECT_EQ(b.bus->State(0x1A)->identifications, 1);
}

TEST(CardBus, RateChangeAnswersPerCard) {
    struct Case {
        const char* spec;
        std::string reply;
        int rateAfter;
    };
    // The reply carries a sum too: "ACK" adds up to 0xCF, and CR and LF bring it to 0xE6. With
    // rate=stay the card agrees but keeps its rate, so the reply alone does not prove a change.
    const Case cases[] = {
        {"12", "ACK\r\n00E6\r\n", 115200},
        {"12:rate=stay", "ACK\r\n00E6\r\n", 0},
        {"12:rate=refuse", "NAK\r\n00DE\r\n", 0},
        {"12:rate=garble", "A\xc3K\r\x8a", 0},
        {"12:rate=repeat", "ACK\r\n00E6\r\nACK\r\n00E6\r\n", 115200},
    };
    for (const Case& c : cases) {
        Bus b({c.spec});
        b.Send(std::string("\x02") + "1207" + "00ca");
        ASSERT_EQ(b.said.size(), 1u) << c.spec;
        EXPECT_EQ(b.said[0].bytes, c.reply);
        EXPECT_EQ(b.said[0].rateAfter, c.rateAfter);
        b.Send(std::string("\x02") + "1207" + "00cb");  // bad checksum: not heard
        // Still 1 after two messages, so the one with the wrong sum was not counted.
        EXPECT_EQ(b.bus->State(0x12)->rateRequests, 1);
    }
}

TEST(CardBus, StatusAndShowCommandsChangeState) {
    Bus b({"07", "1A"});
    b.Send("i1a");
    EXPECT_EQ(b.All(), "Card 1A Ts-Plexo4 v4.02: show 00 stopped\r\n");
    // The gap closes the command, as in "y" below.
    b.Send("t07B", 50);
    EXPECT_EQ(b.bus->State(0x07)->show, ShowState::Playing);
    EXPECT_EQ(b.bus->State(0x07)->lastModifier, "B");
    b.Send("y", 50);  // all cards, no modifier: ends by silence
    EXPECT_EQ(b.bus->State(0x07)->show, ShowState::Stopped);
    b.Send("*1A0", 50);
    EXPECT_EQ(b.bus->State(0x1A)->showNumber, "1A");
    // The first command takes address 07 and show 1B. The "t" is no modifier, so it begins the
    // next command without a pause between them.
    b.Send(")071Bt1A", 50);  // a command right after another
    EXPECT_EQ(b.bus->State(0x07)->showNumber, "1B");
    EXPECT_EQ(b.bus->State(0x1A)->show, ShowState::Playing);
    b.Send("<1A", 50);
    EXPECT_EQ(b.bus->State(0x1A)->show, ShowState::Paused);
    b.Send("\"", 50);
    EXPECT_EQ(b.bus->State(0x07)->show, ShowState::Looping);
    b.said.clear();
    // Echo On takes no modifier, so the "h" right after the address is already a typed key.
    b.Send("a07hello", 50);
    EXPECT_EQ(b.All(), "hello") << "echo on: typed keys come back";
    b.said.clear();
    b.Send("bhello", 50);
    EXPECT_EQ(b.All(), "");
}

TEST(CardBus, ConfigureDrawsAMenuAndXnLeavesIt) {
    Bus b({"05"});
    b.Send("mXXXX05");
    EXPECT_TRUE(b.said.empty()) << "a wrong guard is ignored";
    b.Send(ConfigureMessage("05"));
    ASSERT_FALSE(b.said.empty());
    const std::string menu = b.All();
    EXPECT_EQ(menu.substr(0, 2),
              "\x1b"
              "E");
    EXPECT_NE(menu.find("a) Address: 05"), std::string::npos);
    EXPECT_NE(menu.find("d) Speed: 300"), std::string::npos);
    EXPECT_TRUE(b.bus->State(0x05)->configuring);
    // The "d" picks the speed entry of the menu, the digits follow and CR sets the value.
    b.Send("d450\r");
    EXPECT_EQ(b.bus->State(0x05)->speed, 450);
    // No "d" is sent again: after the first value a number still goes to the speed.
    b.Send("300\r");  // a clicked number: digits and CR
    EXPECT_EQ(b.bus->State(0x05)->speed, 300);
    b.Send("xn");
    EXPECT_FALSE(b.bus->State(0x05)->configuring);
}

TEST(CardBus, ADownloadFollowsXnAndASettlePause) {
    struct Case {
        const char* spec;
        std::string reply;
    };
    // The downloads are the same; only the card's setting and its closing words differ, and with
    // reply=none it stays silent.
    const Case cases[] = {
        {"00", "\r\ndone\r\n"},
        {"00:reply=error", "\r\nerror\r\n"},
        {"00:reply=locked", "\r\nmemory locked\r\n"},
        {"00:reply=bad", "\r\nchecksum BAD\r\n"},
        {"00:reply=ok", "\r\nload OK\r\n"},
        {"00:reply=none", ""},
    };
    for (const Case& c : cases) {
        Bus b({c.spec});
        // One pause of 100 for every 4 bytes, so the 12 bytes of the file make the three pauses
        // checked below.
        b.bus->SetThrottle(4, 100);
        b.Send("xn", 2000);
        // The file holds a Play command, a status request and "xn" on purpose: the card has to
        // store them and stay stopped.
        const std::string file("t00i00\x01\x02xn\r\n", 12);
        b.Send(file, 500);
        ASSERT_EQ(b.bus->Downloads().size(), 1u) << c.spec;
        EXPECT_EQ(b.bus->Downloads()[0], file) << "commands inside a file are not obeyed";
        EXPECT_EQ(b.All(), c.reply);
        EXPECT_EQ(b.pauses, (std::vector<int>{100, 100, 100}));
        EXPECT_EQ(b.bus->State(0)->show, ShowState::Stopped);
    }
    Bus quick({"00"});
    quick.Send("xni00");  // no pause after "xn": an ordinary status request
    EXPECT_TRUE(quick.bus->Downloads().empty());
    EXPECT_EQ(quick.said.size(), 1u);
}

// "xn" both ends a configuration and opens a download; only the download's settle pause,
// followed at once by the file, makes the next bytes a card file.
TEST(CardBus, AfterXnOnlyTheSettlePauseStartsADownload) {
    struct Case {
        bool configuring;  // "xn" ends card 05's menu (Config Done)
        std::int64_t gap;  // silence after "xn"
        bool download;
    };
    // A gap of 2000 or 2300 opens a download, while 1600 is too short and 5000 too long. After a
    // menu the same holds, with 1700 too short and 4000 too long.
    const Case cases[] = {
        {false, 0, false},    {false, 1600, false},  {false, 2000, true}, {false, 2300, true},
        {false, 5000, false}, {false, 60000, false}, {true, 0, false},    {true, 1700, false},
        {true, 2000, true},   {true, 4000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "configuring " << c.configuring << ", gap " << c.gap);
        Bus b({"00", "05"});
        if (c.configuring) {
            b.Send(ConfigureMessage("05"), 50);
        }
        b.Send("xn", c.gap);
        EXPECT_FALSE(b.bus->State(0x05)->configuring);
        // Drops the menu text, so only the answer to the next bytes is compared.
        b.said.clear();
        b.Send("i05", 300);  // Status, or a three-byte card file
        // Sends nothing; it only lets more silence pass, so that a card file has surely ended.
        b.Send("", 300);
        if (c.download) {
            EXPECT_EQ(b.bus->Downloads(), std::vector<std::string>{"i05"});
            EXPECT_EQ(b.All(), "\r\ndone\r\n");
        } else {
            EXPECT_TRUE(b.bus->Downloads().empty());
            EXPECT_EQ(b.All(), "Card 05 Ts-Plexo4 v4.02: show 00 stopped\r\n");
            // A search right after: every probe is answered by its card.
            b.said.clear();
            // No card has address 01, so three probes bring two answers.
            for (const char* probe : {"i00", "i01", "i05"}) {
                b.Send(probe, 250);
            }
            EXPECT_EQ(b.All(),
                      "Card 00 Ts-Plexo4 v4.02: show 00 stopped\r\n"
                      "Card 05 Ts-Plexo4 v4.02: show 00 stopped\r\n");
        }
    }
}

TEST(CardBus, ABreakSendsTheCardsBackTo9600AndDropsAHalfMessage) {
    Bus b({"12"});
    b.Send(std::string("\x02") + "1207" + "00ca");
    EXPECT_EQ(b.bus->State(0x12)->baud, 115200);
    b.said.clear();
    // Left unfinished on purpose: after the break the whole "i12" has to be read from its start
    // and answered once.
    b.Send("i1");
    b.bus->Break(9600);
    EXPECT_EQ(b.bus->State(0x12)->baud, 9600);
    b.Send("i12");
    EXPECT_EQ(b.All(), "Card 12 Ts-Plexo4 v4.02: show 00 stopped\r\n");
}

TEST(CardBus, CardSpecsAreChecked) {
    CardSpec spec;
    std::string error;
    // Lower-case address digits are accepted, and options may come in any order, separated by
    // commas.
    EXPECT_TRUE(ParseCardSpec("2f:reply=none,rate=refuse,minor=11,model=other", spec, &error));
    EXPECT_EQ(spec.address, 0x2F);
    EXPECT_EQ(spec.downloadReply, DownloadReply::Silent);
    EXPECT_EQ(spec.rate, RateBehaviour::Refuse);
    EXPECT_FALSE(spec.plexo4);
    for (const char* bad :
         {"", "1", "1G", "123", "1A:reply=maybe", "1A:colour=red", "1A:minor=1"}) {
        // Unknown names and values are refused, not skipped, and a minor version of one digit
        // fails where "11" passes.
        EXPECT_FALSE(ParseCardSpec(bad, spec, &error)) << bad;
    }
}

}  // namespace
}  // namespace wexley::sim
