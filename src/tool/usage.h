// What each sonvera-tool command takes: its usage line, its options and what they do, and
// the exit codes every command shares. One table serves --help, `help COMMAND`, the check of
// options before a command runs, and the check of the files it is given.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tool::internal {

struct OptionInfo {
    const char* Name;  // "--json"
    const char* Value;  // the value it takes ("DB"), or nullptr
    const char* Help;
};

enum class Operands {
    Files,        // recordings (host paths); each must exist
    FilesOrDirs,  // recordings or directories; each must exist
    Dirs,         // directories; each must exist
    FileAndFields,  // one recording, then Field=Value assignments
    Terms,          // search terms: no files; "-Pole" is a term, options start with "--"
};

struct CommandInfo {
    const char* Name;   // "show", "envelope make"
    const char* Usage;  // after "sonvera-tool "
    const char* Help;   // what it does, a line or two
    std::vector<OptionInfo> Options;
    Operands Takes;
};

// The command args name (args[0], and "make" after "envelope"), or nullptr.
const CommandInfo* FindCommand(const std::vector<std::string>& args);
// Every command, in the order the help lists them.
const std::vector<CommandInfo>& Commands();

// The help of one command: usage, what it does, options, exit codes (stdout of --help).
std::string CommandHelp(const CommandInfo& command);
// The table of exit codes, as every help and the man page give it.
std::string ExitCodeText();

// Refuses an option the command does not know ("nieznana opcja --jsno" and the usage line on
// err): kExitUsage; else 0.
int CheckOptions(const CommandInfo& command, const std::vector<std::string>& args,
                 std::ostream& err);

// The positions in args of the operands that do not exist; each is reported on err in the
// command's words ("NOPE.WAV: Nie odnaleziono zbioru (błąd 2)").
std::vector<std::size_t> MissingOperands(const CommandInfo& command,
                                         const std::vector<std::string>& args,
                                         std::ostream& err);
// Where args' operands begin (after the command's words).
std::size_t FirstOperand(const CommandInfo& command);

}  // namespace tool::internal
