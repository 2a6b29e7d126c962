// What each sonvera-tool command takes: its usage line, its options and what they do, and
// the exit codes every command shares. One table serves --help, `help COMMAND`, the check of
// options before a command runs, and the check of the files it is given.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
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

// A wrong call: "sonvera-tool: <problem> (sonvera-tool --help)" on err; returns kExitUsage.
int wrongUse(std::ostream& err, const std::string& problem);

// A command's arguments sorted by its table: the options given (an option that takes a value
// with it) and the operands, each in the order given.
struct BatchArgs {
    std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a flag)
    std::vector<std::string> operands;

    bool has(std::string_view option) const;
    // The value given last to an option that takes one, or nullptr.
    const std::string* value(std::string_view option) const;
};

// What a command says when its arguments are wrong. Each text follows "sonvera-tool: <command>: "
// (and the hint " (sonvera-tool --help)" where helpHint is set).
struct BatchSyntax {
    const char* noOperands = nullptr;  // a call without any operand ("brak zbioru"); nullptr: allowed
    const char* noValue = "bez wartości";  // after the option's name: its value is missing
    bool helpHint = true;
    // Checks an option's value as it is read: the problem, or empty when it is fine.
    std::function<std::string(const OptionInfo& option, const std::string& value)> valueProblem =
        {};
};

// Parses args (args[0] is the command, as RunTool got them) against the command's table, in
// the order given: an option the command does not know is refused as CheckOptions refuses it;
// a missing or refused value, or no operand where syntax requires one, gets its line on err.
// Nothing then: the command exits with kExitUsage.
std::optional<BatchArgs> parseBatchArgs(const std::vector<std::string>& args, std::ostream& err,
                                        const BatchSyntax& syntax = {});

}  // namespace tool::internal
