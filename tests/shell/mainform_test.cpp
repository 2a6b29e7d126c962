// The main form's configuration of the catalog: start directory, hooks, settings.
#include "shell/mainform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/dkatalog.h"
#include "platform/codepage.h"
#include "shell/cmdline.h"
#include "platform/filesystem.h"
#include "platform/system.h"
#include "services/texthelpers.h"
#include "shell/hooks.h"
#include "tempdrive.h"

namespace {

// Each test starts and ends with the command line holding only the program name, because
// FormCreate reads it to choose the configuration file.
class MainForm : public testsupport::TempDriveTest {
protected:
    void SetUp() override {
        TempDriveTest::SetUp();
        platform::setCommandLine(std::vector<std::string>{"sonvera"});
    }
    void TearDown() override {
        platform::setCommandLine(std::vector<std::string>{"sonvera"});
        TempDriveTest::TearDown();
    }
};

// A drive root "T:\" is kept without its trailing backslash, both as the start directory and as
// the catalog's directory.
TEST_F(MainForm, StartedFromADriveRootGivesLetterAndColon) {
    ASSERT_EQ(platform::changeDirectory("T:\\"), 0);
    shell::TForm1 form;
    form.FormCreate();
    EXPECT_EQ(services::StartDir, "T:");
    EXPECT_EQ(form.KatStan().Directory, "T:");
}

// The current directory becomes both the start directory and the catalog's directory; the title,
// extensions, sort mode 1 and view mode 3 are fixed values.
TEST_F(MainForm, FillsTheConfigurationAndHooks) {
    drive.makeDir("NAGR");
    ASSERT_EQ(platform::changeDirectory("T:\\NAGR"), 0);
    shell::TForm1 form;
    form.FormCreate();
    const catalog::KatStan& k = form.KatStan();
    EXPECT_EQ(services::StartDir, "T:\\NAGR");
    EXPECT_EQ(k.Directory, "T:\\NAGR");
    EXPECT_EQ(k.Title.str(), "Nagrania");
    EXPECT_EQ(k.Extensions.str(), ".WAV:.MP2:.MP3");
    EXPECT_EQ(k.SortMode, 1);
    EXPECT_EQ(k.ViewMode, 3);
    // No configuration file: the defaults, among them CzyKasZmien true.
    EXPECT_EQ(k.AllowDelete, 1);
    EXPECT_EQ(k.Hook1.Label.str(), "~Info");
    using InfoFn = void (*)(const std::string&, const std::string&, bool&);
    // target<InfoFn> is non-null only if the std::function holds a plain function pointer of
    // exactly that signature, so the next line can compare it with &shell::InfoHook.
    ASSERT_NE(k.Hook1.Handler.target<InfoFn>(), nullptr);
    EXPECT_EQ(*k.Hook1.Handler.target<InfoFn>(), &shell::InfoHook);
    EXPECT_EQ(k.Hook2.Label.str(), "~Play");
    using PlayFn = void (*)(const std::string&, const std::string&);
    ASSERT_NE(k.Hook2.Handler.target<PlayFn>(), nullptr);
    EXPECT_EQ(*k.Hook2.Handler.target<PlayFn>(), &shell::PlayHook);
    EXPECT_TRUE(k.Hook3.Label.empty());
    EXPECT_EQ(k.Hook4.Label.str(), "Jest");
    EXPECT_EQ(k.Hook5.Label.str(), "Jest");
    // The column hooks are only checked for being set, not for which function they call.
    EXPECT_TRUE(k.Hook4.Handler && k.Hook5.Handler);
}

TEST_F(MainForm, SettingsAreReadOnlyFromTheProgramsOwnFile) {
    ASSERT_EQ(platform::changeDirectory("T:\\"), 0);
    drive.writeFile("SONVERA.INI",
                    "[Nazwa programu]\r\nNazwa=sonvera\r\n[Katalogi]\r\nCzyKasZmien=0\r\n");
    drive.writeFile("OTHER.INI",
                    "[Nazwa programu]\r\nNazwa=INNY\r\n[Katalogi]\r\nCzyKasZmien=0\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string chosen;
        int allowDelete;
    } cases[] = {
        {{"sonvera"}, "SONVERA.INI", 0},
        {{"sonvera", "X.IN"}, "SONVERA.INI", 0},     // shorter than 5 characters: ignored
        {{"sonvera", "OTHER.INI"}, "OTHER.INI", 1},  // another program's file: defaults
    };
    // A new form is created for each case because FormCreate reads the command line anew.
    for (const Case& c : cases) {
        platform::setCommandLine(c.args);
        shell::TForm1 form;
        form.FormCreate();
        EXPECT_EQ(form.ConfigFileName(), c.chosen);
        EXPECT_EQ(form.KatStan().AllowDelete, c.allowDelete) << c.chosen;
        // The free function must report the same file as the form it configured.
        EXPECT_EQ(shell::ChosenConfigFile(), c.chosen);
    }
}

// "sonvera DIR/B.WAV", as a file manager starts it: the catalog opens in DIR with the cursor
// on B.WAV.
TEST_F(MainForm, ARecordingGivenOpensItsDirectoryWithTheCursorOnIt) {
    // B.WAV is the middle of three entries, so a cursor on it shows it was placed there and did
    // not simply fall on the first row.
    for (const char* n : {"NAGR/A.WAV", "NAGR/B.WAV", "NAGR/C.WAV"}) drive.writeFile(n, "x");
    std::ostringstream out, err;
    const shell::StartRequest start = shell::ParseStartArguments(
        {drive.hostPath("NAGR/B.WAV").string()}, out, err);
    ASSERT_EQ(start.ExitCode, -1) << err.str();
    // The current directory is saved and changed to the one parsed from the path, because
    // FormCreate takes the start directory from it.
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(start.Directory.c_str()), 0);
    shell::TForm1 form;
    form.FormCreate();
    // The parsed file name is UTF-8 and is converted to Windows-1250 before it is handed to the
    // form.
    form.StartWith(platform::utf8ToWin1250(start.FileName), 0, 0);
    catalog::TKatalog catalogForm;
    catalogForm.Open(form.KatStan());
    EXPECT_EQ(catalog::State.CurDir, drive.winPath("NAGR"));
    // Entries is indexed by the cursor; Name and Ext joined give "B.WAV", so Ext carries its
    // leading dot.
    const catalog::TInfoZb& e = catalog::Entries[catalog::State.Cursor];
    EXPECT_EQ(e.Name + e.Ext, "B.WAV");
    ASSERT_EQ(chdir(before), 0);
    free(before);
}

}  // namespace
