// One scripted line through a window on the simulated bus: the capture, the session log and
// the line monitor each agree with the line's record, which holds every byte that crossed in
// both directions (the program's own exchanges too) and what happened to the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "SimulatedBus.h"
#include "WindowRig.h"

namespace wexley {
namespace {

// Everything the record says, as it says it.
class Tape final : public LineSubscriber {
public:
    struct Entry {
        bool event = false;
        LineDirection direction = LineDirection::Received;
        LineEvent kind = LineEvent::Note;
        std::string exchange;
        std::string payload;  // the bytes, or the event's text
    };
    void Bytes(LineDirection direction, const std::uint8_t* data, std::size_t count,
               const std::string& exchange, const LineTime&) override {
        entries.push_back({false, direction, LineEvent::Note, exchange,
                           std::string(reinterpret_cast<const char*>(data), count)});
    }
    void Event(LineEvent kind, const std::string& text, const LineTime&) override {
        entries.push_back({true, LineDirection::Received, kind, {}, text});
    }
    // What crossed in one direction between two points of the tape.
    std::string Joined(LineDirection direction, std::size_t from, std::size_t to) const {
        std::string all;
        for (std::size_t i = from; i < to; ++i) {
            const Entry& e = entries[i];
            all += !e.event && e.direction == direction ? e.payload : "";
        }
        return all;
    }
    std::vector<std::string> Events(std::size_t from, std::size_t to) const {
        std::vector<std::string> texts;
        for (std::size_t i = from; i < to; ++i) {
            if (entries[i].event) {
                texts.push_back(entries[i].payload);
            }
        }
        return texts;
    }
    std::vector<Entry> entries;
};

std::string Mark(LineDirection direction) {
    return direction == LineDirection::Sent ? ">" : "<";
}

// Adjacent bytes of the same direction and exchange as one item; events as "* text".
void Append(std::vector<std::string>& items, std::string& lastKey, const std::string& key,
            const std::string& payload) {
    if (!items.empty() && key == lastKey && key != "*") {
        items.back() += payload;
        return;
    }
    items.push_back(key + " " + payload);
    lastKey = key;
}

std::string WithoutLineEnds(std::string bytes) {
    bytes.erase(
        std::remove_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; }),
        bytes.end());
    return bytes;
}

// The tape's entries from..to as items; as the log keeps them, without line ends.
std::vector<std::string> Merged(const Tape& tape, bool notes, std::size_t from = 0,
                                std::size_t to = SIZE_MAX, bool lineEnds = true) {
    std::vector<std::string> items;
    std::string last;
    for (std::size_t i = from; i < std::min(to, tape.entries.size()); ++i) {
        const Tape::Entry& e = tape.entries[i];
        if (e.event) {
            if (notes || e.kind != LineEvent::Note) {
                Append(items, last, "*", e.payload);
            }
            continue;
        }
        const std::string bytes = lineEnds ? e.payload : WithoutLineEnds(e.payload);
        if (!bytes.empty()) {
            Append(items, last, Mark(e.direction) + " [" + e.exchange + "]", bytes);
        }
    }
    return items;
}

std::vector<std::string> Merged(const LineMonitor& monitor) {
    std::vector<std::string> items;
    std::string last;
    for (const MonitorFrame& f : monitor.Frames()) {
        Append(items, last, f.event ? "*" : Mark(f.direction) + " [" + f.exchange + "]", f.bytes);
    }
    return items;
}


// The log's lines read back: each direction's bytes (escapes undone), the events, and
// whether the stamps never go back.
struct ReadLog {
    explicit ReadLog(const std::string& text) {
        std::istringstream in(text);
        std::string previous;
        std::string key;
        for (std::string line; std::getline(in, line);) {
            const std::string stamp = line.substr(0, 23);
            ordered = ordered && stamp >= previous;
            previous = stamp;
            const char mark = line[24];
            std::string rest = line.substr(26);
            lines.push_back(line.substr(24));
            if (mark == '*') {
                events.push_back(rest);
                Append(items, key, "*", rest);
                continue;
            }
            std::string exchange;
            if (rest.rfind('[', 0) == 0) {
                exchange = rest.substr(1, rest.find("] ") - 1);
                rest = rest.substr(rest.find("] ") + 2);
            }
            std::string bytes;
            for (std::size_t i = 0; i < rest.size(); ++i) {
                if (rest.compare(i, 2, "\\x") == 0) {
                    bytes += static_cast<char>(std::stoi(rest.substr(i + 2, 2), nullptr, 16));
                    i += 3;
                } else {
                    bytes += rest[i];
                }
            }
            (mark == '<' ? received : sent) += bytes;
            if (!bytes.empty()) {
                Append(items, key, std::string(1, mark) + " [" + exchange + "]", bytes);
            }
        }
    }
    std::vector<std::string> lines, events;
    std::vector<std::string> items;  // as Merged makes them
    std::string received, sent;
    bool ordered = true;
};

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether `wanted` appear in `items` in this order, each in an item of its own; an item
// "> [exchange] bytes" is matched from its start through the exchange.
testing::AssertionResult InOrder(const std::vector<std::string>& items,
                                 const std::vector<std::string>& wanted) {
    auto at = items.begin();
    for (const std::string& w : wanted) {
        const std::string key = w.substr(0, w.find(' ', 2));
        const std::string rest = w.substr(key.size());
        at = std::find_if(at, items.end(), [&](const std::string& i) {
            return i.rfind(key, 0) == 0 && i.find(rest, key.size()) != std::string::npos;
        });
        if (at == items.end()) {
            std::string all;
            for (const std::string& i : items) {
                all += "\n  " + i;
            }
            return testing::AssertionFailure() << "missing, in order: " << w << "\nin:" << all;
        }
        ++at;
    }
    return testing::AssertionSuccess();
}

