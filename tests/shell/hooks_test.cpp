// The title and technical-line hooks over real files on a temporary drive.
#include "shell/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/scandir.h"
#include "descriptions/infochunk.h"
#include "descriptions/mpegheader.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "platform/dirlisting.h"
#include "platform/file.h"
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

// The title as the hook found it before: the recording opened for its layout and once more
// for its description chunk, the sidecar looked up by name and only then opened.
std::string titleAsBefore(const std::string& path) {
    using namespace descriptions;
    std::string title = "Bez opisu";
    OpisType opis;
    ClearOpis(opis);
    auto readSidecar = [&]() {  // false where the loader threw
        const std::string sidecar = SidecarPathOf(path);
        if (!services::FileExistsAny(sidecar)) {
            opis.Tyt = "Nie ma opisu";
            return true;
        }
        platform::File f;
        int err = f.open(sidecar, platform::FileAccess::ReadOnly);
        std::string text;
        int64_t size = 0;
        if (err == 0) err = f.size(size);
        if (err == 0) {
            text.resize(static_cast<size_t>(std::min<int64_t>(size, kMaxSidecarRead)));
            err = f.readExact(text.data(), text.size());
        }
        if (err != 0) return false;
        ReadSidecarText(text, opis);
        return true;
    };
    if (services::FileExtUpper(path) == ".WAV") {
        const RiffLayout L = ScanRiffLayout(path);
        if (L.IoError != 0 || L.FileLength < static_cast<int64_t>(kWaveHeaderSize) ||
            L.Problem == RiffProblem::NotWave || L.Problem == RiffProblem::Rf64 ||
            L.fmt() == nullptr || L.fmt()->Size < 16)
            return services::MazoviaToWin1250(title);
        ReadInfoChunk(path, opis);
        const std::string chunkTitle = opis.Tyt;
        title = chunkTitle;
        if (!readSidecar()) return services::MazoviaToWin1250(title);
        if (!chunkTitle.empty()) opis.Tyt = chunkTitle;
        title = opis.Tyt;
    } else {
        platform::File f;
        if (f.open(path, platform::FileAccess::ReadOnly) == 0 && ReadMpegInfo(f).Error == 0)
            title = "Bez opisu";
        if (!readSidecar()) return services::MazoviaToWin1250(title);
        title = opis.Tyt;
    }
    return services::MazoviaToWin1250(title);
}

// The technical line as before: the whole description loaded with the header.
std::string techAsBefore(const std::string& path) {
    descriptions::SygnalType s;
    descriptions::MakePlaceholder(s, 1);
    s.FileName = path;
    try {
        descriptions::LoadRecording(s, true);
    } catch (const std::exception&) {
    }
    char rate[16];
    const unsigned hz = s.FileSampleRate > 0 ? s.FileSampleRate : s.SampleRate;
    std::snprintf(rate, sizeof rate, "%5u", hz);
    const char* channels = s.Channels == 1 ? "  mono" : s.Channels == 2 ? "stereo" : "?";
    std::string minutes, seconds, millis;
    services::SplitDuration(descriptions::RecordingDuration(s), minutes, seconds, millis);
    if (minutes.size() == 2) minutes.insert(0, " ");
    return "    " + std::string(rate) + " Hz    " + channels + "     " + minutes + "m" + seconds +
           "s";
}

TEST_F(Hooks, RowTextsAreTheSameAsWhenEverythingWasReadTwice) {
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

    const std::vector<std::string> names = {"INFO.WAV",    "SIDE.WAV",   "BOTH.WAV",
                                            "NONE.WAV",    "lower.wav",  "DIRSIDE.WAV",
                                            "BROKEN.WAV",  "GARBAGE.MP3", "TONE.MP3",
                                            "TONE2.MP2",   "NARROW.WAV", "WIDE.WAV"};
    std::map<std::string, std::pair<std::string, std::string>> before;
    for (const std::string& name : names) {
        const std::string path = drive.winPath(name);
        before[name] = {titleAsBefore(path), techAsBefore(path)};
    }
    // Asked alone, and as the catalog asks them: after its listing, one look-up step a row.
    for (const bool listed : {false, true}) {
        platform::DirectoryListing listing;
        ASSERT_EQ(listing.read(drive.winPath()), 0);
        std::optional<platform::LookupStep> step;
        if (listed) step.emplace();
        for (const std::string& name : names) {
            SCOPED_TRACE(name + (listed ? " with the listing" : " alone"));
            const std::string path = drive.winPath(name);
            std::string title, tech;
            shell::TitleHook(path, title);
            shell::TechInfoHook(path, tech);
            EXPECT_EQ(title, before[name].first);
            EXPECT_EQ(tech, before[name].second);
        }
    }
    // The cases say something: the titles come from where they should.
    std::string t;
    shell::TitleHook(drive.winPath("BOTH.WAV"), t);
    EXPECT_EQ(t, "Z pliku");
    shell::TitleHook(drive.winPath("lower.wav"), t);
    EXPECT_EQ(t, "male litery");
    shell::TitleHook(drive.winPath("NONE.WAV"), t);
    EXPECT_EQ(t, "Nie ma opisu");
    shell::TechInfoHook(drive.winPath("TONE.MP3"), t);
    EXPECT_NE(t.find("44100 Hz    stereo"), std::string::npos) << t;
}

TEST(HooksPaths, RecordingExtensionsAreUpperCasedBeforeComparing) {
    EXPECT_TRUE(services::IsRecordingName("C:\\A\\x.wav"));
    EXPECT_TRUE(services::IsRecordingName("C:\\A\\X.Mp3"));
    EXPECT_TRUE(services::IsRecordingName("C:\\A\\X.MP2"));
    EXPECT_FALSE(services::IsRecordingName("C:\\A\\X.WAV.DAT"));
    EXPECT_FALSE(services::IsRecordingName("C:\\A\\X"));
}

}  // namespace
