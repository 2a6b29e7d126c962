// Clock, command line, platform family and locale formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Monotonic milliseconds, wrapping like a 32-bit tick counter.
uint32_t tickCount();

// Command-line arguments as the program saw them (Windows-1250), set once by main(). Both
// forms take the host's UTF-8 arguments and convert them. With argc/argv, paramStr(0) is the
// Windows path of the running executable when it lies on a drive, else argv[0].
void setCommandLine(int argc, char** argv);
void setCommandLine(const std::vector<std::string>& args);  // args[0] is the program
int paramCount();                 // number of arguments after the program name
std::string paramStr(int index);  // 0 = program, 1.. = arguments, "" out of range

// This build is never of the NT family: the port-I/O loader takes its other path.
bool isNtFamily();

// The locale's formats in the Delphi notation the catalog uses ("dd.mm.yyyy", "hh:nn:ss").
std::string shortDateFormat();
std::string longTimeFormat();
// A strftime format (as nl_langinfo gives it) in that notation; empty when it needs more than
// numbers (names of days or months, week numbers, letters outside conversions).
std::string delphiFormatFromStrftime(const std::string& strftimeFormat);
// Formats a packed DOS date/time with a format in the notation above: d dd m mm yy yyyy
// h hh n nn s ss z zzz ampm am/pm (letters in either case; m right after h means minutes,
// as in Delphi), text in '' or "" and other characters copied.
std::string formatDosTime(const std::string& format, int32_t dosTime);
// Formats the current local time with such a format.
std::string formatNow(const std::string& format);

// Packed DOS date/time (local time) of a Unix time; clamped to 1980..2107.
int32_t packDosTime(int64_t unixTime);

}  // namespace platform
