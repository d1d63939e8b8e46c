/*
 * Carries the session log's and the paste pacing's choices between their structs and the stored
 * keys. Enumerations are stored as names through two tables, which NameOf searches by value and
 * ValueOf by name, so both directions agree. Sizes and delays are clamped on reading and again on
 * writing.
 */
#include "StoredSettings.h"

#include <algorithm>
#include <utility>

namespace wexley {

namespace {

constexpr const char* kLogSection = "SessionLog";
constexpr const char* kPasteSection = "Paste";

constexpr std::pair<SessionLogSettings::Rotation, const char*> kRotations[] = {
    {SessionLogSettings::Rotation::None, "none"},
    {SessionLogSettings::Rotation::Daily, "daily"},
    {SessionLogSettings::Rotation::Size, "size"}};

constexpr std::pair<LineEnd, const char*> kLineEndNames[] = {
    {LineEnd::Cr, "CR"}, {LineEnd::CrLf, "CRLF"}, {LineEnd::Lf, "LF"}};

constexpr int kMaxLogMegabytes = 4096;

// The name stored for `value`, or the value a stored name stands for (`fallback` when none).
template <typename Value, std::size_t N>
const char* NameOf(const std::pair<Value, const char*> (&names)[N], Value value) {
    for (const auto& [v, name] : names) {
        if (v == value) {
            return name;
        }
    }
    // A value with no entry is stored under the table's first name, so the order of entries
    // matters: "none" for a rotation, "CR" for a line end.
    return names[0].second;
}

template <typename Value, std::size_t N>
Value ValueOf(const std::pair<Value, const char*> (&names)[N], const std::string& name,
              Value fallback) {
    for (const auto& [v, n] : names) {
        // The match is exact, case included: "daily" is found, "Daily" gives the fallback.
        if (name == n) {
            return v;
        }
    }
    return fallback;
}

}  // namespace

SessionLogSettings ReadSessionLogSettings(Settings& settings) {
    SessionLogSettings log;
    log.folder = settings.GetString(kLogSection, "Folder", "");
    log.nameTemplate =
        settings.GetString(kLogSection, "Template", SessionLogSettings::kDefaultTemplate);
    log.append = settings.GetInt(kLogSection, "Append", 1) != 0;
    // A missing key reads as "daily"; an unknown name leaves the rotation the struct was
    // constructed with.
    log.rotation =
        ValueOf(kRotations, settings.GetString(kLogSection, "Rotation", "daily"), log.rotation);
    const int megabytes =
        std::clamp(settings.GetInt(kLogSection, "MaxMB", 10), 1, kMaxLogMegabytes);
    // Widened before multiplying: 4096 MB is 2^32 bytes, too much for a 32-bit int.
    log.maxBytes = static_cast<std::uint64_t>(megabytes) * 1024 * 1024;
    return log;
}

void WriteSessionLogSettings(Settings& settings, const SessionLogSettings& log) {
    settings.SetString(kLogSection, "Folder", log.folder);
    settings.SetString(kLogSection, "Template", log.nameTemplate);
    settings.SetInt(kLogSection, "Append", log.append ? 1 : 0);
    settings.SetString(kLogSection, "Rotation", NameOf(kRotations, log.rotation));
    // Whole megabytes only, rounded down: 1.5 MB is stored as 1, and so is anything smaller. The
    // clamp runs in 64 bits, so the cast to int cannot overflow.
    settings.SetInt(kLogSection, "MaxMB",
                    static_cast<int>(std::clamp<std::uint64_t>(log.maxBytes / (1024 * 1024), 1,
                                                               kMaxLogMegabytes)));
}

PastePacing ReadPastePacing(Settings& settings) {
    PastePacing pacing;
    pacing.charDelayMs = settings.GetInt(kPasteSection, "CharDelay", 0);
    pacing.lineDelayMs = settings.GetInt(kPasteSection, "LineDelay", 0);
    pacing.lineEnd =
        ValueOf(kLineEndNames, settings.GetString(kPasteSection, "LineEnd", "CR"), pacing.lineEnd);
    return pacing.Clamped();
}

void WritePastePacing(Settings& settings, const PastePacing& asked) {
    const PastePacing pacing = asked.Clamped();
    settings.SetInt(kPasteSection, "CharDelay", pacing.charDelayMs);
    settings.SetInt(kPasteSection, "LineDelay", pacing.lineDelayMs);
    settings.SetString(kPasteSection, "LineEnd", NameOf(kLineEndNames, pacing.lineEnd));
}

}  // namespace wexley
