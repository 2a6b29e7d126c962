// Loading, durations, cue-time order, saving and the check before the description dialog.
#include "descriptions/recording.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "descfixture.h"
#include "descriptions/infochunk.h"
#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "scriptedpresenter.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "testnames.h"

using namespace descriptions;
using namespace testwave;

namespace {

// load builds a SygnalType from a drive-relative name and runs LoadRecording. LoadRecording fills
// both the record and CurrentOpis and reports failures in LastIoError, which the tests read after
// each call.
class Recording : public desctest::DescriptionsTest {
protected:
    SygnalType load(const std::string& name, bool withDescription = true) {
        SygnalType s;
        // Name is preset so that tests can check that LoadRecording leaves it as given.
        s.Name = "name";
        s.FileName = win(name);
        LoadRecording(s, withDescription);
        return s;
    }
    // A WAVE whose data chunk is a hole of the given size (sparse on the disk).
    std::string sparseWave(const std::string& name, uint16_t channels, uint32_t rate,
                           uint32_t dataBytes) {
        // The data chunk declares dataBytes but holds none of them. build(36 + dataBytes) writes
        // the RIFF size that the full file will have.
        const std::string head = WaveBuilder()
                                     .fmt(channels, rate, 16)
                                     .chunkWithSize("data", dataBytes, "")
                                     .build(36 + dataBytes);
        drive.writeFile(name, head);
        // Growing the file to header plus dataBytes makes the declared length real without writing
        // it. A gigabyte-sized recording then costs no audio writes where the file system keeps
        // holes.
        std::filesystem::resize_file(drive.hostPath(name), head.size() + dataBytes);
        return win(name);
    }
    // An MPEG file: header word at `at`, zeros elsewhere, `size` bytes in all.
    std::string mpegFile(const std::string& name, const std::string& header, std::size_t size,
                         std::size_t at = 0, const std::string& prefix = {}) {
        // The prefix is padded with 'j' up to `at` (or cut there if longer), the header follows,
        // and zeros fill up to size. For example, at=760 with an 8-byte prefix puts 752 filler
        // bytes before the header.
        std::string bytes = prefix;
        bytes.resize(at, 'j');
        bytes += header;
        bytes.resize(size, '\0');
        return put(name, bytes);
    }
};

// Positions are in 16-bit words: a 44-byte header gives DataStart 22, and 441000 audio bytes give
// DataLength 220500. At 44100 Hz stereo 16-bit, 441000 bytes / 176400 bytes per second = 2.5 s, so
// TotMs is 2500.
TEST_F(Recording, CanonicalStereoWaveGivesWordsAndDuration) {
    put("A.WAV", CanonicalWave(Audio(441000)));
    const SygnalType s = load("A.WAV");
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.Kind, kindWav);
    EXPECT_EQ(s.Name, "name");
    EXPECT_EQ(s.DataStart, 22);
    EXPECT_EQ(s.DataLength, 220500);
    EXPECT_EQ(s.DataEnd, 220522);
    EXPECT_EQ(s.Position, 22);
    EXPECT_EQ(s.TotMs, 2500);
    // A WAVE gets BitRate 1 here; only the MPEG tests below expect a kbit/s figure.
    EXPECT_EQ(s.BitRate, 1);
    EXPECT_EQ(s.FmtSize, 16u);
}

// rate is the file's own rate; sampleRate, playRate and factor are what the loader is expected to
// derive from it.
struct FamilyCase {
    uint32_t rate;
    uint16_t sampleRate, playRate;
    uint8_t factor;
};

class RateFamilies : public Recording, public ::testing::WithParamInterface<FamilyCase> {};

// Each file holds rate*2 bytes of mono 16-bit audio, which is exactly one second at any rate, so
// TotMs must be 1000 every time.
TEST_P(RateFamilies, RateDecidesSampleRatePlayRateAndFactor) {
    const FamilyCase& c = GetParam();
    put("A.WAV", WaveBuilder().fmt(1, c.rate, 16).data(Audio(c.rate * 2)).build());  // 1 s
    const SygnalType s = load("A.WAV");
    EXPECT_EQ(s.SampleRate, c.sampleRate);
    EXPECT_EQ(s.PlayRate, c.playRate);
    EXPECT_EQ(s.RateFactor, c.factor);
    // The family decides how it plays; the file's own rate decides how long it lasts.
    EXPECT_EQ(s.FileSampleRate, c.rate);
    EXPECT_EQ(s.TotMs, 1000);
}

// Rates outside the known families (96000, 37800) fall back to 44100 with factor 1. Half and
// quarter rates play at their multiplied family rate, for example 11025*4 = 44100 and 8000*4 =
// 32000.
INSTANTIATE_TEST_SUITE_P(
    Rates, RateFamilies,
    ::testing::Values(FamilyCase{44100, 44100, 44100, 1}, FamilyCase{32000, 32000, 32000, 1},
                      FamilyCase{22050, 22050, 44100, 2}, FamilyCase{24000, 24000, 48000, 2},
                      FamilyCase{8000, 8000, 32000, 4}, FamilyCase{11025, 11025, 44100, 4},
                      FamilyCase{96000, 44100, 44100, 1}, FamilyCase{37800, 44100, 44100, 1}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) {
        // Test names are built from the rate, so each rate may appear only once in the list.
        return "Rate" + std::to_string(info.param.rate);
    });

