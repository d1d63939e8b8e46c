// The Telnet Com Port Control codec over recorded server streams, split anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rfc2217Codec.h"

namespace wexley::telnet {
namespace {

using namespace std::string_literals;

// Byte strings are written with these so a table reads like the wire.
const std::string IAC = "\xFF";
const std::string WILL = "\xFB";
const std::string WONT = "\xFC";
const std::string DO = "\xFD";
const std::string DONT = "\xFE";
const std::string SB = "\xFA";
const std::string SE = "\xF0";
const std::string COM = ",";  // 44
// Braces around a char give a string of one zero byte. Written as "\0" it would be empty, because
// a literal is read up to its first zero.
const std::string BIN{'\0'};
const std::string SGA = "\x03";
// Plain ECHO is a macro in termios.h, hence the underscore.
const std::string ECHO_ = "\x01";

// The body goes in as it stands, without doubling 0xFF. A caller with such a byte in a value must
// write it twice.
std::string Sub(const std::string& body) {
    return IAC + SB + COM + body + IAC + SE;
}

// Returns just the data bytes. Replies stay in the codec until TakeOutput, and a sequence left
// unfinished here goes on with the next call.
std::string Feed(Rfc2217Codec& codec, const std::string& bytes) {
    std::string data;
    codec.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), data);
    return data;
}

// A codec that has sent its opening and heard the server agree to everything.
Rfc2217Codec Agreed() {
    Rfc2217Codec codec;
    Feed(codec,
         IAC + DO + BIN + IAC + WILL + BIN + IAC + DO + SGA + IAC + WILL + SGA + IAC + DO + COM);
    // Throws away the opening that a new codec has queued, so what a test takes later is what its
    // own calls caused.
    codec.TakeOutput();
    return codec;
}

// The opening is queued by construction alone, before any byte arrives, and taking it leaves the
// output empty. The option stays Pending until the server answers.
TEST(Rfc2217Codec, OpensWithBinaryAndSuppressGoAheadBothWaysAndComPort) {
    Rfc2217Codec codec;
    EXPECT_EQ(codec.TakeOutput(), IAC + WILL + BIN + IAC + DO + BIN + IAC + WILL + SGA + IAC + DO +
                                      SGA + IAC + WILL + COM);
    EXPECT_EQ(codec.ComPort(), ComPortState::Pending);
    EXPECT_FALSE(codec.HasOutput());
}

// The rule behind the table is that a reply goes out only when the server changes something. A DO
// for what the opening offered is a confirmation and gets silence; answering it could set both
// ends confirming each other forever.
TEST(Rfc2217Codec, AnswersNegotiationWithoutLooping) {
    struct Case {
        const char* what;
        std::string server;
        std::string reply;
        ComPortState state;
    };
    // WILL COM is answered with DO COM but leaves the state Pending, since only DO COM accepts our
    // own offer. A repeated offer gets one refusal, yet WILL, WONT, WILL gets two, because the
    // withdrawal makes the second offer new. Binary withdrawn twice is acknowledged once.
    const std::vector<Case> cases = {
        {"agrees to all", IAC + DO + COM + IAC + DO + BIN + IAC + WILL + BIN, "",
         ComPortState::Accepted},
        {"refuses the option", IAC + DONT + COM, "", ComPortState::Refused},
        {"confirms twice", IAC + DO + COM + IAC + DO + COM + IAC + WILL + SGA + IAC + WILL + SGA,
         "", ComPortState::Accepted},
        {"offers echo and asks for terminal type", IAC + WILL + ECHO_ + IAC + DO + "\x18",
         IAC + DONT + ECHO_ + IAC + WONT + "\x18", ComPortState::Pending},
        {"withdraws after agreeing", IAC + DO + COM + IAC + DONT + COM, IAC + WONT + COM,
         ComPortState::Refused},
        {"offers its own side of the option", IAC + WILL + COM, IAC + DO + COM,
         ComPortState::Pending},
        {"says no to what we never asked", IAC + WONT + COM + IAC + DONT + ECHO_, "",
         ComPortState::Pending},
        {"repeats offers we refused",
         IAC + WILL + ECHO_ + IAC + DO + "\x18" + IAC + WILL + ECHO_ + IAC + DO + "\x18" + IAC +
             WILL + ECHO_,
         IAC + DONT + ECHO_ + IAC + WONT + "\x18", ComPortState::Pending},
        {"offers again after withdrawing",
         IAC + WILL + ECHO_ + IAC + WONT + ECHO_ + IAC + WILL + ECHO_,
         IAC + DONT + ECHO_ + IAC + DONT + ECHO_, ComPortState::Pending},
        {"withdraws binary after agreeing", IAC + WILL + BIN + IAC + WONT + BIN + IAC + WONT + BIN,
         IAC + DONT + BIN, ComPortState::Pending},
    };
    for (const auto& c : cases) {
        Rfc2217Codec codec;
        codec.TakeOutput();
        // Negotiation must leave no trace in the data.
        EXPECT_EQ(Feed(codec, c.server), "") << c.what;
        EXPECT_EQ(codec.TakeOutput(), c.reply) << c.what;
        EXPECT_EQ(codec.ComPort(), c.state) << c.what;
    }
}

