// The options every Linux program answers without starting: --help and --version.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace shell {

// When the only argument is --help (-h) or --version, prints the answer and returns the exit
// status (0); otherwise returns -1 and the program starts as usual (the first argument, when
// it has at least 5 characters, names the configuration file).
int AnswerInfoOption(const std::vector<std::string>& args, std::ostream& out);

}  // namespace shell