// bext and JUNK come before fmt, fact follows it, and the fmt body is 18 bytes. The loader has to
// walk the chunks rather than assume the 44-byte canonical layout.
TEST_F(Recording, FormatComesFromTheRealFmtChunk) {
    put("A.WAV", WaveBuilder()
                     .chunk("bext", Audio(602, 7))
                     .chunk("JUNK", std::string(28, '\0'))
                     .fmt(2, 48000, 16, 18)
                     .chunk("fact", le32(100))
                     .data(Audio(400))
                     .build());
    const SygnalType s = load("A.WAV");
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.SampleRate, 48000);
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.FmtSize, 18u);
    // The audio's byte offset is the 12-byte RIFF header, plus each chunk's 8-byte header and
    // body, plus the data chunk header. DataStart holds that offset in words, hence the division
    // by 2, and 400 audio bytes give DataLength 200.
    const int64_t dataBody = 12 + (8 + 602) + (8 + 28) + (8 + 18) + (8 + 4) + 8;
    EXPECT_EQ(s.DataStart, dataBody / 2);
    EXPECT_EQ(s.DataLength, 200);
}

TEST_F(Recording, AHardStoppedRecorderFileLoadsToItsEnd) {
    // The data chunk declares size 0 and the RIFF size is 0, yet 17640 bytes follow. The loader
    // takes the audio up to the end of the file: 17640 / 176400 bytes per second = 100 ms.
    put("A.WAV", WaveBuilder().fmt(2, 44100, 16).chunkWithSize("data", 0, Audio(17640)).build(0));
    const SygnalType s = load("A.WAV");
    EXPECT_EQ(s.DataLength, 17640 / 2);
    EXPECT_EQ(s.TotMs, 100);
    // A declared data length far beyond the file is likewise cut to the bytes actually present.
    put("B.WAV",
        WaveBuilder().fmt(2, 44100, 16).chunkWithSize("data", 0x7FFFFFF0, Audio(17640)).build());
    EXPECT_EQ(load("B.WAV").DataLength, 17640 / 2);
}

TEST_F(Recording, AWaveWithoutDataLoadsEmptyAndUnreadableOnesAreBadFormat) {
    // At least 44 bytes, no "data" chunk: loads with length 0.
    for (const std::string& bytes :
         {WaveBuilder().fmt(2, 44100, 16).chunk("JUNK", std::string(8, '\0')).build(),
          CanonicalWave("")}) {
        put("A.WAV", bytes);
        SygnalType s = load("A.WAV");
        EXPECT_EQ(LastIoError, 0) << bytes.size();
        EXPECT_EQ(s.DataLength, 0);
        EXPECT_EQ(s.TotMs, 0);
    }
    // Only the RIFF header and the fmt chunk, 36 bytes in all.
    const std::string fmtOnly = WaveBuilder().fmt(2, 44100, 16).build();  // 36 bytes
    // Each of these must fail with errBadFormat: 20 bytes of junk, a bare RIFF/WAVE header, an
    // RF64 header, the fmt-only file, and the fmt-only file followed by a data tag with no
    // complete size.
    for (const std::string& bytes :
         {std::string(20, 'x'), std::string("RIFF1234WAVE"),
          std::string("RF64") + std::string(60, '\0'), fmtOnly, fmtOnly + "data" + "\0\0\0"}) {
        put("B.WAV", bytes);
        SygnalType s = load("B.WAV");
        EXPECT_EQ(LastIoError, platform::errBadFormat) << bytes.size();
        // Even on a bad format, the record gets the placeholder values DataStart 22 and 44100 Hz.
        EXPECT_EQ(s.DataStart, 22);  // the placeholder
        EXPECT_EQ(s.SampleRate, 44100);
    }
    // A file that does not exist is also reported as errBadFormat by LoadRecording.
    load("MISSING.WAV");
    EXPECT_EQ(LastIoError, platform::errBadFormat);
}

// 1000000 bytes are 500000 words. At 128 kbit/s, which is 16 bytes per ms, 1000000 / 16 = 62500
// ms. DataStart is 0 because the header is the first byte.
TEST_F(Recording, Mp3OfAMillionBytesAt128Kbps) {
    mpegFile("A.MP3", "\xFF\xFB\x90\x64", 1000000);
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.Kind, kindMp3);
    EXPECT_EQ(s.BitRate, 128);
    EXPECT_EQ(s.SampleRate, 44100);
    EXPECT_EQ(s.PlayRate, 44100);
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.DataStart, 0);
    EXPECT_EQ(s.DataLength, 500000);
    EXPECT_EQ(s.TotMs, 62500);
    // With neither a sidecar nor an INFO chunk, the default title is filled in.
    EXPECT_EQ(s.Title, "Nie ma opisu");
}

// At 192 kbit/s, which is 24 bytes per ms, 600000 bytes give 25000 ms.
TEST_F(Recording, Mp2At192KbpsAndSingleChannel) {
    mpegFile("A.MP2", "\xFF\xFD\xA4\xC4", 600000);
    const SygnalType s = load("A.MP2");
    EXPECT_EQ(s.Kind, kindMp2);
    EXPECT_EQ(s.BitRate, 192);
    EXPECT_EQ(s.SampleRate, 48000);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_EQ(s.TotMs, 25000);
}

