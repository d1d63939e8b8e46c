// The simulated bus behind a real ser2net: the cards on a pty, the server in front of it on
// 127.0.0.1. The server goes first, as a rack's would.
#pragma once

#include <string>
#include <utility>

#include "CardSim.h"
#include "Ser2netServer.h"

namespace wexley::test {

// Card 00 alone, answering after `replyDelayMs`.
inline sim::SimOptions CardZero(int replyDelayMs = 20) {
    sim::SimOptions options;
    sim::CardSpec card;
    sim::ParseCardSpec("00", card, nullptr);
    options.cards.push_back(card);
    options.replyDelayMs = replyDelayMs;
    return options;
}

struct ServedBus {
    explicit ServedBus(sim::SimOptions options) : cards(std::move(options)) {}
    // False with the reason in `error` when either will not start.
    bool Start(std::string& error) {
        return cards.Start(&error) && server.Start(cards.SlavePath(), error);
    }
    sim::CardSim cards;
    Ser2netServer server;
};

}  // namespace wexley::test
