// The names of a library directory as its health check sorts them before any file is read.
#include "descriptions/libraryhealth.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tempdrive.h"

namespace {

namespace d = descriptions;
using LibraryNames = testsupport::TempDriveTest;

// Each NameKind maps to a fixed word, so a failed comparison prints a readable kind instead of an
// enum number. A value outside the four cases falls through to "?".
const char* kindName(d::NameKind k) {
    switch (k) {
        case d::NameKind::Recording:
            return "recording";
        case d::NameKind::SubDirectory:
            return "directory";
        case d::NameKind::Orphan:
            return "orphan";
        case d::NameKind::BadName:
            return "bad name";
    }
    return "?";
}

// Nine files go in, one of them inside sub, but the expected table has only seven entries. So the
// sidecar a.dat and the unrelated notes.txt produce no entry, sub/B.WAV shows only as the
// directory sub, and the symlink to sub is skipped. The index-by-index comparison requires the
// result in exactly this name order.
TEST_F(LibraryNames, SortsRecordingsOrphansBadNamesAndDirectoriesInNameOrder) {
    for (const char* name : {"A.WAV", "a.dat", "LONE.OBW", "ORPHAN.DAT", "Zażółć.mp3",
                             "bad:name.wav", "notes.txt", "x|y.DAT", "sub/B.WAV"})
        drive.writeFile(name, "x");
    std::filesystem::create_directory_symlink(drive.hostPath("sub"), drive.hostPath("link"));

    std::vector<d::LibraryName> names;
    // A zero return means success, and the vector is filled in place.
    ASSERT_EQ(d::CheckDirectoryNames(drive.root().string(), names), 0);
    struct Expected {
        const char* name;
        d::NameKind kind;
        std::string winPath;    // empty: none expected
        std::string extension;  // of an orphan
    } const expected[] = {
        // a.dat is A.WAV's sidecar, notes.txt is nothing of a library's, a link to a
        // directory is not followed.
        {"A.WAV", d::NameKind::Recording, "T:\\A.WAV", ""},
        {"LONE.OBW", d::NameKind::Orphan, "T:\\LONE.OBW", ".OBW"},
        {"ORPHAN.DAT", d::NameKind::Orphan, "T:\\ORPHAN.DAT", ".DAT"},
        {"Zażółć.mp3", d::NameKind::Recording, platform::utf8ToWin1250("T:\\Zażółć.mp3"), ""},
        {"bad:name.wav", d::NameKind::BadName, "", ""},
        {"sub", d::NameKind::SubDirectory, "T:\\sub", ""},
        {"x|y.DAT", d::NameKind::BadName, "", ""},
    };
    // The size is asserted first, so the per-index loop below never reads past either array.
    ASSERT_EQ(names.size(), std::size(expected));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(names[i].HostPath, drive.hostPath(e.name).string()) << e.name;
        EXPECT_STREQ(kindName(names[i].Kind), kindName(e.kind)) << e.name;
        EXPECT_EQ(names[i].WinPath, e.winPath) << e.name;
        EXPECT_EQ(names[i].Extension, e.extension) << e.name;
    }
}

TEST_F(LibraryNames, AMissingDirectoryGivesItsErrno) {
    // The vector starts with one stale entry. This shows that a failing call empties it rather
    // than appending or keeping the old contents.
    std::vector<d::LibraryName> names(1, {d::NameKind::Recording, "stale", "", ""});
    // The errno of the failed directory read comes back as the result, here ENOENT for a name that
    // was never created.
    EXPECT_EQ(d::CheckDirectoryNames(drive.hostPath("nic").string(), names), ENOENT);
    EXPECT_TRUE(names.empty());
}

}  // namespace
