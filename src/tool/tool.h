// sonvera-tool: the command-line companion for the station's batch work. It parses its
// arguments and calls the same description code the program uses.
//
//   sonvera-tool show FILE [--json]        the loaded description and technical data
//   sonvera-tool set FILE Field=Value...   change fields and cue times, save as the dialog does
//   sonvera-tool check FILE...             the verdict the description dialog would give
//   sonvera-tool chunks FILE               the RIFF chunks of a WAVE file, for diagnosis
//   sonvera-tool envelope FILE [--values]  the ".OBW" envelope beside a recording
//   sonvera-tool envelope make FILE|DIR... [--force] [--recursive]
//                                          make missing or stale envelopes from the audio
//   sonvera-tool scan DIR... [--json] [--recursive]   a health report of a library
//   sonvera-tool trim FILE... [--threshold DB] [--apply]   new start/end from the silences
//   sonvera-tool import FILE... [--overwrite]  description fields from other programs' tags
//   sonvera-tool analyse FILE|DIR... [--recursive] [--force] [--json]
//                                          loudness, true peak and silences, kept in the index
//
// FILE is a host path (UTF-8). It is made absolute and turned into the Windows path the
// program would see through the platform's drive map (C: is "/" unless configured), so
// C:\... paths, the shared file access mode and every check apply exactly as in the program.
// Output is UTF-8. Exit status of every command: 0 all done and nothing to report, 1 a file
// could not be read or written, 2 wrong use, 3 done with findings (scan, check).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFindings = 3;  // done, with findings to report (scan, check)

struct ToolOptions {
    bool progress = false;  // batches show a progress line on err (a terminal)
    unsigned threads = 0;   // workers of a batch; 0 means one per core
    // Set by RunTool: the command was named several files, even if some of them were not
    // there (a JSON answer about several files is an array whatever became of each).
    bool severalNamed = false;
};

// Runs one command; args excludes the program name.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const ToolOptions& options = {});

// The Windows path of a host path (made absolute first), or empty when it has none.
std::string WindowsPathOfHost(const std::string& hostPath);

}  // namespace tool
