// --help and --version of sonvera, and every other command line left to the program.
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CommandLine, HelpAndVersionAnswerAndEverythingElseStarts) {
    std::ostringstream out;
    EXPECT_EQ(shell::AnswerInfoOption({"--help"}, out), 0);
    EXPECT_EQ(out.str().rfind("Użycie: sonvera [ZBIÓR.INI]\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("SONVERA_SCALE"), std::string::npos);
    out.str({});
    EXPECT_EQ(shell::AnswerInfoOption({"--version"}, out), 0);
    EXPECT_EQ(out.str().rfind("sonvera ", 0), 0u) << out.str();
    out.str({});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"SONVERA.INI"}, {"/srv/STACJA.INI"}, {"--help", "X"}}) {
        EXPECT_EQ(shell::AnswerInfoOption(args, out), -1);
    }
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
