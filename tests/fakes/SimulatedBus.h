// The simulated cards (CardBus) behind a FakeSerialDevice, on the virtual clock: every byte
// written reaches the cards if the line runs at their rate, their answers arrive on the
// device after their reply delay, a rate change takes effect once its answer is sent, and a
// break sends them back to 9600.
//
// A device made `gone` is a vanished line: nothing crosses it, the closing link's break
// included. Keeping the bus while the device comes back is a USB adapter pulled and put back
// (the cards keep their rate); a new bus is a rack switched off and on (9600 again).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CardBus.h"
#include "FakeSerialDevice.h"
#include "VirtualClock.h"

namespace wexley::test {

class SimulatedBus {
public:
    static constexpr int kStartRate = 9600;

    // Cards as cardsim's --card takes them: "12", "00:minor=17", "12:rate=stay", ...
    SimulatedBus(FakeSerialDevice& device, VirtualClock& clock,
                 const std::vector<std::string>& cards)
        : m_device(device),
          m_clock(clock),
          m_lastTicks(clock.now),
          m_bus(Specs(cards), [this](const std::string& bytes, int delayMs, int rateAfter) {
              Answer(bytes, delayMs, rateAfter);
          }) {
        device.peer = [this](const std::string& bytes) { Heard(bytes); };
        device.onBreak = [this] { Break(); };
    }
    // The device may outlive the bus (a link closing after it sends a break): it is
    // unhooked, so the cards hear nothing more.
    ~SimulatedBus() {
        m_device.peer = nullptr;
        m_device.onBreak = nullptr;
    }
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    sim::CardBus& Bus() { return m_bus; }
    // The rate the cards listen at now.
    int Rate() {
        Tick();
        return m_rate;
    }
    // A card on the bus; the test fails at once if there is none at `address`.
    const sim::CardState& Card(int address) const {
        const sim::CardState* state = m_bus.State(address);
        if (state == nullptr) {
            throw std::out_of_range("no simulated card at that address");
        }
        return *state;
    }
    // Time has passed on the virtual clock: the cards finish what waits for silence.
    void Tick() {
        const std::int64_t now = Now();
        while (!m_switches.empty() && m_switches.front().first <= now) {
            m_rate = m_switches.front().second;
            m_switches.erase(m_switches.begin());
        }
        m_bus.Tick(now);
    }

private:
    static std::vector<sim::CardSpec> Specs(const std::vector<std::string>& texts) {
        std::vector<sim::CardSpec> specs;
        for (const std::string& text : texts) {
            std::string error;
            specs.emplace_back();
            if (!sim::ParseCardSpec(text, specs.back(), &error)) {
                throw std::invalid_argument(error);
            }
        }
        return specs;
    }
    // The bus's own time: milliseconds that keep counting across the tick counter's wrap.
    std::int64_t Now() {
        m_time += TickDiff(m_clock.now, m_lastTicks);
        m_lastTicks = m_clock.now;
        return m_time;
    }
    void Heard(const std::string& bytes) {
        Tick();
        // A UART at another rate turns every byte into noise the cards ignore.
        if (!RateWithinTolerance(m_rate, m_device.settings.baudRate)) {
            return;
        }
        const std::int64_t now = Now();
        for (const char c : bytes) {
            m_bus.Receive(static_cast<std::uint8_t>(c), now);
        }
    }
    void Answer(const std::string& bytes, int delayMs, int rateAfter) {
        m_device.Queue(bytes, delayMs);
        if (rateAfter != 0) {
            m_switches.emplace_back(Now() + delayMs, rateAfter);
        }
    }
    void Break() {
        if (m_device.gone) {
            return;  // sent into a vanished line: no card hears it
        }
        m_switches.clear();  // a switch the break overtook does not happen
        m_rate = kStartRate;
        m_bus.Break(kStartRate);
    }

    FakeSerialDevice& m_device;
    VirtualClock& m_clock;
    std::uint32_t m_lastTicks;
    std::int64_t m_time = 0;
    int m_rate = kStartRate;
    std::vector<std::pair<std::int64_t, int>> m_switches;  // when, and the rate from then on
    sim::CardBus m_bus;
};

}  // namespace wexley::test
