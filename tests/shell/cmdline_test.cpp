// --help and --version of sonvera, and every other command line left to the program.
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tempdrive.h"

namespace {

// AnswerInfoOption answers only a lone --help or --version: it writes the text to out and returns
// 0. Every other argument list returns -1 and writes nothing, including none at all, a
// configuration path, or --help followed by another word. Those are left to the normal start.
TEST(CommandLine, HelpAndVersionAnswerAndEverythingElseStarts) {
    std::ostringstream out;
    EXPECT_EQ(shell::AnswerInfoOption({"--help"}, out), 0);
    // rfind with position 0 can only match at index 0, so comparing its result with 0 checks that
    // the help text begins with the usage line.
    EXPECT_EQ(out.str().rfind("Użycie: sonvera [--last] [ZBIÓR.INI | KATALOG | NAGRANIE]\n", 0),
              0u)
        << out.str();
    // The help text must also name the SONVERA_SCALE environment variable somewhere after the
    // usage line.
    EXPECT_NE(out.str().find("SONVERA_SCALE"), std::string::npos);
    // Emptying the shared stream lets the next check see only what --version writes.
    out.str({});
    EXPECT_EQ(shell::AnswerInfoOption({"--version"}, out), 0);
    EXPECT_EQ(out.str().rfind("sonvera ", 0), 0u) << out.str();
    out.str({});
    // All four lists write into the same stream, so the single emptiness check after the loop
    // proves that none of them wrote anything.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"SONVERA.INI"}, {"/srv/STACJA.INI"}, {"--help", "X"}}) {
        EXPECT_EQ(shell::AnswerInfoOption(args, out), -1);
    }
    EXPECT_TRUE(out.str().empty());
}

// What a start asks for, for every kind of argument.
TEST(CommandLine, StartArgumentsAreAnsweredRefusedOrTakenAsTheyAre) {
    // The directory and the recording must really exist, because existing directories, existing
    // recordings and missing paths are answered differently.
    testsupport::TempDrive drive;
    drive.writeFile("NAGR/B.WAV", "x");
    drive.writeFile("NAGR/notes.txt", "x");
    const std::string dir = drive.hostPath("NAGR").string();
    const std::string wav = drive.hostPath("NAGR/B.WAV").string();
    // An exitCode of -1 means the program goes on to start; 0 means the request was answered; 2
    // means it was refused with a message on stderr.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* outStart;  // what stdout starts with, or nullptr for nothing
        const char* err;       // a part of stderr, or nullptr for nothing
        bool last;
        std::string config, directory, file;
    } cases[] = {
        {"Nothing", {}, -1, nullptr, nullptr, false, "", "", ""},
        {"ShortVersion", {"-V"}, 0, "sonvera ", nullptr, false, "", "", ""},
        {"ShortHelp", {"-h"}, 0, "Użycie: sonvera", nullptr, false, "", "", ""},
        {"UnknownOption", {"--bogus"}, 2, nullptr, "sonvera: nieznana opcja --bogus\nUżycie:",
         false, "", "", ""},
        {"UnknownShortOption", {"-x", "SONVERA.INI"}, 2, nullptr, "nieznana opcja -x", false, "",
         "", ""},
        {"Config", {"/srv/STACJA.INI"}, -1, nullptr, nullptr, false, "/srv/STACJA.INI", "", ""},
        {"MissingConfigStillNamed", {"NOPE.INI"}, -1, nullptr, nullptr, false, "NOPE.INI", "", ""},
        {"Directory", {dir}, -1, nullptr, nullptr, false, "", dir, ""},
        {"Recording", {wav}, -1, nullptr, nullptr, false, "", dir, "B.WAV"},
        {"MissingRecording", {dir + "/NOPE.WAV"}, 2, nullptr, "NOPE.WAV: Nie odnaleziono zbioru",
         false, "", "", ""},
        {"MistypedDirectory", {dir + "X"}, 2, nullptr, "NAGRX: Nie odnaleziono ścieżki (błąd 3)",
         false, "", "", ""},
        {"MistypedDirectoryWithSlash", {dir + "X/"}, 2, nullptr, "Nie odnaleziono ścieżki",
         false, "", "", ""},
        {"LastAlone", {"--last"}, -1, nullptr, nullptr, true, "", "", ""},
        {"LastWithARecording", {"--last", wav}, -1, nullptr, nullptr, true, "", dir, "B.WAV"},
        {"TwoOperands", {dir, wav}, 2, nullptr, "za dużo argumentów", false, "", "", ""},
        {"QtsOwnOption", {"-platform", "offscreen"}, -1, nullptr, nullptr, false, "", "", ""},
    };
    // Each case gets fresh streams, so a stray write from one case cannot satisfy or spoil
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        const shell::StartRequest r = shell::ParseStartArguments(c.args, out, err);
        EXPECT_EQ(r.ExitCode, c.exitCode);
        if (c.outStart == nullptr) {
            EXPECT_EQ(out.str(), "");
        } else {
            EXPECT_EQ(out.str().rfind(c.outStart, 0), 0u) << out.str();
        }
        if (c.err == nullptr) {
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
        }
        // Only a request that goes on to start (-1) carries meaningful fields. For example, the
        // recording path is split into Directory = dir and FileName = "B.WAV".
        if (c.exitCode >= 0) continue;
        EXPECT_EQ(r.Last, c.last);
        EXPECT_EQ(r.ConfigFile, c.config);
        EXPECT_EQ(r.Directory, c.directory);
        EXPECT_EQ(r.FileName, c.file);
    }
}

// The last place is kept under $XDG_STATE_HOME, read back whole, and a damaged file is read
// for what it holds.
TEST(CommandLine, TheLastPlaceIsKeptInTheUsersStateDirectory) {
    testsupport::TempDrive drive;
    const std::string state = drive.root().string();
    // The previous value is kept so that it can be restored at the end and later tests see the
    // environment as it was.
    const char* old = std::getenv("XDG_STATE_HOME");
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The state file sits at $XDG_STATE_HOME/sonvera/last.
    EXPECT_EQ(shell::LastPlaceFile(), state + "/sonvera/last");
    shell::LastPlace none;
    // Nothing has been written yet, so reading reports failure.
    EXPECT_FALSE(shell::ReadLastPlace(none));
    // The fields are given in the order Directory, ViewMode, SortMode; a directory with spaces and
    // Polish letters must come back byte for byte.
    shell::WriteLastPlace({"/srv/nagrania/Poranek ąę", 4, 3});
    shell::LastPlace back;
    ASSERT_TRUE(shell::ReadLastPlace(back));
    EXPECT_EQ(back.Directory, "/srv/nagrania/Poranek ąę");
    EXPECT_EQ(back.ViewMode, 4);
    EXPECT_EQ(back.SortMode, 3);
    { std::ofstream(state + "/sonvera/last") << "Widok=9\nKatalog=/tmp\nśmieci\nPorzadek=2"; }
    shell::LastPlace damaged;
    ASSERT_TRUE(shell::ReadLastPlace(damaged));
    EXPECT_EQ(damaged.Directory, "/tmp");
    EXPECT_EQ(damaged.ViewMode, 0);  // 9 is no view mode
    EXPECT_EQ(damaged.SortMode, 2);
    // The variable is restored, or removed again if it was unset, so the setting does not leak
    // into other tests.
    if (old != nullptr) {
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
}

}  // namespace