// The first byte is not 0xFF, so the header is expected at byte 760, behind the RIFF-looking
// prefix. The duration still counts all 100000 bytes: 50000 words * 16 / 64 = 12500 ms.
TEST_F(Recording, AnMpegFileNotStartingWithFFIsReadAt760) {
    mpegFile("A.MP3", "\xFF\xFB\x50\x00", 100000, 760, "RIFFxxxx");  // 64 kbit/s, 44100
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(s.BitRate, 64);
    EXPECT_EQ(s.TotMs, 100000 / 2 * 16 / 64);
    // Three bytes cannot hold a frame header, so the load ends with some non-zero error.
    put("B.MP3", "abc");
    load("B.MP3");
    EXPECT_NE(LastIoError, 0);
}

// The size bytes are syncsafe: 0x0F*128 + 0x50 = 1920 + 80 = 2000 bytes of tag body after the
// 10-byte tag header.
TEST_F(Recording, AnId3v2TagIsSkippedToTheFirstFrame) {
    // Tag of 2000 + 10 bytes; the frame after it is confirmed by the next one.
    std::string tag = std::string("ID3\x03\x00\x00", 6) + std::string{0, 0, 0x0F, 0x50};
    tag.resize(2010, '\xFF');  // padding that looks like sync bytes must not fool it
    // The last tag byte is a zero, so no sync run continues straight into the first real frame.
    tag[2009] = 0;
    const std::string frame =
        std::string("\xFF\xFB\x90\x64") + std::string(413, '\0');  // 417 bytes
    std::string bytes = tag;
    // Twenty 417-byte frames, so each header has another one exactly 417 bytes later, which is
    // what confirms the first frame.
    for (int i = 0; i < 20; ++i) bytes += frame;
    put("A.MP3", bytes);
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.BitRate, 128);
    // DataStart 1005 words is byte 2010, just after the tag. The frames alone give DataLength
    // 20*417/2 = 4170 words.
    EXPECT_EQ(s.DataStart, 2010 / 2);
    EXPECT_EQ(s.DataLength, 20 * 417 / 2);
    EXPECT_EQ(s.TotMs, (20 * 417 / 2) * 16 / 128);
}

// The tag declares 20 bytes, and the rest of the 200-byte file is 'x' filler with no frame, so the
// load fails with errBadFormat.
TEST_F(Recording, AnId3v2TagWithoutFramesIsBadFormat) {
    std::string tag = std::string("ID3\x03\x00\x00", 6) + std::string{0, 0, 0, 20};
    tag.resize(200, 'x');
    put("A.MP3", tag);
    load("A.MP3");
    EXPECT_EQ(LastIoError, platform::errBadFormat);
}

// The Xing tag sits 32 bytes after the header, with flags 1 and a count of 1000 frames. 1000 *
// 1152 * 1000 / 44100 = 26122 ms. BitRate is then the file's bits over that time, rounded:
// (2400000 + 13061) / 26122 = 92.
TEST_F(Recording, AXingHeaderGivesTheDurationFromTheFrameCount) {
    std::string frame = std::string("\xFF\xFB\x90\x64") + std::string(32, '\0') + "Xing" +
                        std::string{0, 0, 0, 1} + std::string{0, 0, 0x03, (char)0xE8};  // 1000
    frame.resize(417, '\0');
    mpegFile("A.MP3", frame, 300000);
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(s.TotMs, static_cast<int32_t>(1000LL * 1152 * 1000 / 44100));
    EXPECT_EQ(s.BitRate, static_cast<uint16_t>((300000LL * 8 + s.TotMs / 2) / s.TotMs));
}

// The same count under "Info" is ignored for timing. 300000 bytes are 150000 words, and 150000 *
// 16 / 128 = 18750 ms.
TEST_F(Recording, AConstantBitRateInfoHeaderKeepsTheDurationFromTheBitRate) {
    // The same frame count in a CBR "Info" header: the bit rate still decides.
    std::string frame = std::string("\xFF\xFB\x90\x64") + std::string(32, '\0') + "Info" +
                        std::string{0, 0, 0, 1} + std::string{0, 0, 0x03, (char)0xE8};  // 1000
    frame.resize(417, '\0');
    mpegFile("A.MP3", frame, 300000);
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(s.BitRate, 128);
    EXPECT_EQ(s.DataLength, 150000);
    EXPECT_EQ(s.TotMs, 150000 * 16 / 128);
}

// The layer code is the reserved one, so BitRate and duration stay 0. The load itself succeeds and
// the rate still reads 44100.
TEST_F(Recording, TheReservedLayerCodeGivesNoBitRateAndNoDuration) {
    mpegFile("A.MP3", "\xFF\xF9\x90\x64", 100000);
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.BitRate, 0);
    EXPECT_EQ(s.TotMs, 0);
    EXPECT_EQ(s.SampleRate, 44100);
}

// The MPEG-2 tables supply 22050 Hz and 32 kbit/s. At 32 kbit/s, which is 4 bytes per ms, 16000
// bytes give 4000 ms.
TEST_F(Recording, MpegTwoFramesUseTheirOwnRatesAndBitRates) {
    mpegFile("A.MP3", "\xFF\xF3\x40\xC4", 16000);  // MPEG-2 layer III 32 kbit/s 22050 Hz mono
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(s.SampleRate, 22050);
    EXPECT_EQ(s.BitRate, 32);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_EQ(s.TotMs, 4000);
}