// A refusal counts from either side: DONT turns down what we offered, WONT what we asked for. The
// query takes the option number, so 44 is the port option, 3 is suppress go-ahead and 0 is binary.
TEST(Rfc2217Codec, RecordsWhatTheServerRefused) {
    Rfc2217Codec codec;
    Feed(codec, IAC + DONT + COM + IAC + WONT + SGA + IAC + DO + BIN);
    EXPECT_TRUE(codec.Refused(44));
    EXPECT_TRUE(codec.Refused(3));
    EXPECT_FALSE(codec.Refused(0));
}

TEST(Rfc2217Codec, BuildsPortRequests) {
    struct Case {
        const char* what;
        void (*request)(Rfc2217Codec&);
        std::string wire;
    };
    // A rate travels as four bytes, highest first: 115200 is 0x0001C200, sent as 00 01 C2 00. The
    // rate 0x1FF ends in 0xFF, which is doubled on the wire. Bodies that contain a zero byte need
    // the s suffix, or the string would stop there.
    const std::vector<Case> cases = {
        {"rate", [](Rfc2217Codec& c) { c.RequestBaudRate(115200); }, Sub("\x01\x00\x01\xC2\x00"s)},
        {"rate with a 0xFF byte", [](Rfc2217Codec& c) { c.RequestBaudRate(0x1FF); },
         Sub("\x01\x00\x00\x01\xFF\xFF"s)},
        {"data bits", [](Rfc2217Codec& c) { c.RequestDataSize(8); }, Sub("\x02\x08")},
        {"parity", [](Rfc2217Codec& c) { c.RequestParity(Parity::Even); }, Sub("\x03\x03")},
        {"stop bits", [](Rfc2217Codec& c) { c.RequestStopSize(StopSize::Two); }, Sub("\x04\x02")},
        {"xon/xoff", [](Rfc2217Codec& c) { c.RequestControl(Control::XonXoffFlow); },
         Sub("\x05\x02")},
        {"break on", [](Rfc2217Codec& c) { c.RequestControl(Control::BreakOn); }, Sub("\x05\x05")},
        {"break off", [](Rfc2217Codec& c) { c.RequestControl(Control::BreakOff); },
         Sub("\x05\x06")},
        {"line state mask", [](Rfc2217Codec& c) { c.RequestLineStateMask(0x1E); }, Sub("\x0A\x1E")},
        {"modem state mask", [](Rfc2217Codec& c) { c.RequestModemStateMask(0); }, Sub("\x0B\x00"s)},
        {"purge both", [](Rfc2217Codec& c) { c.RequestPurge(Purge::Both); }, Sub("\x0C\x03")},
    };
    for (const auto& c : cases) {
        Rfc2217Codec codec = Agreed();
        c.request(codec);
        EXPECT_EQ(codec.TakeOutput(), c.wire) << c.what;
    }
}

// A request made while the option is Pending is held back and sent once the server agrees. A
// refusal drops the held ones as well as those made later.
TEST(Rfc2217Codec, RequestsWaitForTheOptionAndGoWhenRefused) {
    Rfc2217Codec waiting;
    waiting.TakeOutput();
    waiting.RequestDataSize(8);
    EXPECT_FALSE(waiting.HasOutput());
    Feed(waiting, IAC + DO + COM);
    EXPECT_EQ(waiting.TakeOutput(), Sub("\x02\x08"));

    Rfc2217Codec refused;
    refused.TakeOutput();
    refused.RequestControl(Control::DtrOn);
    Feed(refused, IAC + DONT + COM);
    refused.RequestControl(Control::RtsOn);
    EXPECT_EQ(refused.TakeOutput(), "") << "nothing to a server without the option";
    // After a refusal this DO is a new request, not a confirmation, so it is answered with WILL.
    // Neither the DTR nor the RTS request may follow it, as both were dropped.
    Feed(refused, IAC + DO + COM);
    EXPECT_EQ(refused.TakeOutput(), IAC + WILL + COM)
        << "nor what it refused, if it changes its mind";
}

