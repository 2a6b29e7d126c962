// Small text, number and time helpers: the log line, ASCII upper-casing, digit grouping,
// the Mazovia <-> Windows-1250 letters, durations and cue times (MM:SS.mmm).
#pragma once

#include <cstdint>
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

// Cue time text (MM:SS.mmm, -MM:SS.mmm, M:SS.m, :SS.m) -> milliseconds; -1 for an empty or
// invalid text.
int32_t ParseCueTime(std::string_view text);
// Milliseconds -> MM:SS.mmm (leading "-" for negative values, hours dropped); "" for -1.
std::string FormatCueTime(int32_t ms);

}  // namespace services