// Without any description, the start-side cues are 0, the end-side cues equal TotMs (2500), and
// Mix and LpP hold -1.
TEST_F(Recording, WithoutAnyDescriptionTheCueTimesSpanTheRecording) {
    put("A.WAV", CanonicalWave(Audio(441000)));
    const SygnalType s = load("A.WAV");
    EXPECT_EQ(s.Title, "Nie ma opisu");
    EXPECT_EQ(CurrentOpis.Tyt, "Nie ma opisu");
    EXPECT_EQ(s.IntMs, 0);
    EXPECT_EQ(s.NwPMs, 0);
    EXPECT_EQ(s.FInMs, 0);
    EXPECT_EQ(s.NwKMs, 2500);
    EXPECT_EQ(s.FOuMs, 2500);
    EXPECT_EQ(s.OutMs, 2500);
    EXPECT_EQ(s.MixMs, -1);
    EXPECT_EQ(s.LpPMs, -1);
}

// 4294967295 frames * 1152 / 44100 Hz is far beyond int32, so TotMs is held at INT32_MAX. OutMs,
// which defaults to TotMs, must stay there too rather than wrap.
TEST_F(Recording, AHugeFrameCountDoesNotOverflowTheOutroPosition) {
    // Found by fuzzing: a Xing frame count of 2^32 - 1 gives the longest duration there is.
    std::string frame = std::string("\xFF\xFB\x90\x64") + std::string(32, '\0') + "Xing" +
                        std::string{0, 0, 0, 1} + std::string(4, '\xFF');
    frame.resize(417, '\0');
    mpegFile("A.MP3", frame, 2000);
    const SygnalType s = load("A.MP3");
    EXPECT_EQ(s.TotMs, INT32_MAX);
    EXPECT_EQ(s.OutMs, INT32_MAX);
}

// 3200000 bytes at 8000 Hz mono 16-bit give 200 s. The sidecar's times are out of order, and the
// intro is negative.
TEST_F(Recording, CueTimesAreBroughtIntoOrder) {
    sparseWave("A.WAV", 1, 8000, 3200000);  // 200 s
    put("A.DAT",
        "Out=00:05.000\r\nNwP=00:10.000\r\nFIn=00:04.000\r\nNwK=00:09.000\r\n"
        "FOu=00:01.000\r\nInt=-00:01.000\r\nMix=12\r\n");
    const SygnalType s = load("A.WAV");
    EXPECT_EQ(s.TotMs, 200000);
    // Out=00:05.000 comes back as 195000, 5 s before the 200 s end.
    EXPECT_EQ(s.OutMs, 195000);
    EXPECT_EQ(s.NwPMs, 10000);
    EXPECT_EQ(s.FInMs, 10000);   // before the new start: moved to it
    EXPECT_EQ(s.NwKMs, 200000);  // at or before the new start: moved to the end
    EXPECT_EQ(s.FOuMs, 200000);
    // The negative intro is raised to 0, and Mix's bare 12 is read as seconds, giving 12000 ms.
    EXPECT_EQ(s.IntMs, 0);
    EXPECT_EQ(s.MixMs, 12000);
}

// The ICMT item of the INFO chunk gives the title over the sidecar's Tyt, while sidecar keys that
// the chunk lacks, such as Pta, are still taken. B.WAV has no INFO chunk, so its sidecar title is
// used.
TEST_F(Recording, TheChunkTitleWinsOverTheSidecarTitle) {
    put("A.WAV",
        WaveBuilder().fmt(2, 44100, 16).data(Audio(100)).info({{"ICMT", "Chunk"}}).build());
    put("A.DAT", "Tyt=Sidecar\r\nPta=Album\r\n");
    SygnalType s = load("A.WAV");
    EXPECT_EQ(s.Title, "Chunk");
    EXPECT_EQ(CurrentOpis.Tyt, "Chunk");
    EXPECT_EQ(CurrentOpis.Pta, "Album");
    put("B.WAV", CanonicalWave(Audio(100)));
    put("B.DAT", "Tyt=Sidecar\r\n");
    s = load("B.WAV");
    EXPECT_EQ(s.Title, "Sidecar");
}

// Take.wav and TAKE.WAV are two files on this drive, each with its own sidecar. Audycja.wav's
// sidecar exists only as audycja.dat. AUDYCJA.WAV has no file of its own spelt that way, yet it
// must reach the same recording and sidecar.
TEST_F(Recording, ARecordingLoadsTheSameWhateverCaseItIsSpeltIn) {
    // Case twins, each with its own sidecar, and one recording whose sidecar is spelt in
    // another case than the recording.
    put("Take.wav", CanonicalWave(Audio(17640)));  // 100 ms
    put("Take.DAT", "Tyt=Small\r\n");
    put("TAKE.WAV", CanonicalWave(Audio(52920)));  // 300 ms
    put("TAKE.DAT", "Tyt=Capital\r\n");
    // 8820 bytes of mono 16-bit audio at 22050 Hz (44100 bytes per second) last 200 ms.
    put("Audycja.wav", WaveBuilder().fmt(1, 22050, 16).data(Audio(8820)).build());  // 200 ms
    put("audycja.dat", "Tyt=Other case\r\n");
    const struct {
        const char* path;
        const char* title;
        int32_t totMs;
    } cases[] = {
        {"Take.wav", "Small", 100},
        {"TAKE.WAV", "Capital", 300},
        {"Audycja.wav", "Other case", 200},
        {"AUDYCJA.WAV", "Other case", 200},
    };
    for (const auto& c : cases) {
        const SygnalType s = load(c.path);
        EXPECT_EQ(s.Title.str(), c.title) << c.path;
        EXPECT_EQ(s.TotMs, c.totMs) << c.path;
        // A load without the description must give the same header values as the full load.
        const SygnalType header = load(c.path, false);
        EXPECT_EQ(header.TotMs, c.totMs) << c.path;
        EXPECT_EQ(header.FileSampleRate, s.FileSampleRate) << c.path;
        EXPECT_EQ(header.Channels, s.Channels) << c.path;
    }
}

