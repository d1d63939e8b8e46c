// The settings sections that hold one feature's choices, read and written whole: what a value
// out of range or unknown becomes is decided here, once.
#pragma once

#include "PastePlan.h"
#include "SessionLog.h"
#include "Settings.h"

namespace wexley {

// "SessionLog": Folder, Template, Append, Rotation (none, daily, size), MaxMB (1 to 4096).
SessionLogSettings ReadSessionLogSettings(Settings& settings);
void WriteSessionLogSettings(Settings& settings, const SessionLogSettings& log);

// "Paste": CharDelay, LineDelay (clamped as PastePacing::Clamped), LineEnd (CR, CRLF, LF).
PastePacing ReadPastePacing(Settings& settings);
void WritePastePacing(Settings& settings, const PastePacing& pacing);

}  // namespace wexley
