// A misbehaving network port server for black-box runs of the command-line tool: it prints its
// TCP port, serves one client as the mode says, and when the client has gone (or after
// SECONDS) prints how many bytes it received: "wire N data M".
//   hostile_rfc2217 offers|plain|mute|suspend [SECONDS]
//     offers   floods option offers and reads nothing
//     plain    a plain TCP port: says nothing, records everything
//     mute     opens the Telnet negotiation, then never answers
//     suspend  agrees to everything, then suspends the client's output for good
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ScriptedRfc2217Server.h"

using wexley::test::ScriptedRfc2217Server;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    ScriptedRfc2217Server::Plan plan;
    if (mode == "offers") {
        plan.offersFlood = true;
    } else if (mode == "plain") {
        plan.greeting.clear();
        plan.opening.clear();
    } else if (mode == "mute") {
        plan.opening.clear();
    } else if (mode == "suspend") {
        plan.suspendsAfterOpening = true;
    } else {
        std::fputs("usage: hostile_rfc2217 offers|plain|mute|suspend [SECONDS]\n", stderr);
        return 2;
    }
    ScriptedRfc2217Server server(plan);
    const std::string address = server.Address();
    std::printf("%s\n", address.substr(address.rfind(':') + 1).c_str());
    std::fflush(stdout);
    for (int i = 0; i < seconds * 100 && !server.Ended(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("wire %zu data %zu\n", server.Wire().size(), server.Data().size());
    return 0;
}
