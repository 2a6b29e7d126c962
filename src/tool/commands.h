// The batch commands of sonvera-tool, each in a file of its own.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tool/tool.h"

namespace tool::internal {

// args[0] is the command ("envelope", "scan", ...), as RunTool got them.
int envelopeMake(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ToolOptions& options);
// Like the others, it takes the words as RunTool got them and returns an exit code; the flags it
// reads and the batch it runs are not shown here.
int scan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ToolOptions& options);
int trim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ToolOptions& options);
// Returns kExitUsage when the arguments do not parse, kExitFileError when any named path or any
// file of the batch failed, and otherwise kExitOk, also when output is given as --json.
int analyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const ToolOptions& options);
int indexLibrary(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ToolOptions& options);
int find(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ToolOptions& options);
// These three take no ToolOptions, so neither the thread count nor the progress setting reaches
// them.
int setFields(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int mendHours(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int removeToTrash(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// Reads the tags on as many workers as the options allow, then saves on one thread in the order
// the files were named.
int importTags(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const ToolOptions& options);

}  // namespace tool::internal
