// sonvera-tool entry point.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tool/tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tool::ToolOptions options;
    // The progress line is for a person watching, never for a pipe or a log file.
    options.progress = isatty(STDERR_FILENO) == 1;
    return tool::RunTool(args, std::cout, std::cerr, options);
}
