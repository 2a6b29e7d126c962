// sonvera-tool import: titles and performers from ID3v2.3 (UTF-16), ID3v2.4 (UTF-8), ID3v1
// and a WAVE's INFO items from ffmpeg come into empty description fields; the audio and the
// tags stay byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "id3builder.h"
#include "tooltest.h"
#include "wavebuilder.h"

namespace {

using namespace id3builder;
using namespace testwave;

const std::string kTitle = "Zażółć gęślą jaźń";
const std::u16string kTitle16 = u"Zażółć gęślą jaźń";

std::string valueOf(const std::string& out, const std::string& key) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<none>";
}

class Import : public tooltest::ToolTest {
protected:
    // MPEG audio frames: the committed one-second MP3.
    std::string mp3Frames() {
        std::ifstream in(std::string(SONVERA_AUDIO_FIXTURES) + "/tone1s.mp3", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

struct TagCase {
    const char* name;
    std::string (*tags)(const std::string& frames);
    const char* title;
    const char* performer;
};

const TagCase kTagCases[] = {
    {"Id3v23Utf16",
     [](const std::string& f) {
         return id3(3, frame23("TIT2", "\x01" + utf16le(kTitle16)) +
                           frame23("TPE1", "\x01" + utf16le(u"Józef Śliwiński"))) +
                f;
     },
     "Zażółć gęślą jaźń", "Józef Śliwiński"},
    {"Id3v24Utf8",
     [](const std::string& f) {
         return id3(4, frame24("TIT2", utf8(kTitle)) + frame24("TPE1", utf8("Łucja Żak"))) + f;
     },
     "Zażółć gęślą jaźń", "Łucja Żak"},
    {"Id3v1Only",
     [](const std::string& f) { return f + id3v1("Stary tytul", "Stary zespol", "1984", ""); },
     "Stary tytul", "Stary zespol"},
};

class ImportTags : public Import, public ::testing::WithParamInterface<TagCase> {};

TEST_P(ImportTags, TitleAndPerformerReadBackAndTheFileStaysByteForByte) {
    const std::string bytes = GetParam().tags(mp3Frames());
    const std::string file = put("a.mp3", bytes);
    const Result r = run({"import", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.rfind(file + ": Tyt=" + GetParam().title + ", Wyk=" + GetParam().performer, 0),
              0u)
        << r.out;
    const Result shown = run({"show", file});
    EXPECT_EQ(valueOf(shown.out, "Tyt"), GetParam().title);
    EXPECT_EQ(valueOf(shown.out, "Wyk"), GetParam().performer);
    EXPECT_EQ(drive.readFile("a.mp3"), bytes);  // audio and tags: an MPEG file gets a sidecar
    EXPECT_TRUE(drive.exists("a.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Mp3, ImportTags, ::testing::ValuesIn(kTagCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Import, AnMpegFileTooShortForAFrameIsRefusedAsNotAnMpegFileNamingIt) {
    // Empty, or cut before a frame header: the file is wrong, not the disk.
    for (const std::string& bytes : {std::string(), std::string("ID")}) {
        const std::string file = put("empty.mp3", bytes);
        // The check's error box is printed by the tool's presenter, past the command's streams.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Result r = run({"import", file});
        const std::string printed =
            testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_NE(r.rc, 0);
        const std::string said = r.out + r.err + printed;
        EXPECT_NE(said.find("Nieprawidłowy format zbioru"), std::string::npos) << said;
        EXPECT_EQ(said.find("Błąd w odczycie dysku"), std::string::npos) << said;
        EXPECT_NE(said.find("empty.mp3"), std::string::npos) << said;
        EXPECT_EQ(drive.readFile("empty.mp3"), bytes);
    }
}

// A WAVE file with INAM and IART as ffmpeg writes them (made with ffmpeg where it is
// installed, else with the same items written here).
std::string ffmpegWave(const std::string& dir) {
    const std::string path = dir + "/ff.wav";
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=0.2' "
        "-ar 8000 -ac 1 -c:a pcm_s16le -metadata title='" +
        kTitle + "' -metadata artist='Józef Ćwik' '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return WaveBuilder()
        .fmt(1, 8000, 16)
        .list("INFO", InfoItem("IART", "Józef Ćwik") + InfoItem("INAM", kTitle) +
                          InfoItem("ISFT", "Lavf59.27.100"))
        .data(Audio(3200))
        .build();
}

std::string chunkBody(const std::string& file, const std::string& id) {
    for (const FoundChunk& c : WalkChunks(file))
        if (c.id == id) return c.body;
    return {};
}

// Each INFO item of a file's description chunks, whole (id, size, value, pad).
std::string infoItemBytes(const std::string& file, const std::string& id) {
    for (const FoundChunk& c : WalkChunks(file)) {
        if (c.id != "LIST" || c.body.compare(0, 4, "INFO") != 0) continue;
        for (std::size_t i = 4; i + 8 <= c.body.size();) {
            const uint32_t n = getLe32(c.body, i + 4);
            const std::size_t whole = 8 + n + (n & 1);
            if (c.body.compare(i, 4, id) == 0) return c.body.substr(i, whole);
            i += whole;
        }
    }
    return {};
}

// The title and performer come from INAM and IART into the description; the audio, the format
// and every item of the other program stay byte for byte (the save keeps the items it does
// not write). A second import finds nothing new and leaves the file as it is.
TEST_F(Import, AWaveFromAnotherToolGetsItsInfoItemsAsTitleAndPerformer) {
    const std::string original = ffmpegWave(drive.root().string());
    const std::string file = put("w.wav", original);
    std::vector<std::string> items;
    for (const char* id : {"INAM", "IART", "ISFT"}) items.push_back(infoItemBytes(original, id));
    ASSERT_FALSE(items[0].empty());
    ASSERT_FALSE(items[1].empty());

    const Result r = run({"import", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, file + ": Tyt=" + kTitle + ", Wyk=Józef Ćwik\n");
    const Result shown = run({"show", file});
    EXPECT_EQ(valueOf(shown.out, "Tyt"), kTitle);
    EXPECT_EQ(valueOf(shown.out, "Wyk"), "Józef Ćwik");
    const std::string after = drive.readFile("w.wav");
    EXPECT_EQ(chunkBody(after, "data"), chunkBody(original, "data"));
    EXPECT_EQ(chunkBody(after, "fmt "), chunkBody(original, "fmt "));
    EXPECT_EQ(infoItemBytes(after, "INAM"), items[0]);
    EXPECT_EQ(infoItemBytes(after, "IART"), items[1]);
    EXPECT_EQ(infoItemBytes(after, "ISFT"), items[2]);

    const Result again = run({"import", file});
    EXPECT_EQ(again.rc, 0) << again.err;
    EXPECT_EQ(again.out, file + ": nic do przeniesienia\n");
    EXPECT_EQ(drive.readFile("w.wav"), after);
}

TEST_F(Import, FieldsAlreadySetStayUnlessOverwriteAndUnstorableTextIsRefused) {
    const std::string file =
        put("b.mp3", id3(4, frame24("TIT2", utf8("Z tagu")) + frame24("TPE1", utf8("Исполнитель")) +
                                frame24("TALB", utf8("Płyta z tagu"))) +
                         mp3Frames());
    ASSERT_EQ(run({"set", file, "Tyt=Nasz tytuł"}).rc, 0);

    Result r = run({"import", file});
    EXPECT_EQ(r.rc, tool::kExitFileError);  // the Cyrillic performer cannot be stored
    EXPECT_EQ(r.out, file + ": Pta=Płyta z tagu\n");
    EXPECT_NE(r.err.find("Wyk \"Исполнитель\": znaki spoza strony kodowej 1250, pole pominięte"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(valueOf(run({"show", file}).out, "Tyt"), "Nasz tytuł");

    r = run({"import", file});
    EXPECT_EQ(r.out, file + ": nic do przeniesienia\n");

    r = run({"import", "--overwrite", file});
    EXPECT_EQ(r.out, file + ": Tyt=Z tagu\n");
    EXPECT_EQ(valueOf(run({"show", file}).out, "Tyt"), "Z tagu");
    EXPECT_EQ(run({"import"}).rc, tool::kExitUsage);
}

// A tag's text goes through the same conversion as a value given to `set`: a typographic
// apostrophe (which the description would store as ł) becomes ASCII, a character the description
// would store as another letter is refused with the same reason, and the field is left out.
TEST_F(Import, TagTextIsConvertedOrRefusedAsSetConvertsOrRefusesIt) {
    const std::string file = put("c.mp3", id3(4, frame24("TIT2", utf8("Rozdział § 5")) +
                                                     frame24("TPE1", utf8("Rock’n’Roll z Łodzi"))) +
                                              mp3Frames());
    const Result r = run({"import", file});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_EQ(r.out, file + ": Wyk=Rock'n'Roll z Łodzi\n");
    const std::string reason = "znaku „§” nie można zapisać w opisie";
    EXPECT_NE(r.err.find(file + ": Tyt \"Rozdział § 5\": " + reason + ", pole pominięte"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(valueOf(run({"show", file}).out, "Wyk"), "Rock'n'Roll z Łodzi");

    const std::string twin = put("d.mp3", mp3Frames());
    const Result refused = run({"set", twin, "Tyt=Rozdział § 5"});
    EXPECT_EQ(refused.rc, tool::kExitUsage);
    EXPECT_NE(refused.err.find("Tyt: " + reason), std::string::npos) << refused.err;
    ASSERT_EQ(run({"set", twin, "Wyk=Rock’n’Roll z Łodzi"}).rc, 0);
    EXPECT_EQ(valueOf(run({"show", twin}).out, "Wyk"), "Rock'n'Roll z Łodzi");
}

}  // namespace
