// The desktop's trash: where a file goes, its ".trashinfo", names taken, unsafe trashes refused,
// and a file brought back from where its info says it was.
#include "platform/trash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/filesystem.h"
#include "tempdrive.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Path= of a ".trashinfo", decoded.
std::string originalPathOf(const std::string& info) {
    // Searching for "\nPath=" relies on Path following the "[Trash Info]" header line. If no
    // newline follows the value, find returns npos and substr takes the rest of the text.
    const std::size_t at = info.find("\nPath=");
    if (at == std::string::npos) return {};
    const std::string encoded = info.substr(at + 6, info.find('\n', at + 6) - at - 6);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // Decodes "%XX" as a hex byte. A '%' in the last two positions is copied literally.
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// homeTrash is the per-user trash under the data home, with files/ and info/ beneath it.
class Trash : public testsupport::TempDriveTest {
protected:
    fs::path homeTrash() const { return drive.dataHome() / "Trash"; }
};

TEST_F(Trash, AFileGoesToTheHomeTrashWithItsInfoAndComesBackWhereItsInfoSays) {
    drive.writeFile("NAGR/Łąka.WAV", "dźwięk");
    std::string trash;
    // The Windows path spells the name in Windows-1250 bytes while the host file is written in
    // UTF-8. On success trashFile returns 0 and reports the trash directory it used.
    ASSERT_EQ(platform::trashFile(drive.winPath("NAGR\\\xA3\xB9ka.WAV"), trash), 0);
    EXPECT_EQ(fs::path(trash), homeTrash());
    EXPECT_FALSE(drive.exists("NAGR/Łąka.WAV"));
    const fs::path moved = homeTrash() / "files" / "Łąka.WAV";
    EXPECT_EQ(readText(moved), "dźwięk");
    const std::string info = readText(homeTrash() / "info" / "Łąka.WAV.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The info file records the host name in UTF-8, percent-encoded.
    EXPECT_NE(info.find("%C5%81%C4%85ka.WAV"), std::string::npos) << info;  // percent-encoded
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
    // Restored as a file manager restores it: moved back to the path its info names.
    const std::string original = originalPathOf(info);
    // Path holds the absolute host path, which is what lets a plain rename put the file back.
    EXPECT_EQ(original, drive.hostPath("NAGR/Łąka.WAV").string());
    fs::rename(moved, original);
    EXPECT_EQ(drive.readFile("NAGR/Łąka.WAV"), "dźwięk");
}

// Each round trashes a new file of the same name. The first keeps it, and later ones get ".2" and
// ".3" inserted before the extension, each with its own info file.
TEST_F(Trash, ANameAlreadyInTheTrashGetsANumberAndNothingIsOverwritten) {
    for (const char* content : {"pierwszy", "drugi", "trzeci"}) {
        drive.writeFile("A.WAV", content);
        std::string trash;
        ASSERT_EQ(platform::trashFile(drive.winPath("A.WAV"), trash), 0) << content;
    }
    EXPECT_EQ(readText(homeTrash() / "files" / "A.WAV"), "pierwszy");
    EXPECT_EQ(readText(homeTrash() / "files" / "A.2.WAV"), "drugi");
    EXPECT_EQ(readText(homeTrash() / "files" / "A.3.WAV"), "trzeci");
    EXPECT_TRUE(fs::exists(homeTrash() / "info" / "A.3.WAV.trashinfo"));
}

TEST_F(Trash, WhatIsNoFileOrMayNotBeDeletedStaysWhereItIs) {
    drive.makeDir("KATALOG");
    drive.writeFile("RO.WAV", "x");
    // Only read bits are left on the file, and trashFile is expected to refuse it on that account.
    fs::permissions(drive.hostPath("RO.WAV"), fs::perms::owner_read | fs::perms::group_read);
    const struct {
        const char* name;
        platform::DosError error;
    } cases[] = {
        {"KATALOG", platform::errAccessDenied},
        {"BRAK.WAV", platform::errFileNotFound},
        {"RO.WAV", platform::errAccessDenied},
    };
    for (const auto& c : cases) {
        std::string trash;
        EXPECT_EQ(platform::trashFile(drive.winPath(c.name), trash), c.error) << c.name;
    }
    EXPECT_TRUE(drive.exists("KATALOG"));
    EXPECT_TRUE(drive.exists("RO.WAV"));
}

TEST_F(Trash, ATrashPlantedAsALinkIsNeverUsed) {
    // Someone's link where the trash would be: the file must not go through it.
    fs::create_directories(drive.dataHome());
    drive.makeDir("ELSEWHERE");
    // A symlink stands where the trash directory would be created.
    fs::create_directory_symlink(drive.hostPath("ELSEWHERE"), homeTrash());
    drive.writeFile("A.WAV", "x");
    std::string trash, why;
    // The optional third argument receives a Polish explanation of the refusal.
    EXPECT_EQ(platform::trashFile(drive.winPath("A.WAV"), trash, &why), platform::errAccessDenied);
    EXPECT_NE(why.find("kosza"), std::string::npos) << why;
    EXPECT_TRUE(drive.exists("A.WAV"));
    // An empty target shows that nothing was written through the link, not even an info file.
    EXPECT_TRUE(fs::is_empty(drive.hostPath("ELSEWHERE")));
}

}  // namespace
