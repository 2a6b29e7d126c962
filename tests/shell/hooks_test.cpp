// The title and technical-line hooks over real files on a temporary drive.
#include "shell/hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "descriptions/opis.h"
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

TEST_F(Hooks, UnreadableRecordingGivesDefaultsWithoutThrowing) {
    drive.writeFile("BROKEN.WAV", "RIFF\x04\x00\x00\x00WAVE");
    std::string title, tech;
    EXPECT_NO_THROW(shell::TitleHook(drive.winPath("BROKEN.WAV"), title));
    EXPECT_NO_THROW(shell::TechInfoHook(drive.winPath("BROKEN.WAV"), tech));
    EXPECT_FALSE(title.empty());
    EXPECT_NE(tech.find(" Hz "), std::string::npos);
}

TEST(HooksPaths, RecordingExtensionsAreUpperCasedBeforeComparing) {
    EXPECT_TRUE(shell::IsRecordingPath("C:\\A\\x.wav"));
    EXPECT_TRUE(shell::IsRecordingPath("C:\\A\\X.Mp3"));
    EXPECT_TRUE(shell::IsRecordingPath("C:\\A\\X.MP2"));
    EXPECT_FALSE(shell::IsRecordingPath("C:\\A\\X.WAV.DAT"));
    EXPECT_FALSE(shell::IsRecordingPath("C:\\A\\X"));
}

}  // namespace
