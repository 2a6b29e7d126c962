// How the catalog writes a directory: a root as "C:" (no backslash), and the same with the
// backslash a change of directory needs.
#pragma once

#include <string>

namespace catalog {

// A root "C:\" as the catalog keeps it: "C:".
inline std::string catalogDirectory(std::string dir) {
    if (dir.size() == 3) dir.pop_back();
    return dir;
}

// "C:" as a path to change to: "C:\"; any other directory as it is.
inline std::string withRootBackslash(const std::string& dir) {
    return dir.size() == 2 ? dir + "\\" : dir;
}

}  // namespace catalog
