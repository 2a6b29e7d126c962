// What every sonvera-tool command does alike: --help and `help COMMAND` print its usage and
// options on stdout (exit 0), an unknown option is refused with the usage line (exit 2), a
// missing file among good ones is named in Polish and the others are still done (exit 1),
// --json gives one JSON document, and the exit codes follow one table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool/usage.h"
#include "tooltest.h"
#include "wavebuilder.h"

using namespace testwave;

namespace {

struct Command {
    const char* name;             // as the test names it
    std::vector<std::string> words;  // "envelope", "make"
    const char* usage;            // what the usage line starts with
    std::vector<std::string> extra;  // further arguments a run needs (set: a field)
    bool takesSeveral;            // runs on several files at once
};

void PrintTo(const Command& c, std::ostream* os) {
    *os << c.name;
}

const Command kCommands[] = {
    {"Show", {"show"}, "show ZBIÓR", {}, true},
    {"Set", {"set"}, "set ZBIÓR", {"Tyt=Nowy"}, false},
    {"Check", {"check"}, "check ZBIÓR", {}, true},
    {"Chunks", {"chunks"}, "chunks ZBIÓR", {}, true},
    {"Envelope", {"envelope"}, "envelope ZBIÓR", {}, false},
    {"EnvelopeMake", {"envelope", "make"}, "envelope make", {}, true},
    {"Scan", {"scan"}, "scan KATALOG", {}, true},
    {"Trim", {"trim"}, "trim ZBIÓR", {}, true},
    {"Import", {"import"}, "import ZBIÓR", {}, true},
    {"Analyse", {"analyse"}, "analyse ZBIÓR", {}, true},
    {"MendHours", {"mend-hours"}, "mend-hours ZBIÓR", {}, true},
    {"Rm", {"rm"}, "rm ZBIÓR", {}, true},
};

class Conventions : public tooltest::ToolTest, public ::testing::WithParamInterface<Command> {
protected:
    std::vector<std::string> call(const std::vector<std::string>& rest) const {
        std::vector<std::string> args = GetParam().words;
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }
};

TEST_P(Conventions, HelpListsTheUsageAndOptionsOnStdout) {
    const Command& c = GetParam();
    for (const std::vector<std::string>& args :
         {call({"--help"}), call({"-h"}), [&] {
              std::vector<std::string> a{"help"};
              a.insert(a.end(), c.words.begin(), c.words.end());
              return a;
          }()}) {
        const Result r = run(args);
        EXPECT_EQ(r.rc, 0) << args.back();
        EXPECT_EQ(r.out.rfind(std::string("Użycie: sonvera-tool ") + c.usage, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("3  zrobione, są uwagi"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_P(Conventions, AnUnknownOptionIsRefusedWithTheUsageLine) {
    const Command& c = GetParam();
    const std::string file = put("a.wav", CanonicalWave(Audio(4000)));
    std::vector<std::string> rest{file};
    rest.insert(rest.end(), c.extra.begin(), c.extra.end());
    rest.push_back("--jsno");
    const Result r = run(call(rest));
    EXPECT_EQ(r.rc, tool::kExitUsage);
    EXPECT_NE(r.err.find("nieznana opcja --jsno\nUżycie: sonvera-tool "), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_P(Conventions, AMissingFileIsNamedAndTheOthersAreStillDone) {
    const Command& c = GetParam();
    const std::string good = put("a.wav", CanonicalWave(Audio(4000)));
    const std::string missing = host("NOPE.WAV");
    std::vector<std::string> rest{missing};
    if (c.takesSeveral) rest.push_back(good);
    rest.insert(rest.end(), c.extra.begin(), c.extra.end());
    const Result r = run(call(rest));
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_NE(r.err.find(missing + ": Nie odnaleziono zbioru (błąd 2)"), std::string::npos)
        << r.err;
    if (c.takesSeveral) {
        EXPECT_FALSE(r.out.empty()) << "the good file was not done";
    }
}

TEST_P(Conventions, ACallWithoutAnyOperandIsWrongUse) {
    const Command& c = GetParam();
    std::string name;
    for (const std::string& w : c.words) name += (name.empty() ? "" : " ") + w;
    const Result r = run(call({}));
    EXPECT_EQ(r.rc, tool::kExitUsage);
    EXPECT_EQ(r.err.rfind("sonvera-tool: " + name + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Commands, Conventions, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             return std::string(info.param.name);
                         });

// The exit codes: 0 nothing to report, 3 done with findings (scan, check), 1 a file error.
using ExitCodes = tooltest::ToolTest;
using Json = tooltest::ToolTest;

// Whether the file holds one JSON document, as Python's json module reads it.
bool parsesAsJson(const std::string& file, const std::string& text) {
    std::ofstream(file) << text;
    const std::string cmd =
        "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" + file + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// --json is one document: for one file and for several, of every command that has it.
TEST_F(Json, IsOneDocumentForOneFileAndForSeveral) {
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string a = put("a.wav", CanonicalWave(Audio(4000)));
    const std::string b = put("b.wav", CanonicalWave(Audio(8000)));
    const std::string scratch = drive.root().string() + ".json";
    // analyse keeps its results in an index of its own here, not in the user's cache.
    const std::string index = drive.root().string() + ".index.sqlite";
    setenv("SONVERA_INDEX", index.c_str(), 1);
    for (const std::string command : {"show", "scan", "analyse"}) {
        SCOPED_TRACE(command);
        const Result one = run({command, "--json", a});
        EXPECT_TRUE(parsesAsJson(scratch, one.out)) << one.out;
        EXPECT_NE(one.out.find("\"file\":\"" + a + "\""), std::string::npos) << one.out;
        const Result two = run({command, "--json", a, b});
        EXPECT_TRUE(parsesAsJson(scratch, two.out)) << two.out;
        EXPECT_NE(two.out.find("\"file\":\"" + b + "\""), std::string::npos) << two.out;
    }
    std::remove(scratch.c_str());
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((index + suffix).c_str());
    unsetenv("SONVERA_INDEX");
}

TEST_F(ExitCodes, FollowOneTableForEveryCommand) {
    const std::string good = put("g.wav", CanonicalWave(Audio(4000)));
    const std::string eight = put("e.wav", WaveBuilder().fmt(1, 8000, 8).data(Audio(40)).build());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int rc;
    } cases[] = {
        {"check of a describable file", {"check", good}, tool::kExitOk},
        {"check of one that cannot be described", {"check", good, eight}, tool::kExitFindings},
        {"scan with findings", {"scan", drive.root().string()}, tool::kExitFindings},
        {"scan of a missing directory", {"scan", host("nic")}, tool::kExitFileError},
        {"show of a good file", {"show", good}, tool::kExitOk},
        {"a wrong call", {"show"}, tool::kExitUsage},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.args).rc, c.rc) << c.what;
}

// An option that takes a value, given last without one, is wrong use, not an option with an
// empty value; its name is said.
using OptionValues = tooltest::ToolTest;
TEST_F(OptionValues, AnOptionGivenLastWithoutItsValueIsWrongUse) {
    const std::string good = put("g.wav", CanonicalWave(Audio(4000)));
    struct Case {
        std::vector<std::string> args;
        const char* option;
    } cases[] = {
        {{"trim", good, "--threshold"}, "--threshold"},
        {{"find", "Tyt=x", "--in"}, "--in"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.rc, tool::kExitUsage) << c.option;
        EXPECT_NE(r.err.find(std::string(": ") + c.option + " bez "), std::string::npos)
            << c.option << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.option;
    }
}

// The manual page names every command of the table, with each of its options.
TEST(ManualPage, NamesEveryCommandAndOption) {
    std::ifstream in(SONVERA_MAN_PAGE);
    const std::string page((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(page.empty()) << SONVERA_MAN_PAGE;
    for (const tool::internal::CommandInfo& c : tool::internal::Commands()) {
        EXPECT_NE(page.find(std::string(".B sonvera-tool ") + c.Name + "\n"), std::string::npos)
            << c.Name;
        for (const tool::internal::OptionInfo& o : c.Options) {
            std::string escaped;
            for (const char ch : std::string(o.Name)) escaped += ch == '-' ? "\\-" : std::string(1, ch);
            EXPECT_NE(page.find(escaped), std::string::npos) << c.Name << " " << o.Name;
        }
    }
    EXPECT_NE(page.find(".SH EXIT STATUS"), std::string::npos);
}

}  // namespace