// The server answers with the request's code plus 100: a rate request is 1 and its answer 101, or
// 0x65. Each getter stays empty until its answer has come.
TEST(Rfc2217Codec, KeepsTheServersAnswers) {
    Rfc2217Codec codec = Agreed();
    codec.RequestBaudRate(115200);
    codec.RequestControl(Control::BreakOn);
    codec.TakeOutput();
    EXPECT_FALSE(codec.ServerBaudRate());
    // Code 0x6C suspends the flow and 0x6D further down resumes it; neither carries a value. The
    // letter d is code 100, a signature text, which is accepted without counting as ignored.
    const std::string answers = Sub("\x65\x00\x01\xC2\x00"s) + Sub("\x66\x08") + Sub("\x67\x01") +
                                Sub("\x68\x01") + Sub("\x69\x05") + Sub("\x6A\x60") +
                                Sub("\x6B\xB0") + Sub("\x6C") + Sub("dWexley");
    EXPECT_EQ(Feed(codec, "a" + answers + "b"), "ab");
    EXPECT_EQ(codec.ServerBaudRate(), 115200u);
    EXPECT_EQ(codec.ServerDataSize(), 8);
    EXPECT_EQ(codec.ServerParity(), 1);
    EXPECT_EQ(codec.ServerStopSize(), 1);
    EXPECT_EQ(codec.ServerControl(), 5);
    EXPECT_EQ(codec.LineState(), 0x60);
    EXPECT_EQ(codec.ModemState(), 0xB0);
    EXPECT_TRUE(codec.FlowSuspended());
    Feed(codec, Sub("\x6D"));
    EXPECT_FALSE(codec.FlowSuspended());
    EXPECT_EQ(codec.Ignored(), 0u);
    EXPECT_EQ(codec.TakeOutput(), "") << "answers are not answered";
    // The request clears the stored 115200, so a caller waiting for the answer cannot take the old
    // rate for the new one.
    codec.RequestBaudRate(9600);
    EXPECT_FALSE(codec.ServerBaudRate()) << "a new request waits for its own answer";
}

// Each stream must cost exactly one ignored subnegotiation, set no answer and leave the decoder
// ready for the plain "ok" behind it.
TEST(Rfc2217Codec, DropsSubnegotiationsThatMakeNoSense) {
    // A rate needs four bytes and a data size one, so wrong lengths are dropped whole. Code 1 is
    // what a client sends, not an answer. In the last row IAC WILL arrives before IAC SE: the
    // command ends the subnegotiation, and the bytes collected so far are not used.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"short rate", Sub("\x65\x00\x01"s)},
        {"long data size", Sub("\x66\x08\x08")},
        {"empty", Sub("")},
        {"a client's command", Sub("\x01\x00\x00\x25\x80"s)},
        {"unknown answer", Sub("\x7F\x01")},
        {"another option", IAC + SB + "\x18" + "\x00xterm"s + IAC + SE},
        {"too long", Sub("d" + std::string(TelnetDecoder::kMaxSubnegotiation, 'v'))},
        {"cut by a command", IAC + SB + COM + "\x65\x00"s + IAC + WILL + ECHO_},
    };
    for (const auto& [what, stream] : cases) {
        Rfc2217Codec codec = Agreed();
        EXPECT_EQ(Feed(codec, stream + "ok"), "ok") << what;
        EXPECT_EQ(codec.Ignored(), 1u) << what;
        EXPECT_FALSE(codec.ServerBaudRate()) << what;
        EXPECT_FALSE(codec.ServerDataSize()) << what;
    }
}

// Eight blocks of 1 MiB go into one open subnegotiation. None of it may come out as data, and the
// whole flood counts as a single ignored one.
TEST(Rfc2217Codec, AnEndlessSubnegotiationHoldsNoMoreThanItsCap) {
    Rfc2217Codec codec = Agreed();
    const std::string flood(1 << 20, 'x');
    EXPECT_EQ(Feed(codec, IAC + SB + COM + "d"), "");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Feed(codec, flood), "");
    }
    // The closing IAC SE must still be recognised after the overflow, or the text behind it would
    // be swallowed too.
    EXPECT_EQ(Feed(codec, IAC + SE + "after"), "after");
    EXPECT_EQ(codec.Ignored(), 1u);
}

