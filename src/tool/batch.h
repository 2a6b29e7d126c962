// Batches of sonvera-tool: the recordings the arguments name (directories expanded), and a
// runner that works on several files at once but writes each file's lines in the order the
// files were given, with a progress line on a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tool::internal {

// The recordings named by paths (host paths), in order: a file as it is; a directory gives
// the recordings in it sorted by name, and with recursive those of its sub-directories after
// them. A path that does not exist, or a file that is no recording, gets a line on err and
// sets failed.
std::vector<std::string> expandRecordings(const std::vector<std::string>& paths, bool recursive,
                                          std::ostream& err, bool& failed);

// One entry of a host directory, with its type as std::filesystem tells it: a link is
// followed for a file, never for a directory (a link to a directory is neither).
struct HostEntry {
    std::string name;  // as the directory holds it
    std::string path;  // the directory's path and the name
    bool isDir = false;
    bool isFile = false;  // a regular file
};

// The entries of a host directory sorted by name, read once through the platform's listing
// (which also gives the name resolver the directory's names, so the batch's look-ups of
// sidecars and envelopes read it no more). 0, or the errno of what failed.
[[nodiscard]] int listHostDirectory(const std::string& dir, std::vector<HostEntry>& out);

// What one file of a batch has to say.
struct ItemResult {
    std::string out;  // lines for stdout
    std::string err;  // lines for stderr
    bool failed = false;
};

struct BatchOptions {
    unsigned threads = 1;   // workers; 1 works on the calling thread
    bool progress = false;  // a progress line on err (only when err is a terminal)
};

// Runs work(i) for every i < names.size() on up to options.threads workers and writes each
// result to out and err in the order of names, as soon as all before it are done. work must
// not touch state shared with other files. Returns true when any item failed.
bool runBatch(const std::vector<std::string>& names,
              const std::function<ItemResult(std::size_t)>& work, std::ostream& out,
              std::ostream& err, const BatchOptions& options);

// The workers a batch uses by default: the machine's cores.
unsigned defaultThreads();

}  // namespace tool::internal
