// The program's numeric identifiers: menus, commands, templates, controls and strings.
#pragma once

namespace wexley::ids {

// Menus, accelerator tables, icons.
inline constexpr int kMainMenu = 128;
inline constexpr int kTerminalMenu = 129;

// Templates.
inline constexpr int kTerminalForm = 102;
inline constexpr int kAboutBox = 2075;
inline constexpr int kPortDialog = 6316;
inline constexpr int kProgressDialog = 10036;

// Strings.
inline constexpr int kAppTitle = 57344;
inline constexpr int kReadyText = 57345;
inline constexpr int kCapIndicator = 59137;
inline constexpr int kNumIndicator = 59138;
inline constexpr int kScrlIndicator = 59139;

// Framework commands.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintDirect = 57608;
inline constexpr int kFilePrintPreview = 57609;
// The next higher value in this header is kEditPaste at 57637, so 57617 to 57636 are unassigned
// here.
inline constexpr int kFileMru = 57616;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kViewStatusBar = 59393;
inline constexpr int kEditPaste = 57637;

// Terminal window commands.
inline constexpr int kSendFile = 1004;
// 1004 and 1005 are commands, yet they lie between the form controls kControlButton (1003) and
// kScreen (1006); a control added there would share its number with a command.
inline constexpr int kCaptureToFile = 1005;
inline constexpr int kResetComPort = 7089;
inline constexpr int kTruncate80 = 32771;
inline constexpr int kWrap80 = 32772;
inline constexpr int kMouseSelection = 32777;
inline constexpr int kFindCards = 32778;
inline constexpr int kSpaceKey = 32785;
inline constexpr int kSerialPortInterface = 32788;
// From here to kBaud1000k (32816) there are nine values, seven of them without names here. 32817
// is already kReconnect, so the span cannot grow upward without a clash.
inline constexpr int kBaud4800 = 32808;
inline constexpr int kBaud1000k = 32816;
inline constexpr int kReconnect = 32817;
inline constexpr int kPastePacing = 32818;
inline constexpr int kSendBreak = 32819;
inline constexpr int kSessionLog = 32820;
inline constexpr int kLineMonitor = 32821;

// The Window menu.
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kWindowNext = 57652;
inline constexpr int kWindowPrevious = 57653;

// Terminal form controls.
inline constexpr int kCardAddress = 1000;
inline constexpr int kConfigureButton = 1001;
inline constexpr int kStatusButton = 1002;
inline constexpr int kControlButton = 1003;
inline constexpr int kScreen = 1006;
inline constexpr int kClearScreenButton = 1007;
inline constexpr int kDelayList = 1009;

// About box controls.
inline constexpr int kAboutProduct = 4029;
inline constexpr int kAboutLegal = 4030;
inline constexpr int kAboutVersion = 8083;

// The card command dialog (template 134).
inline constexpr int kCardCommandTemplate = 134;

// The terminal form's controls use 1000 to 1002 too, so these numbers identify a control only
// together with the form or dialog it belongs to.
inline constexpr int kCommandAddress = 1000;
inline constexpr int kCommandShowNumber = 1001;
inline constexpr int kCommandModifier = 1002;

// The fourteen buttons lie between 1010 and 1030 with gaps: 1011, 1013, 1015, 1017, 1019, 1027 and
// 1028 belong to none.
inline constexpr int kEchoOnButton = 1010;
inline constexpr int kCardPlayButton = 1012;
inline constexpr int kCardLoopButton = 1014;
inline constexpr int kCardStopButton = 1016;
inline constexpr int kCardSelectShowButton = 1018;
inline constexpr int kPauseButton = 1020;
inline constexpr int kResumeButton = 1021;
inline constexpr int kEchoOffButton = 1022;
// No fixed offset leads from a card button to its counterpart for all: Play goes from 1012 to 1023
// (11), Loop from 1014 to 1024 (10), Stop at end from 1029 to 1030 (1).
inline constexpr int kAllPlayButton = 1023;
inline constexpr int kAllLoopButton = 1024;
inline constexpr int kAllStopButton = 1025;
inline constexpr int kAllSelectShowButton = 1026;
inline constexpr int kCardStopAtEndButton = 1029;
inline constexpr int kAllStopAtEndButton = 1030;

// Window messages of our own.
inline constexpr int kPollTimer = 102;

}  // namespace wexley::ids