// The chunk carries standard ids such as ICMT and IKEY, and lower-case ids such as iprg, which the
// load puts into Prg.
TEST_F(Recording, FieldsOnlyTheChunkCarriesSurviveALoadAndASave) {
    const std::vector<std::pair<std::string, std::string>> items = {
        {"ICMT", "Title"}, {"ICRD", "2020-05-06"}, {"IENG", "Jan"},      {"IKEY", "klucz"},
        {"ISFT", "Prog"},  {"ipta", "InfoAlbum"},  {"iprg", "Audycja"},  {"iobw", "30"},
        {"idah", "1"},     {"iarh", "0"},          {"idyr", "Dyrygent"}, {"iA3z", "z3"},
        {"iA3t", "t3"},    {"incd", "1"}};
    put("A.WAV", WaveBuilder().fmt(2, 44100, 16).data(Audio(4000)).info(items).build());
    put("A.DAT", "Tyt=Title\r\nPta=SidecarAlbum\r\nEng=Sidecar\r\n");
    SygnalType s = load("A.WAV");
    EXPECT_EQ(CurrentOpis.Pta, "SidecarAlbum");  // the sidecar wins for its keys
    EXPECT_EQ(CurrentOpis.Eng, "Sidecar");
    EXPECT_EQ(CurrentOpis.Prg, "Audycja");
    // TimesToOpis is called before each save here, so that the stored time texts match the
    // record's times.
    TimesToOpis(s, CurrentOpis);
    SaveRecording(s);

    // Clearing first proves that every value checked below comes back from the saved files, not
    // from the earlier load.
    ClearOpis(CurrentOpis);
    load("A.WAV");
    // Crd, Key, Sft and the lower-case items exist only in the chunk, so they show that the save
    // wrote them back. Pta and Eng keep the sidecar's values.
    EXPECT_EQ(CurrentOpis.Crd, "2020-05-06");
    EXPECT_EQ(CurrentOpis.Eng, "Sidecar");
    EXPECT_EQ(CurrentOpis.Key, "klucz");
    EXPECT_EQ(CurrentOpis.Sft, "Prog");
    EXPECT_EQ(CurrentOpis.Pta, "SidecarAlbum");
    EXPECT_EQ(CurrentOpis.Prg, "Audycja");
    EXPECT_EQ(CurrentOpis.Obw, "30");
    EXPECT_EQ(CurrentOpis.Dah, "1");
    EXPECT_EQ(CurrentOpis.Arh, "0");
    EXPECT_EQ(CurrentOpis.Dyr, "Dyrygent");
    EXPECT_EQ(CurrentOpis.A3z, "z3");
    EXPECT_EQ(CurrentOpis.A3t, "t3");
    EXPECT_EQ(CurrentOpis.Ncd, "1");
}

// The expected file is built from the same builders: the header from BuildWaveHeader, the
// unchanged audio, then the INFO chunk. The RIFF size at bytes 4 to 7 is patched to the total
// minus 8, and the sidecar must equal SidecarText.
TEST_F(Recording, SavingACanonicalFileWritesHeaderAndChunkAsTheOriginalDid) {
    const std::string audio = Audio(8820);
    put("A.WAV", CanonicalWave(audio));
    SygnalType s = load("A.WAV");
    CurrentOpis.Tyt = "Nowy";
    CurrentOpis.Wyk = "Wykonawca";
    TimesToOpis(s, CurrentOpis);
    SaveRecording(s);
    EXPECT_EQ(LastIoError, 0);
    SygnalWAVType wav;
    BuildWaveHeader(s, wav);
    const std::string chunk = BuildInfoChunk(CurrentOpis);
    std::string expected = std::string(wav.Header.begin(), wav.Header.end()) + audio + chunk;
    const std::string riffSize = le32(static_cast<uint32_t>(expected.size() - 8));
    expected.replace(4, 4, riffSize);
    EXPECT_EQ(get("A.WAV"), expected);
    EXPECT_EQ(get("A.DAT"), SidecarText(s, CurrentOpis));
}

// 96000 Hz loads into the 44100 family. The save must still keep the fmt chunk as it was, with
// 96000 at byte 24 and the byte rate 96000*2*2 = 384000 at byte 28.
TEST_F(Recording, ARateOutsideTheTableKeepsItsOwnRateAndByteRate) {
    const std::string original = WaveBuilder().fmt(2, 96000, 16).data(Audio(3840)).build();
    put("A.WAV", original);
    SygnalType s = load("A.WAV");
    EXPECT_EQ(s.SampleRate, 44100);
    CurrentOpis.Tyt = "x";
    SaveRecording(s);
    const std::string after = get("A.WAV");
    // The 36 bytes from offset 12 cover the fmt chunk and what directly follows it; they must be
    // identical after the save.
    EXPECT_EQ(after.substr(12, 36), original.substr(12, 36));
    EXPECT_EQ(getLe32(after, 24), 96000u);
    EXPECT_EQ(getLe32(after, 28), 384000u);
}

