#include "ConfigRecognizer.h"

#include <cctype>

#include "CardMessages.h"

namespace wexley {

namespace {

constexpr int kIdle = 0;
constexpr int kAfterM = 1;
constexpr int kGuardDone = 1 + static_cast<int>(kConfigGuard.size());  // 5
constexpr int kOneDigit = kGuardDone + 1;                              // 6
constexpr int kAfterX = 7;

bool IsHex(std::uint8_t ch) {
    return std::isxdigit(ch) != 0;
}
bool IsEndLetter(std::uint8_t ch) {
    return ch == 'n' || ch == 'N' || ch == 'y' || ch == 'Y';
}

}  // namespace

ConfigRecognizer::Event ConfigRecognizer::Typed(std::uint8_t ch) {
    if (ch == 'M' || ch == 'm') {
        m_nConfigSeq = kAfterM;
        return Event::None;
    }
    if (ch == 'X' || ch == 'x') {
        m_nConfigSeq = kAfterX;
        return Event::None;
    }
    const int state = m_nConfigSeq;
    if (state >= kAfterM && state < kGuardDone) {
        const bool next =
            kConfigGuard[static_cast<std::size_t>(state - kAfterM)] == static_cast<char>(ch);
        m_nConfigSeq = next ? state + 1 : kIdle;
        return Event::None;
    }
    m_nConfigSeq = kIdle;
    if (state == kGuardDone) {
        m_nConfigSeq = IsHex(ch) ? kOneDigit : kIdle;
    } else if (state == kOneDigit && IsHex(ch)) {
        return Event::EnterConfig;
    } else if (state == kAfterX && IsEndLetter(ch)) {
        return Event::LeaveConfig;
    }
    return Event::None;
}

ConfigRecognizer::Event ConfigRecognizer::Clicked(std::uint8_t ch) {
    if (m_nConfigSeq == kIdle && (ch == 'x' || ch == 'X')) {
        m_nConfigSeq = kAfterX;
        return Event::None;
    }
    if (m_nConfigSeq == kAfterX) {
        m_nConfigSeq = kIdle;
        return IsEndLetter(ch) ? Event::LeaveConfig : Event::None;
    }
    return Event::None;
}

}  // namespace wexley
