// The command line of sonvera: --help and --version (answered without a display), and what
// the program starts with: the configuration file, or a directory or recording to open.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace shell {

// When the only argument is --help (-h) or --version (-V), prints the answer and returns the
// exit status (0); otherwise returns -1 and the program starts as usual (the first argument,
// when it has at least 5 characters, names the configuration file).
int AnswerInfoOption(const std::vector<std::string>& args, std::ostream& out);

// What a start of the program asks for.
struct StartRequest {
    int ExitCode = -1;        // >= 0: answer and end without starting (help, version, wrong use)
    bool Last = false;        // --last: with no file given, the directory of the last run
    std::string ConfigFile;   // the configuration file named (as given), or empty
    std::string Directory;    // host directory to start in (a directory given, or a file's)
    std::string FileName;     // host name of the recording the cursor starts on, or empty
};

// Reads the arguments (after the program's name). An option it does not know is refused with
// its name and the usage line on err (exit 2). A directory, or a file with a recording's
// extension (.WAV, .MP2, .MP3), is where the catalog opens, the cursor on the file; any
// other argument of at least 5 characters is the configuration file, as it always was.
StartRequest ParseStartArguments(const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err);

// The directory, view mode and sort of the last run, kept for --last in
// $XDG_STATE_HOME/sonvera/last (~/.local/state/...), never in SONVERA.INI, which the old
// workstation may share. Host directory; modes as the catalog numbers them.
struct LastPlace {
    std::string Directory;
    int ViewMode = 0;
    int SortMode = 0;
};
std::string LastPlaceFile();
bool ReadLastPlace(LastPlace& place);
void WriteLastPlace(const LastPlace& place);

}  // namespace shell