TEST_F(Recording, AFileTheWriterRefusesStaysUnchangedAndSoDoesItsSidecar) {
    // The refused layouts are an RF64 file, a file with two data chunks, 9 trailing bytes that
    // form no chunk, and a LIST chunk that claims 999 bytes but holds 6.
    const std::vector<std::string> refused = {
        "RF64" + le32(0xFFFFFFFF) + "WAVE" + "ds64" + le32(28) + std::string(28, '\0') + "fmt " +
            le32(16) + std::string(16, '\1') + "data" + le32(0xFFFFFFFF) + Audio(100),
        WaveBuilder().fmt(2, 44100, 16).data(Audio(100)).data(Audio(50)).build(),
        WaveBuilder().fmt(2, 44100, 16).data(Audio(100)).raw(std::string(9, '\x01')).build(),
        WaveBuilder()
            .fmt(2, 44100, 16)
            .data(Audio(100))
            .chunkWithSize("LIST", 999, "INFOab")
            .build(),
    };
    // The first pass runs with a sidecar and the second without one. Each save must fail before
    // either file changes, and it must not create a sidecar where none existed.
    for (std::size_t i = 0; i < 2 * refused.size(); ++i) {
        // Each layout once with a sidecar, once without one.
        const bool withSidecar = i < refused.size();
        const std::string& bytes = refused[i % refused.size()];
        put("A.WAV", bytes);
        // Removing A.DAT before each case clears whatever sidecar the previous case left.
        std::filesystem::remove(drive.hostPath("A.DAT"));
        if (withSidecar) drive.writeFile("A.DAT", "Tyt=Stary\r\n");
        // The record is filled by hand with no load, so the save runs on exactly these format
        // fields.
        SygnalType s;
        s.FileName = win("A.WAV");
        s.Kind = kindWav;
        s.Channels = 2;
        s.SampleRate = 44100;
        s.FmtSize = 16;
        s.FormatTag = 1;
        CurrentOpis.Tyt = "Nowy";
        EXPECT_THROW(SaveRecording(s), services::EInOutError) << i;
        EXPECT_EQ(LastIoError, platform::errBadFormat) << i;
        EXPECT_EQ(get("A.WAV"), bytes) << i;
        EXPECT_EQ(drive.exists("A.DAT"), withSidecar) << i;
        if (withSidecar) {
            EXPECT_EQ(get("A.DAT"), "Tyt=Stary\r\n") << i;
        }
    }
}

// The save throws on an 8-bit file and leaves its bytes exactly as they were.
TEST_F(Recording, AnEightBitFileIsNeverGivenASixteenBitHeader) {
    const std::string original = WaveBuilder().fmt(1, 8000, 8).data(Audio(800)).build();
    put("A.WAV", original);
    SygnalType s = load("A.WAV");
    CurrentOpis.Tyt = "x";
    EXPECT_THROW(SaveRecording(s), services::EInOutError);
    EXPECT_EQ(get("A.WAV"), original);
}

// For an MP3, the save writes only A.DAT. The audio file is compared byte for byte, and a reload
// reads Wyk back from the sidecar.
TEST_F(Recording, AnMpegRecordingGetsOnlyItsSidecar) {
    mpegFile("A.MP3", "\xFF\xFB\x90\x64", 5000);
    const std::string before = get("A.MP3");
    SygnalType s = load("A.MP3");
    CurrentOpis.Wyk = "Artysta";
    SaveRecording(s);
    EXPECT_EQ(get("A.MP3"), before);
    EXPECT_NE(get("A.DAT").find("Wyk=Artysta\r\n"), std::string::npos);
    ClearOpis(CurrentOpis);
    load("A.MP3");
    EXPECT_EQ(CurrentOpis.Wyk, "Artysta");
}

// A.DAT is made a directory, so reading the sidecar throws. The file access mode must still be
// ReadWrite afterwards.
TEST_F(Recording, TheLoaderAlwaysReturnsToReadWrite) {
    put("A.WAV", CanonicalWave(Audio(100)));
    drive.makeDir("A.DAT");
    SygnalType s;
    s.FileName = win("A.WAV");
    EXPECT_THROW(LoadRecording(s, true), services::EInOutError);
    EXPECT_EQ(platform::fileAccessMode(), platform::FileAccess::ReadWrite);
}

// For a missing file, RecordingDurationOf returns 0 and leaves CurrentOpis alone. For a real file
// it loads the description, here replacing the title with the default one.
TEST_F(Recording, DurationOfAMissingFileIsZeroAndLeavesCurrentOpis) {
    CurrentOpis.Tyt = "untouched";
    EXPECT_EQ(RecordingDurationOf(win("NONE.WAV")), 0);
    EXPECT_EQ(CurrentOpis.Tyt, "untouched");
    put("A.WAV", CanonicalWave(Audio(441000)));
    EXPECT_EQ(RecordingDurationOf(win("A.WAV")), 2500);
    EXPECT_EQ(CurrentOpis.Tyt, "Nie ma opisu");
}

