// Control identifiers of the card command dialog (template 134).
#pragma once

namespace wexley::ids {

inline constexpr int kDumbTesselControlTemplate = 134;

inline constexpr int kCommandAddress = 1000;
inline constexpr int kCommandShowNumber = 1001;
inline constexpr int kCommandModifier = 1002;

// The button numbers have gaps: 1011, 1013, 1015, 1017, 1019, 1027 and 1028 are not used here, so
// a loop from 1010 to 1030 would also meet numbers without a button.
inline constexpr int kEchoOnButton = 1010;
inline constexpr int kCardPlayButton = 1012;
inline constexpr int kCardLoopButton = 1014;
inline constexpr int kCardStopButton = 1016;
inline constexpr int kCardSelectShowButton = 1018;
inline constexpr int kPauseButton = 1020;
inline constexpr int kResumeButton = 1021;
inline constexpr int kEchoOffButton = 1022;
// No fixed offset leads from a card button to its all-cards twin: Play goes from 1012 to 1023,
// Loop from 1014 to 1024.
inline constexpr int kAllPlayButton = 1023;
inline constexpr int kAllLoopButton = 1024;
inline constexpr int kAllStopButton = 1025;
inline constexpr int kAllSelectShowButton = 1026;
inline constexpr int kCardStopAtEndButton = 1029;
inline constexpr int kAllStopAtEndButton = 1030;

}  // namespace wexley::ids