TEST(Rfc2217Codec, HandlesGarbageAfterIac) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {IAC + IAC, "\xFF"}, {IAC + "A", IAC + "A"},  // an undoubled 0xFF keeps both bytes
        {IAC + "\xF1", ""},                           // NOP
        {IAC + "\xF9", ""},                           // GA
        {IAC + "\xF3", ""},                           // BRK
        {IAC + SE, ""},                               // SE outside a subnegotiation
    };
    // The angle brackets show that decoding goes on with the very next byte, and the empty output
    // that these commands get no reply.
    for (const auto& [stream, data] : cases) {
        Rfc2217Codec codec = Agreed();
        EXPECT_EQ(Feed(codec, "<" + stream + ">"), "<" + data + ">");
        EXPECT_EQ(codec.TakeOutput(), "");
    }
}

TEST(Rfc2217Codec, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string wire;
    Rfc2217Codec::EncodeData(reinterpret_cast<const std::uint8_t*>(all.data()), all.size(), wire);
    // 0xFF is the last of the 256 values, so its doubling shows as one extra byte at the end, 257
    // in all.
    EXPECT_EQ(wire, all + "\xFF") << "only 0xFF is doubled";
    Rfc2217Codec codec = Agreed();
    EXPECT_EQ(Feed(codec, wire), all);
}

// What one recorded stream gave: data, replies and answers.
struct Outcome {
    std::string data;
    std::string replies;
    std::optional<std::uint32_t> baud;
    std::optional<std::uint8_t> lineState;
    ComPortState state;
    std::size_t ignored;
    // Compares every field, so a field added here is checked for all splits without further code.
    bool operator==(const Outcome&) const = default;
};

// Cuts are offsets into the stream and must ascend, as each piece runs from the previous cut up to
// the next. The rest follows the last cut; with no cuts the stream goes in whole.
Outcome Decoded(const std::string& stream, const std::vector<std::size_t>& cuts) {
    Rfc2217Codec codec;
    codec.TakeOutput();
    Outcome o;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        o.data += Feed(codec, stream.substr(from, cut - from));
        from = cut;
    }
    o.data += Feed(codec, stream.substr(from));
    // Replies are taken once, after the last piece. Taken per piece they would have to be joined
    // before two splits could be compared.
    o.replies = codec.TakeOutput();
    o.baud = codec.ServerBaudRate();
    o.lineState = codec.LineState();
    o.state = codec.ComPort();
    o.ignored = codec.Ignored();
    return o;
}

// The stream puts a negotiation, doubled 0xFF in data and in a rate, a bare command and a too
// short answer in one row, so a cut falls inside each of them once.
TEST(Rfc2217Codec, AnySplitOfTheStreamGivesTheSameResult) {
    const std::string stream = "x" + IAC + DO + COM + IAC + IAC + "y" + IAC + WILL + ECHO_ +
                               Sub("\x65\x00\x00\x01\xFF\xFF"s) + "z" + IAC + "\xF1" +
                               Sub("\x6A\x10") + Sub("\x65\x00"s) + IAC + IAC;
    const Outcome whole = Decoded(stream, {});
    EXPECT_EQ(whole.data, "x\xFFyz\xFF");
    EXPECT_EQ(whole.replies, IAC + DONT + ECHO_);
    EXPECT_EQ(whole.baud, 0x1FFu);
    EXPECT_EQ(whole.lineState, 0x10);
    EXPECT_EQ(whole.state, ComPortState::Accepted);
    // The ignored one is the second rate answer, which has one byte instead of four. It must not
    // disturb the 0x1FF stored before it.
    EXPECT_EQ(whole.ignored, 1u);
    std::vector<std::size_t> everyByte;
    // Starts at 1, since a cut at 0 would only put an empty piece before the whole stream.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        EXPECT_EQ(Decoded(stream, {cut}), whole) << "split at " << cut;
        everyByte.push_back(cut);
    }
    EXPECT_EQ(Decoded(stream, everyByte), whole) << "a byte at a time";
}

}  // namespace
}  // namespace wexley::telnet
