// The title and technical-line hooks over real files on a temporary drive.
#include "shell/hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/scandir.h"
#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "platform/dirlisting.h"
#include "platform/filesystem.h"
#include "services/paths.h"
#include "services/texthelpers.h"
#include "tempdrive.h"

namespace {

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// A canonical 16-bit PCM WAVE file whose audio is a hole of the given length (sparse).
void writeWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels,
               uint32_t dataBytes) {
    std::string h = "RIFF";
    put32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, channels);
    put32(h, rate);
    put32(h, rate * channels * 2);
    put16(h, channels * 2);
    put16(h, 16);
    h += "data";
    put32(h, dataBytes);
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary) << h; }
    std::filesystem::resize_file(path, h.size() + dataBytes);
}

class Hooks : public testsupport::TempDriveTest {};

TEST_F(Hooks, TechInfoLineForStereoAndMono) {
    struct Case {
        const char* name;
        uint32_t rate;
        uint16_t channels;
        uint32_t seconds;
        const char* expected;
    } cases[] = {
        // 185 s stereo at 44.1 kHz: 34 characters, the minutes right-aligned in three.
        {"STEREO.WAV", 44100, 2, 185, "    44100 Hz    stereo       3m05s"},
        {"MONO.WAV", 22050, 1, 127, "    22050 Hz      mono       2m07s"},
        {"LONG.WAV", 8000, 1, 100 * 60, "     8000 Hz      mono     100m 0s"},
        // A rate outside the family table: the file's own rate and duration.
        {"HIGH.WAV", 96000, 2, 2, "    96000 Hz    stereo       0m02s"},
    };
    for (const Case& c : cases) {
        writeWave(drive.hostPath(c.name), c.rate, c.channels, c.rate * c.channels * 2 * c.seconds);
        std::string text;
        shell::TechInfoHook(drive.winPath(c.name), text);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST_F(Hooks, NonRecordingsLeaveTheTextAsPassed) {
    drive.writeFile("NOTES.TXT", "hello");
    for (const char* name : {"NOTES.TXT", "KATALOG"}) {
        std::string title = "as passed", tech = "as passed";
        shell::TitleHook(drive.winPath(name), title);
        shell::TechInfoHook(drive.winPath(name), tech);
        EXPECT_EQ(title, "as passed") << name;
        EXPECT_EQ(tech, "as passed") << name;
    }
}

TEST_F(Hooks, TitleComesFromTheSidecarOrTheDefault) {
    writeWave(drive.hostPath("A.WAV"), 44100, 2, 44100 * 4);
    writeWave(drive.hostPath("B.WAV"), 44100, 2, 44100 * 4);
    // "Sygnał" with ł in the Mazovia code page (0x92) as the sidecar stores it.
    drive.writeFile("A.DAT", "Lit=\r\nTyt=Poranny sygna\x92\r\n");
    std::string a, b;
    shell::TitleHook(drive.winPath("A.WAV"), a);
    shell::TitleHook(drive.winPath("B.WAV"), b);
    EXPECT_EQ(a, "Poranny sygna\xB3");  // ł in Windows-1250, as the screen draws it
    EXPECT_EQ(b, "Nie ma opisu");
}

// Case twins: TAKE.WAV is described, take.wav is not; each row shows its own.
TEST_F(Hooks, ACaseTwinsRowNeverShowsTheOtherTwinsTitle) {
    writeWave(drive.hostPath("TAKE.WAV"), 44100, 2, 44100 * 4);
    writeWave(drive.hostPath("take.wav"), 44100, 2, 44100 * 4);
    drive.writeFile("TAKE.DAT", "Tyt=Wielki\r\n");
    std::string upper, lower;
    shell::TitleHook(drive.winPath("TAKE.WAV"), upper);
    shell::TitleHook(drive.winPath("take.wav"), lower);
    EXPECT_EQ(upper, "Wielki");
    EXPECT_EQ(lower, "Nie ma opisu");
}

// The catalog's rows see what another workstation changed after the scan of the directory:
// the next row drawn finds a sidecar another process made (spelt in another letter case),
// and a recording that grew since (one still being written) shows its new length.
TEST_F(Hooks, TheNextRowAfterTheScanSeesWhatAnotherProcessChanged) {
    // The data chunk promises 3 s; only 1 s is there yet.
    writeWave(drive.hostPath("nagr/A.WAV"), 44100, 2, 44100 * 4 * 3);
    std::filesystem::resize_file(drive.hostPath("nagr/A.WAV"), 44 + 44100 * 4);
    ASSERT_EQ(platform::changeDirectory(drive.winPath("NAGR")), 0);
    catalog::ResetCatalogSettings();
    catalog::ScanDirectory("*", ".WAV");
    ASSERT_EQ(catalog::State.Total - catalog::State.DirEnd, 1);
    const std::string path = drive.winPath("NAGR\\A.WAV");
    auto row = [&](void (*hook)(const std::string&, std::string&)) {
        const catalog::ScannedNamesScope scanned;  // as the catalog draws one row
        std::string text;
        hook(path, text);
        return text;
    };
    EXPECT_EQ(row(shell::TitleHook), "Nie ma opisu");
    EXPECT_EQ(row(shell::TechInfoHook), "    44100 Hz    stereo       0m01s");
    const std::string other = "cd '" + drive.hostPath("nagr").string() +
                              "' && printf 'Tyt=Z innej stacji\\r\\n' > a.dat && truncate -s " +
                              std::to_string(44 + 44100 * 4 * 3) + " A.WAV";
    ASSERT_EQ(std::system(other.c_str()), 0);
    EXPECT_EQ(row(shell::TitleHook), "Z innej stacji");
    EXPECT_EQ(row(shell::TechInfoHook), "    44100 Hz    stereo       0m03s");
}

TEST_F(Hooks, UnreadableRecordingGivesDefaultsWithoutThrowing) {
    writeWave(drive.hostPath("NARROW.WAV"), 8000, 1, 8000 * 2 * 7);
    writeWave(drive.hostPath("WIDE.WAV"), 192000, 2, 192000 * 4 * 2);
    drive.writeFile("BROKEN.WAV", "RIFF\x04\x00\x00\x00WAVE");
    std::string title, tech;
    EXPECT_NO_THROW(shell::TitleHook(drive.winPath("BROKEN.WAV"), title));
    EXPECT_NO_THROW(shell::TechInfoHook(drive.winPath("BROKEN.WAV"), tech));
    EXPECT_FALSE(title.empty());
    EXPECT_NE(tech.find(" Hz "), std::string::npos);
}

// Every kind of row, asked alone and as the catalog asks after its listing (one look-up step a
// row): the title from where it belongs, the technical line from the header.
TEST_F(Hooks, RowTextsOfEveryKindOfFileAloneAndAfterTheListing) {
    auto withTitle = [&](const char* name, const char* mazoviaTitle) {
        descriptions::OpisType opis;
        descriptions::ClearOpis(opis);
        opis.Tyt = mazoviaTitle;
        ASSERT_EQ(descriptions::WriteInfoChunk(drive.winPath(name), opis), 0) << name;
    };
    writeWave(drive.hostPath("INFO.WAV"), 44100, 2, 44100 * 4 * 3);
    withTitle("INFO.WAV", "Tytu\x92 z opisu w pliku");
    writeWave(drive.hostPath("SIDE.WAV"), 48000, 2, 48000 * 4 * 61);
    drive.writeFile("SIDE.DAT", "Lit=\r\nTyt=Poranny sygna\x92\r\n");
    writeWave(drive.hostPath("BOTH.WAV"), 32000, 1, 32000 * 2 * 5);
    withTitle("BOTH.WAV", "Z pliku");
    drive.writeFile("BOTH.DAT", "Tyt=Z opisu obok\r\nAut=Ktos\r\n");
    writeWave(drive.hostPath("NONE.WAV"), 22050, 1, 22050 * 2 * 125);
    writeWave(drive.hostPath("lower.wav"), 11025, 2, 11025 * 4 * 2);
    drive.writeFile("lower.dat", "Tyt=male litery\r\n");
    writeWave(drive.hostPath("DIRSIDE.WAV"), 44100, 2, 44100 * 4);
    withTitle("DIRSIDE.WAV", "Obok katalog");
    drive.makeDir("DIRSIDE.DAT");
    writeWave(drive.hostPath("NARROW.WAV"), 8000, 1, 8000 * 2 * 7);
    writeWave(drive.hostPath("WIDE.WAV"), 192000, 2, 192000 * 4 * 2);
    drive.writeFile("BROKEN.WAV", "RIFF\x04\x00\x00\x00WAVE");
    drive.writeFile("GARBAGE.MP3", std::string(3000, 'x'));
    drive.writeFile("GARBAGE.DAT", "Tyt=bez dzwieku\r\n");
    const std::filesystem::path fixtures = SONVERA_AUDIO_FIXTURES;
    std::filesystem::copy_file(fixtures / "tone1s.mp3", drive.hostPath("TONE.MP3"));
    drive.writeFile("TONE.DAT", "Tyt=Ton\r\n");
    std::filesystem::copy_file(fixtures / "tone1s.mp2", drive.hostPath("TONE2.MP2"));

    struct Row {
        const char* name;
        const char* title;  // Windows-1250
        const char* tech;
    } const rows[] = {
        {"INFO.WAV", "Tytu\xB3 z opisu w pliku", "    44100 Hz    stereo       0m03s"},
        {"SIDE.WAV", "Poranny sygna\xB3", "    48000 Hz    stereo       1m01s"},
        // The description chunk's title wins over the sidecar's.
        {"BOTH.WAV", "Z pliku", "    32000 Hz      mono       0m05s"},
        {"NONE.WAV", "Nie ma opisu", "    22050 Hz      mono       2m05s"},
        {"lower.wav", "male litery", "    11025 Hz    stereo       0m02s"},
        // A directory named as the sidecar is no sidecar.
        {"DIRSIDE.WAV", "Obok katalog", "    44100 Hz    stereo       0m01s"},
        // What cannot be read keeps the loader's defaults.
        {"BROKEN.WAV", "Bez opisu", "    44100 Hz    stereo       0m00s"},
        // Without a frame at its start an MPEG file's header is the word at offset 760, here
        // "xxxx": MPEG-1, 32 kHz, joint stereo, the reserved layer (no bit rate, no length);
        // the sidecar gives the title all the same.
        {"GARBAGE.MP3", "bez dzwieku", "    32000 Hz    stereo       0m00s"},
        {"TONE.MP3", "Ton", "    44100 Hz    stereo       0m01s"},
        {"TONE2.MP2", "Nie ma opisu", "    44100 Hz    stereo       0m01s"},
        {"NARROW.WAV", "Nie ma opisu", "     8000 Hz      mono       0m07s"},
        {"WIDE.WAV", "Nie ma opisu", "    192000 Hz    stereo       0m02s"},
    };
    for (const bool listed : {false, true}) {
        platform::DirectoryListing listing;
        ASSERT_EQ(listing.read(drive.winPath()), 0);
        std::optional<platform::LookupStep> step;
        if (listed) step.emplace();
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (listed ? " with the listing" : " alone"));
            const std::string path = drive.winPath(r.name);
            std::string title, tech;
            shell::TitleHook(path, title);
            shell::TechInfoHook(path, tech);
            EXPECT_EQ(title, r.title);
            EXPECT_EQ(tech, r.tech);
        }
    }
}

TEST(HooksPaths, RecordingExtensionsAreUpperCasedBeforeComparing) {
    EXPECT_TRUE(services::IsRecordingName("C:\\A\\x.wav"));
    EXPECT_TRUE(services::IsRecordingName("C:\\A\\X.Mp3"));
    EXPECT_TRUE(services::IsRecordingName("C:\\A\\X.MP2"));
    EXPECT_FALSE(services::IsRecordingName("C:\\A\\X.WAV.DAT"));
    EXPECT_FALSE(services::IsRecordingName("C:\\A\\X"));
}

}  // namespace
