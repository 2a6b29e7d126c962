// Shared fixture of the sonvera-tool tests: a temporary drive, running commands, host files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tempdrive.h"
#include "tool/tool.h"

namespace tooltest {

class ToolTest : public testsupport::TempDriveTest {
protected:
    struct Result {
        int rc;
        std::string out;
        std::string err;
    };
    Result run(const std::vector<std::string>& args, const tool::ToolOptions& options = {}) {
        std::ostringstream out, err;
        const int rc = tool::RunTool(args, out, err, options);
        return {rc, out.str(), err.str()};
    }
    std::string host(const std::string& name) { return drive.hostPath(name).string(); }
    std::string put(const std::string& name, const std::string& bytes) {
        return drive.writeFile(name, bytes).string();
    }
    // Makes a file in the drive with "sox -n FORMAT FILE EFFECTS"; false when sox is not
    // installed (the caller skips), a failure when sox refuses.
    bool sox(const std::string& name, const std::string& format, const std::string& effects) {
        if (std::system("sox --version >/dev/null 2>&1") != 0) return false;
        const std::string command =
            "sox -n " + format + " '" + host(name) + "' " + effects + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    }
};

}  // namespace tooltest
