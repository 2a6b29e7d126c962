// Batches of sonvera-tool: the recordings the arguments name (directories expanded), and a
// runner that works on several files at once but writes each file's lines in the order the
// files were given, with a progress line on a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "tool/tool.h"

namespace tool::internal {

// The recordings named by paths (host paths), in order: a file as it is; a directory gives
// the recordings in it sorted by name, and with recursive those of its sub-directories after
// them. A path that does not exist, or a file that is no recording, gets a line on err and
// sets failed.
std::vector<std::string> expandRecordings(const std::vector<std::string>& paths, bool recursive,
                                          std::ostream& err, bool& failed);

// What one file of a batch has to say.
struct ItemResult {
    std::string out;  // lines for stdout
    std::string err;  // lines for stderr
    bool failed = false;

    // A file that failed, with the lines that say why.
    static ItemResult failure(std::string errLines) { return {{}, std::move(errLines), true}; }
};

struct BatchOptions {
    unsigned threads = 1;   // workers; 1 works on the calling thread
    bool progress = false;  // a progress line on err (only when err is a terminal)
};

// The workers the tool's options ask for (0: one per core), with the progress line where
// the command shows one and the options allow it.
BatchOptions batchOptionsFor(const ToolOptions& options, bool progress);

// Runs work(i) for every i < names.size() on up to options.threads workers and writes each
// result to out and err in the order of names, as soon as all before it are done. work must
// not touch state shared with other files. Returns true when any item failed.
bool runBatch(const std::vector<std::string>& names,
              const std::function<ItemResult(std::size_t)>& work, std::ostream& out,
              std::ostream& err, const BatchOptions& options);

// The workers a batch uses by default: the machine's cores.
unsigned defaultThreads();

}  // namespace tool::internal