TEST(LineRecord, CaptureLogAndMonitorAgreeWithTheRecordOfAScriptedLine) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wexley-record-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Machine machine;
    Window window(machine.settings, machine.ports);
    test::SimulatedBus bus(window.device, window.clock, std::vector<std::string>{"00", "1A"});
    window.session.FirstShow();
    window.session.SetCardAddress("00");

    // Each record runs from its start to its stop: the tape's entries from..to.
    Tape tape;
    window.session.Record().Subscribe(tape);
    const std::size_t captureFrom = tape.entries.size();
    window.ui.capturePath = (folder / "capture.bin").string();
    window.session.OnCaptureToFile();
    const std::size_t logFrom = tape.entries.size();
    window.ui.logFolder = folder.string();
    window.session.OnSessionLog();
    ASSERT_TRUE(window.session.SessionLogActive());
    const std::size_t monitorFrom = tape.entries.size();
    LineMonitor& monitor = window.session.StartMonitor();
    const auto settle = [&](int ms) {
        window.clock.Advance(ms);
        window.session.Poll();
    };

    // Typing, then Status: two lines, in the order they went.
    for (const char c : std::string("abc")) {
        window.session.TypedCharacter(static_cast<std::uint8_t>(c));
    }
    window.session.OnStatus();
    settle(300);
    // A line cut off by a vanish, and the adapter's return with its identification.
    window.device.Queue("frame 00 parti");
    settle(5);
    window.device.gone = true;
    window.session.Poll();
    window.device.gone = false;
    window.session.PortsChanged();
    ASSERT_EQ(window.session.Port().status, PortStatus::Bound);
    settle(300);
    // A search, a download, a paste, a break.
    window.session.OnFindCards();
    const CardFile file("record.txt", "show 1\r\nend\r\n");
    window.ui.sendPath = file.path;
    window.session.OnSendFile();
    machine.settings.SetInt("Paste", "LineDelay", 20);
    window.session.Paste(u"x1\ny2\n");
    window.session.OnSendBreak();
    settle(300);
    // The card holds the line; a key waits and goes once it resumes.
    window.device.held = true;
    window.session.TypedCharacter('q');
    window.device.held = false;
    settle(20);
    const std::size_t logTo = tape.entries.size();
    window.session.OnSessionLog();  // closed
    window.session.OnCaptureToFile();
    const std::size_t captureTo = tape.entries.size();
    monitor.Finish();

    // The record holds the whole line, the program's own exchanges and events among it.
    const std::vector<std::string> record = Merged(tape, true);
    EXPECT_TRUE(InOrder(record, {
                                    "> [] abc",
                                    "> [status request to card 00] i00",
                                    "< [] Card 00",
                                    "* The serial device /dev/ttyUSB0 (COM3) has gone away.",
                                    "* Bound to /dev/ttyUSB0 (COM3).",
                                    "> [identification of card 00] \x01",
                                    "* Card search begun.",
                                    "> [status probe of card 00] ",
                                    "< [status probe of card 1A] Card 1A",
                                    "* Card search ended: All Cards located.",
                                    "* Downloading " + file.path,
                                    "> [download of " + file.path + "] xn",
                                    "* Paste of 2 lines (6 bytes) begun.",
                                    "> [] x1",
                                    "> [] y2",
                                    "* Pasted 2 lines (6 bytes).",
                                    "* Break sent (33 ms).",
                                    "* " + std::string(TerminalSession::kOutputPaused),
                                    "> [] q",
                                    "* " + std::string(TerminalSession::kOutputResumed),
                                }));

    // The capture is every received byte, exactly.
    const auto rx = LineDirection::Received;
    EXPECT_EQ(Slurp(folder / "capture.bin"), tape.Joined(rx, captureFrom, captureTo));

    // The monitor: the same items in the same order, the window's news left out.
    EXPECT_EQ(Merged(monitor), Merged(tape, false, monitorFrom));

    // The log: each direction's bytes but their line ends, every event, stamps in order, and
    // the line the vanish cut ends there.
    const ReadLog log(Slurp(folder / "COM3.log"));
    EXPECT_TRUE(log.ordered);
    EXPECT_EQ(log.received, WithoutLineEnds(tape.Joined(rx, logFrom, logTo)));
    EXPECT_EQ(log.sent, WithoutLineEnds(tape.Joined(LineDirection::Sent, logFrom, logTo)));
    std::vector<std::string> events = tape.Events(logFrom, logTo);
    events.insert(events.begin(),
                  "Session log opened; bound to /dev/ttyUSB0 (COM3) at 9600 bit/s.");
    events.push_back("Session log closed.");
    EXPECT_EQ(log.events, events);
    // ... in the very order they crossed.
    std::vector<std::string> logged = Merged(tape, true, logFrom, logTo, false);
    logged.insert(logged.begin(), log.items.front());
    logged.push_back("* Session log closed.");
    EXPECT_EQ(log.items, logged);
    const auto gone = std::find(log.lines.begin(), log.lines.end(),
                                "* The serial device /dev/ttyUSB0 (COM3) has gone away.");
    ASSERT_NE(gone, log.lines.begin());
    ASSERT_NE(gone, log.lines.end());
    EXPECT_EQ(*(gone - 1), "< frame 00 parti");

    window.session.Record().Unsubscribe(tape);
    window.session.Destroy();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace wexley
