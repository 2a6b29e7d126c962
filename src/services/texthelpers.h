// Small text, number and time helpers: the log line, ASCII upper-casing, digit grouping,
// the Mazovia <-> Windows-1250 letters, durations and cue times (MM:SS.mmm).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace services {

// Working directory at start-up; a drive root is kept as "C:" (no backslash).
extern std::string StartDir;
// Sets StartDir from the platform's current directory.
void InitStartDir();

// File the log goes to (Windows path); empty selects standard output. Empty by default.
extern std::string LogFileName;
// Appends "<long time>->  <text>" and a line end to the log; errors are ignored. The text
// is Windows-1250 and is written as UTF-8.
void WriteLogLine(const std::string& text);

// a..z -> A..Z in place; every other byte stays.
void UpperCaseAscii(std::string& text);
// Copy upper-cased with UpperCaseAscii.
std::string UpperCasedAscii(std::string text);
// "." between groups of three digits from the right: 1234567 -> 1.234.567.
void GroupThousands(std::string& text);

// The 18 Polish letters between the DOS Mazovia code page and Windows-1250; other bytes stay.
std::string MazoviaToWin1250(std::string_view text);
std::string Win1250ToMazovia(std::string_view text);

// Text typed in (Windows-1250) for a description, in the Mazovia code page. Beyond the Polish
// letters the two tables collide (Windows-1250 ’ is Mazovia ł), so typed text is never
// silently turned into another letter: of the characters the description cannot store,
// typographic quotes (and dashes) become their ASCII forms and the rest is refused, as is any
// control character. Everything else is stored as typed.
struct TypedText {
    bool Ok = false;
    std::string Mazovia;  // the converted text when Ok
    char Refused = 0;     // the first refused character (Windows-1250) when not Ok
};
TypedText TypedDescriptionText(std::string_view win1250);

// Milliseconds -> minutes, seconds and milliseconds texts for the duration displays:
// 185120 -> " 3", "05", "120"; 6000000 -> "100", " 0", " 0".
void SplitDuration(int32_t ms, std::string& minutes, std::string& seconds, std::string& millis);

// Cue times of an hour and more. The old workstation's text form holds two digits of minutes
// and reads minutes of 60 and more as 59:59 (fraction kept); it wrote times with the hours
// dropped. This program writes, in the same fields, the text FormatStoredCueTime gives: the
// old form below an hour, the minutes whole up to 99:59.999 (61:00.000), "99:59.999" beyond;
// so the old workstation reads every long time as at least 59:59.000, never as a small
// wrapped value. Where the text cannot hold a time whole (an hour and more), the exact
// milliseconds are stored beside it, under keys the old workstation ignores (see sidecar.h).
constexpr int64_t kHourMs = 3600000;
constexpr int64_t kStoredMinutesLimitMs = 100 * 60000;

// Cue time text -> milliseconds; -1 for an empty or invalid text. Clock texts are read whole:
// MM:SS[.f] with minutes of any number (75:10.000 is 75 minutes), H:MM:SS[.f]; "5" after the
// point is 500 ms. Other texts (-MM:SS.mmm, :SS.m, hand-made ones) by the old shape rules.
int32_t ParseCueTime(std::string_view text);
// A time as the operator gives it to a command or a search, one grammar everywhere: a bare
// number is milliseconds ("3630000", "-1"), seconds carry an "s" ("15s", "1.5s", "1,5s"), a
// clock time is [H:]MM:SS[.f] with minutes over 59 allowed where no hour is given ("75:00",
// "1:15:00.5"). Nothing for any other text or a time beyond 32 bits of milliseconds.
std::optional<int32_t> ParseTimeArgument(std::string_view text);
// Milliseconds -> the time as every screen, report and log shows it: MM:SS.mmm with the
// minutes whole, so an hour and more keeps its hours (61:00.000, 125:00.000); a leading "-"
// for negative values; "" for -1.
std::string FormatCueTime(int32_t ms);
// Milliseconds -> whole seconds, rounded, for lists and reports: MM:SS with the minutes whole
// (61:00, 125:00); 00:00 for a negative time.
std::string FormatRoundedTime(int32_t ms);
// Milliseconds -> the cue text stored in the sidecar and the description chunk (at most 9
// characters; see above); "" for -1.
std::string FormatStoredCueTime(int32_t ms);

}  // namespace services
