// Shared fixture of the catalog tests: a temporary drive T: that is the current directory,
// the catalog's process-wide state and settings put back to their defaults, and a scripted
// dialog presenter that records every box.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "scriptedpresenter.h"
#include "services/uievent.h"
#include "tempdrive.h"

namespace catalogtest {

inline std::string pl(const char* utf8) {
    return platform::utf8ToWin1250(utf8);
}

class CatalogFixture : public testsupport::TempDriveTest {
protected:
    void SetUp() override {
        TempDriveTest::SetUp();
        services::resetEventState();
        catalog::ResetCatalogSettings();
        catalog::State = catalog::CatalogState{};
        catalog::Entries.clear();
        ASSERT_EQ(platform::changeDirectory(drive.winPath()), 0);
        catalog::State.CurDir = "T:";
        catalog::State.Extensions = ".WAV:.MP2:.MP3";
    }
    void TearDown() override {
        EXPECT_EQ(platform::changeDirectory("C:\\"), 0);
        TempDriveTest::TearDown();
    }

    // An empty (or given) file on T:, host-relative UTF-8 path.
    void file(const std::string& rel, const std::string& bytes = {}) {
        drive.writeFile(rel, bytes);
    }
    void dir(const std::string& rel) { drive.makeDir(rel); }
    // Makes rel the current directory (Windows-1250 path below T:\).
    void enter(const std::string& relWin) {
        ASSERT_EQ(platform::changeDirectory(drive.winPath(relWin)), 0);
        catalog::State.CurDir = relWin.empty() ? "T:" : drive.winPath(relWin);
    }
    // Name + Ext of entries 1..Total.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (int i = 1; i <= catalog::State.Total; ++i)
            out.push_back(catalog::Entries[i].Name + catalog::Entries[i].Ext);
        return out;
    }

    testsupport::ScriptedPresenter dialogs;
};

}  // namespace catalogtest