// The first two checks time DataLength by BitRate: 200000000 * 16 / 128 = 25000000 ms, and the
// product needs more than 32 bits. A zero BitRate or zero Channels gives 0 instead of a division
// by zero. For kindSig, 88200 words on 2 channels at 44100 Hz give 1000 ms.
TEST(RecordingDuration, MpegUsesBitRateAndOthersTheSampleRate) {
    SygnalType s;
    s.Kind = 22;
    s.DataLength = 200000000;  // the 32-bit product would overflow
    s.BitRate = 128;
    EXPECT_EQ(RecordingDuration(s), 25000000);
    s.BitRate = 0;
    EXPECT_EQ(RecordingDuration(s), 0);
    s.Kind = kindSig;
    s.DataLength = 88200;
    s.Channels = 0;
    s.SampleRate = 44100;
    EXPECT_EQ(RecordingDuration(s), 0);
    s.Channels = 2;
    EXPECT_EQ(RecordingDuration(s), 1000);
}

// Variant 1 gives a SIG placeholder with DataStart and Position 512. Variant 2 gives a WAV with
// DataEnd 22, 44100 Hz and FrKMs -1. Variant 3 gets the same WAV name as variant 2, and Changed
// survives every call.
TEST(MakePlaceholder, TheTwoVariants) {
    SygnalType s;
    s.Changed = 5;
    MakePlaceholder(s, 1);
    EXPECT_EQ(s.FileName, "Nie_ma.SIG");
    EXPECT_EQ(s.Kind, kindSig);
    EXPECT_EQ(s.DataStart, 512);
    EXPECT_EQ(s.Position, 512);
    EXPECT_EQ(s.Changed, 5);
    MakePlaceholder(s, 2);
    EXPECT_EQ(s.FileName, "Nie_ma.WAV");
    EXPECT_EQ(s.Kind, kindWav);
    EXPECT_EQ(s.DataEnd, 22);
    EXPECT_EQ(s.Title, "Bez opisu");
    EXPECT_EQ(s.SampleRate, 44100);
    EXPECT_EQ(s.FrKMs, -1);
    MakePlaceholder(s, 3);
    EXPECT_EQ(s.FileName, "Nie_ma.WAV");
}

// Each case is one file passed to CheckRecordingFile. boxes lists the message boxes expected, in
// order, by kind and by first line in UTF-8.
struct CheckCase {
    const char* name;
    std::string file;   // name on the drive
    std::string bytes;  // empty: no file
    bool result;
    std::vector<std::pair<testsupport::BoxKind, std::string>> boxes;  // UTF-8 line 1
};

class CheckRecording : public Recording, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckRecording, ShowsWhyAFileCannotBeDescribed) {
    const CheckCase& c = GetParam();
    if (!c.bytes.empty()) put(c.file, c.bytes);
    // The presenter is created before the check so that it collects the boxes the check shows.
    testsupport::ScriptedPresenter presenter;
    EXPECT_EQ(CheckRecordingFile(win(c.file)), c.result);
    ASSERT_EQ(presenter.shown().size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        EXPECT_EQ(presenter.shown()[i].Kind, c.boxes[i].first);
        // The expected first line is converted to Windows-1250 before comparing, since that is the
        // form the presenter receives.
        EXPECT_EQ(presenter.shown()[i].Line1, platform::utf8ToWin1250(c.boxes[i].second));
    }
}

using testsupport::BoxKind;
// A non-PCM 8-bit file shows both of these messages, the PCM one first.
const std::string kPcm16 = "Program obsługuje tylko zbiory 16 bitowe";
const std::string kPcmOnly = "Program obsługuje tylko zbiory w formacie PCM";

