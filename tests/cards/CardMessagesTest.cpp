/*
 * Checks the texts sent to the cards in both directions: composing them from a command and its
 * fields, and naming them again from their bytes. Tables give each input with its exact result,
 * refusals included. Two tests also walk kCommandButtons, so a button added there is held to the
 * same rules.
 */
#include "CardMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace wexley {
namespace {

TEST(CardMessages, StatusAndConfigureCarryTheAddressAsTyped) {
    EXPECT_EQ(StatusMessage("1f"), "i1f");
    EXPECT_EQ(StatusMessage("1F"), "i1F");
    EXPECT_EQ(ConfigureMessage("05"), "m" + std::string(kConfigGuard) + "05");
    // One letter, a guard of four characters and two address digits make 7.
    EXPECT_EQ(ConfigureMessage("05").size(), 7u);
    for (const char c : kConfigGuard) {
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << "the guard is printable";
        // A guard holding one of these letters would make the recogniser begin again in the middle
        // of the configure message.
        EXPECT_EQ(std::string("MmXx").find(c), std::string::npos)
            << "these restart the typed-message recogniser";
    }
    // Exactly two hex digits pass: one or three are refused, and a blank does not count as a
    // digit.
    for (const char* bad : {"1G", "1", "123", "", " 1"}) {
        EXPECT_FALSE(IsTwoHexDigits(bad)) << bad;
    }
}

TEST(CardMessages, ShowCommandsComposeOrRefuse) {
    // One press of a button: the command, whether it goes to all cards, the fields as typed
    // (address, show number, modifier), and the check result and message expected.
    struct Case {
        ShowCommand command;
        bool all;
        ShowCommandFields fields;
        CardCheck check;
        std::string message;
    };
    // Fields a command does not use are not checked: the all-cards Stop passes with address "zz",
    // and Echo On with modifier "zz". For Select Show to card 01 with show 1A and modifier 0 the
    // message is the letter, then "01", "1A" and "0", giving ")011A0". The address is judged
    // before the show number, so "7" with "x" is a bad address. Modifiers are single and upper
    // case: "H" passes, while "I", "a" and "AB" do not.
    const Case cases[] = {
        {ShowCommand::Play, false, {"0C", "00", ""}, CardCheck::Ok, "t0C"},
        {ShowCommand::Play, false, {"0C", "00", "B"}, CardCheck::Ok, "t0CB"},
        {ShowCommand::Stop, true, {"zz", "00", "2"}, CardCheck::Ok, "y2"},
        {ShowCommand::Stop, true, {"", "00", ""}, CardCheck::Ok, "y"},
        {ShowCommand::Loop, true, {"", "00", ""}, CardCheck::Ok, "\""},
        {ShowCommand::Loop, false, {"07", "00", "H"}, CardCheck::Ok, "!07H"},
        {ShowCommand::StopAtEnd, false, {"07", "00", ""}, CardCheck::Ok, "%07"},
        {ShowCommand::StopAtEnd, true, {"07", "00", ""}, CardCheck::Ok, "&"},
        {ShowCommand::Pause, false, {"a1", "00", ""}, CardCheck::Ok, "<a1"},
        {ShowCommand::Resume, false, {"a1", "00", "0"}, CardCheck::Ok, ">a10"},
        {ShowCommand::SelectShow, false, {"01", "1A", "0"}, CardCheck::Ok, ")011A0"},
        {ShowCommand::SelectShow, true, {"bad", "1A", "0"}, CardCheck::Ok, "*1A0"},
        {ShowCommand::EchoOn, false, {"03", "00", "zz"}, CardCheck::Ok, "a03"},
        {ShowCommand::EchoOff, true, {"", "", "zz"}, CardCheck::Ok, "b"},
        {ShowCommand::Play, false, {"7", "00", ""}, CardCheck::BadAddress, ""},
        {ShowCommand::SelectShow, false, {"7", "x", "3"}, CardCheck::BadAddress, ""},
        {ShowCommand::SelectShow, true, {"", "1", "3"}, CardCheck::BadShowNumber, ""},
        {ShowCommand::Stop, false, {"07", "00", "5"}, CardCheck::BadModifier, ""},
        {ShowCommand::Stop, false, {"07", "00", "I"}, CardCheck::BadModifier, ""},
        {ShowCommand::Stop, false, {"07", "00", "a"}, CardCheck::BadModifier, ""},
        {ShowCommand::Stop, false, {"07", "00", "AB"}, CardCheck::BadModifier, ""},
        {ShowCommand::Pause, true, {"07", "00", ""}, CardCheck::NoSuchCommand, ""},
        {ShowCommand::EchoOn, true, {"07", "00", ""}, CardCheck::NoSuchCommand, ""},
        {ShowCommand::EchoOff, false, {"07", "00", ""}, CardCheck::NoSuchCommand, ""},
    };
    for (const Case& c : cases) {
        // The old text shows that a refused command empties the message, so nothing left over from
        // an earlier call can be sent.
        std::string message = "stale";
        EXPECT_EQ(ComposeShowCommand(c.command, c.all, c.fields, message), c.check)
            << static_cast<int>(c.command) << " all=" << c.all;
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(
        std::string(CardCheckText(CardCheck::BadModifier)),
        "Invalid command modifier.\nMust be one of: 0 1 2  A B C D E F G H\nOr nothing at all.");
}

TEST(CardMessages, EachButtonHasItsOwnLetter) {
    // A button is a command together with its reach, since one command can have a card form and an
    // all-cards form with different letters.
    std::set<std::pair<ShowCommand, bool>> buttons;
    std::set<char> letters;
    for (const CommandButton& button : kCommandButtons) {
        buttons.insert({button.command, button.allCards});
        EXPECT_STREQ(ShowCommandCaption(button.command, button.allCards), button.caption);
        const char letter = ShowCommandLetter(button.command, button.allCards);
        // A letter of 0 would mean the pair has no command.
        EXPECT_NE(letter, 0) << button.caption;
        letters.insert(letter);
    }
    // Sets drop duplicates, so 14 in both means that no two buttons share a command and reach, or
    // a letter.
    EXPECT_EQ(buttons.size(), 14u);
    EXPECT_EQ(letters.size(), 14u);
}

// Every message the buttons and fields compose reads back as what it asks; anything else
// (typed text, a near miss) is not named.
TEST(CardMessages, ComposedMessagesAreNamedAndNothingElse) {
    // The whole message has to fit: "*052" splits into the letter, show 05 and modifier 2, but
    // "i1A" with a CR after it gets no name, and neither does "a1AB", as Echo On takes no
    // modifier.
    const struct {
        std::string message;
        std::string name;
    } cases[] = {
        {"i1A", "status request to card 1A"},
        {"m" + std::string(kConfigGuard) + "0f", "configure card 0f"},
        {"xn", "configuration done"},
        {"t1A", "PLAY to card 1A"},
        {"t1AB", "PLAY to card 1A (modifier B)"},
        {"u", "PLAY to all cards"},
        {"*052", "SELECT SHOW 05 to all cards (modifier 2)"},
        {")1A05", "SELECT SHOW 05 to card 1A"},
        {"a1A", "ECHO ON to card 1A"},
        {"b", "ECHO OFF to all cards"},
        {"<3F", "PAUSE to card 3F"},
        {"", ""},
        {"i1", ""},
        {"iZZ", ""},
        {"i1A\r", ""},
        {"t1AZ", ""},
        {"a1AB", ""},
        {"mXXXX1A", ""},
        {"hello", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeMessage(c.message), c.name) << c.message;
    }
    for (const CommandButton& button : kCommandButtons) {
        std::string message;
        // The fields are valid for every button, so a refusal is a fault in the table or the
        // composer; the test stops there, as there would be no message to name.
        ASSERT_EQ(ComposeShowCommand(button.command, button.allCards, {"7C", "10", "H"}, message),
                  CardCheck::Ok);
        EXPECT_FALSE(DescribeMessage(message).empty()) << message;
    }
}

}  // namespace
}  // namespace wexley