// 8-bit PCM fails on bit depth alone, while 8-bit with format tag 6 fails on both checks. Eight
// channels show an information box rather than an error. A missing MP3 shows an error, and the
// good WAVE and MP3 show nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckRecording,
    ::testing::Values(
        CheckCase{"Good", "A.WAV", CanonicalWave(Audio(100)), true, {}},
        CheckCase{"EightBitPcm",
                  "A.WAV",
                  WaveBuilder().fmt(1, 8000, 8).data(Audio(10)).build(),
                  false,
                  {{BoxKind::Error, kPcm16}}},
        CheckCase{"EightBitNotPcm",
                  "A.WAV",
                  WaveBuilder().fmt(1, 8000, 8, 16, 6).data(Audio(10)).build(),
                  false,
                  {{BoxKind::Error, kPcmOnly}, {BoxKind::Error, kPcm16}}},
        CheckCase{"EightTracks",
                  "A.WAV",
                  WaveBuilder().fmt(8, 44100, 16).data(Audio(160)).build(),
                  false,
                  {{BoxKind::Info, "Zbiór 8-śladowy"}}},
        CheckCase{"NotRiff",
                  "A.WAV",
                  std::string(100, 'x'),
                  false,
                  {{BoxKind::Error, "Nieprawidłowy format zbioru"}}},
        CheckCase{"MissingMp3", "A.MP3", "", false, {{BoxKind::Error, "Nie odnaleziono zbioru"}}},
        CheckCase{
            "Mp3", "A.MP3", std::string("\xFF\xFB\x90\x64") + std::string(100, '\0'), true, {}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A missing recording is an error even though its sidecar remains, and an MP3 too short for a
// header is errBadFormat.
TEST_F(Recording, AnMpegFileThatCannotBeReadStaysAnErrorBesideItsSidecar) {
    put("A.DAT", "Tyt=Zostal opis\r\n");  // a missing recording, its sidecar left behind
    put("B.MP3", "abc");                  // too short for a frame header
    put("B.DAT", "Tyt=Opis\r\n");
    put("C.MP3", std::string("\xFF\xFB\x90\x64") + std::string(100, '\0'));
    put("C.DAT", "Tyt=Opis\r\n");
    struct Case {
        const char* file;
        bool result;
        int error;  // the number whose message is shown, 0 for none
    };
    // A.MP3 does not exist and expects error 2, B.MP3 expects errBadFormat, and C.MP3 has a
    // readable frame and shows no box.
    for (const Case& c : {Case{"A.MP3", false, 2}, Case{"B.MP3", false, platform::errBadFormat},
                          Case{"C.MP3", true, 0}}) {
        testsupport::ScriptedPresenter presenter;
        EXPECT_EQ(CheckRecordingFile(win(c.file)), c.result) << c.file;
        if (c.error == 0) {
            EXPECT_TRUE(presenter.shown().empty()) << c.file;
        } else {
            ASSERT_EQ(presenter.shown().size(), 1u) << c.file;
            // The first line is the error's own text, and the second line must name the file.
            EXPECT_EQ(presenter.shown()[0].Line1, services::ErrorText(c.error)) << c.file;
            EXPECT_NE(presenter.shown()[0].Line2.find(win(c.file)), std::string::npos) << c.file;
        }
    }
    // Loading the missing recording still reads its sidecar, while LastIoError stays at 2.
    load("A.MP3");
    EXPECT_EQ(LastIoError, 2);
    EXPECT_EQ(CurrentOpis.Tyt, "Zostal opis");  // the sidecar is still read
}

// The eight-channel information box also carries a second line.
TEST_F(Recording, CheckShowsTheSecondLineOfTheEightTrackInfo) {
    put("A.WAV", WaveBuilder().fmt(8, 44100, 16).data(Audio(160)).build());
    testsupport::ScriptedPresenter presenter;
    EXPECT_FALSE(CheckRecordingFile(win("A.WAV")));
    EXPECT_EQ(presenter.last().Line2, "(odtwarzany tylko z katalogu)");
}

// ---- technical data of every kind the catalog lists, against ffprobe ------------------------
// Each WAVE is built as sox 14.4 writes it ("sox -n -r RATE -c 2 -b BITS f.wav synth 2 sine
// 440"); ffprobe 5.1 ("-show_entries stream=sample_rate:format=duration") gave the rate and
// the duration in the table for those sox files, and 18260.915374 s for the 3 GB one.
struct KindCase {
    const char* name;
    uint16_t formatTag;
    uint32_t fmtSize;
    uint16_t bits;
    uint32_t rate;       // ffprobe sample_rate
    int32_t ffprobeMs;   // ffprobe duration, whole milliseconds
    bool editable;       // the description dialog may open it
};

class TechnicalData : public desctest::DescriptionsTest,
                      public ::testing::WithParamInterface<KindCase> {};

// Loading without the description must give the file's own rate. BlockAlign is channels * bits /
// 8, and TotMs must match ffprobe. CheckRecordingFile decides whether the dialog may open the
// file.
TEST_P(TechnicalData, RateAndDurationAreTheFilesOwn) {
    const KindCase& c = GetParam();
    // Two seconds at the file's rate, as stereo frames of frameBytes each.
    const uint32_t frames = c.rate * 2;  // two seconds
    const uint32_t frameBytes = 2u * c.bits / 8u;
    put("K.WAV", WaveBuilder()
                     .fmt(2, c.rate, c.bits, c.fmtSize, c.formatTag)
                     .data(std::string(std::size_t{frames} * frameBytes, '\x10'))
                     .build());
    SygnalType s;
    s.FileName = win("K.WAV");
    LoadRecording(s, false);
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.FileSampleRate, c.rate);
    EXPECT_EQ(s.BlockAlign, frameBytes);
    EXPECT_EQ(s.TotMs, c.ffprobeMs);
    testsupport::ScriptedPresenter boxes;
    EXPECT_EQ(CheckRecordingFile(win("K.WAV")), c.editable);
}

// Extensible 24-bit, 32-bit float and 8-bit files load with the right rate and duration but fail
// the check. 16-bit PCM passes even at 96000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TechnicalData,
    ::testing::Values(KindCase{"Pcm16At44100", 1, 16, 16, 44100, 2000, true},
                      KindCase{"Pcm16At96000", 1, 16, 16, 96000, 2000, true},
                      KindCase{"Pcm24Extensible", 0xFFFE, 40, 24, 44100, 2000, false},
                      KindCase{"Float32", 3, 18, 32, 44100, 2000, false},
                      KindCase{"Pcm8", 1, 16, 8, 44100, 2000, false}),
    testsupport::NameBy<&KindCase::name>{});

TEST_F(Recording, AThreeGigabyteWaveHasItsRealSizeAndDuration) {
    // 3221225472 bytes are more than INT32_MAX, so only a 64-bit DataBytes holds them. 3221225472
    // / 176400 bytes per second = 18260.915 s, so TotMs is 18260915.
    const uint32_t dataBytes = 3221225472u;  // 3 GiB, a hole on the disk
    sparseWave("BIG.WAV", 2, 44100, dataBytes);
    const SygnalType s = load("BIG.WAV", false);
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.DataBytes, int64_t{dataBytes});
    EXPECT_EQ(s.TotMs, 18260915);  // ffprobe: 18260.915374 s
}

}  // namespace
