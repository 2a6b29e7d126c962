// Saves checked from outside with libsndfile: round trips over many WAVE layouts, a save
// failed at every single file operation, and the MPEG fixtures against what libsndfile decodes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "descfixture.h"
#include "descriptions/infochunk.h"
#include "descriptions/recording.h"
#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "platform/file.h"
#include "platform/testhooks.h"
#include "services/paths.h"
#include "services/texthelpers.h"
#include "testnames.h"

using namespace descriptions;
using namespace testwave;

namespace {

// opened stays false when libsndfile refuses the file. samples holds the interleaved 16-bit
// values.
struct SoundFile {
    bool opened = false;
    SF_INFO info{};
    std::vector<short> samples;
};

// sf_readf_short counts whole frames, so the buffer is frames×channels values. When the open
// fails, the result has opened false and no samples.
SoundFile readWithSndfile(const std::filesystem::path& path) {
    SoundFile out;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &out.info);
    if (f == nullptr) return out;
    out.opened = true;
    out.samples.resize(static_cast<std::size_t>(out.info.frames * out.info.channels));
    sf_readf_short(f, out.samples.data(), out.info.frames);
    sf_close(f);
    return out;
}

// Builds each sample from two little-endian bytes, so 0x34,0x12 becomes 0x1234. An odd last byte
// is dropped.
std::vector<short> samplesOf(const std::string& audio) {
    std::vector<short> s(audio.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<short>(static_cast<uint8_t>(audio[2 * i]) |
                                  (static_cast<uint8_t>(audio[2 * i + 1]) << 8));
    }
    return s;
}

// A WAVE layout, its audio, where that audio starts, and the chunks that must survive.
struct Layout {
    const char* name;
    std::string bytes;
    std::string audio;
    std::vector<std::pair<std::string, std::string>> keep;  // id and body, in file order
    // Bytes expected after the RIFF end, such as an ID3v1 tag. Empty when nothing follows.
    std::string trailer;
};

// Lets gtest print only the layout name in messages, not the whole file.
void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

const std::string kAudio = Audio(17640, 5);  // 100 ms of 16-bit stereo at 44100 Hz
// 4411 bytes is odd, so the data chunk needs a pad byte, and the last three bytes are not a whole
// stereo frame.
const std::string kOddAudio = Audio(4411, 6);
const std::string kBext = Audio(602, 7);
// A cue list with a count of 1, followed by one point whose last field is the sample offset 441.
const std::string kCue = le32(1) + le32(1) + le32(0) + "data" + le32(0) + le32(0) + le32(441);
// An adtl label for cue id 1, with the zero-terminated text "cue".
const std::string kAdtl = "labl" + le32(8) + le32(1) + "cue" + '\0';
const std::string kTag = "TAG" + std::string(125, 't');
// Long values that a shorter description leaves out make the old chunk longer than the new.
const std::string kOldInfo = "INFO" + InfoItem("ICMT", "Stary tytul") +
                             InfoItem("iprg", "Audycja") + InfoItem("ikom", std::string(60, 'n')) +
                             InfoItem("iaut", std::string(60, 'a')) +
                             InfoItem("ipro", std::string(60, 's'));
// A short INFO list with one ISFT item. One layout places it before the data.
const std::string kFfmpegInfo = "INFO" + InfoItem("ISFT", "Lavf59.27.100");

// A PCM fmt body for 16-bit stereo at 44100 Hz: byte rate 44100×4=176400, block align 4. A size of
// 18 adds two zero bytes.
std::string fmt16(uint32_t size = 16) {
    std::string f = le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16);
    f.resize(size, '\0');
    return f;
}

// In each layout, keep lists what has to remain once INFO lists are dropped. The adtl LIST, JUNK
// with zero bytes and an id3 chunk all remain. DataSizeLargerThanFile expects data to hold only
// the audio that is really there.
std::vector<Layout> layouts() {
    using KV = std::vector<std::pair<std::string, std::string>>;
    return {
        {"Canonical", WaveBuilder().chunk("fmt ", fmt16()).data(kAudio).build(), kAudio,
         KV{{"fmt ", fmt16()}, {"data", kAudio}}, ""},
        {"BextBeforeFmt",
         WaveBuilder().chunk("bext", kBext).chunk("fmt ", fmt16()).data(kAudio).build(), kAudio,
         KV{{"bext", kBext}, {"fmt ", fmt16()}, {"data", kAudio}}, ""},
        {"Fmt18FactCue",
         WaveBuilder()
             .chunk("fmt ", fmt16(18))
             .chunk("fact", le32(4410))
             .chunk("cue ", kCue)
             .data(kAudio)
             .build(),
         kAudio, KV{{"fmt ", fmt16(18)}, {"fact", le32(4410)}, {"cue ", kCue}, {"data", kAudio}},
         ""},
        {"OddDataThenInfo",
         WaveBuilder().chunk("fmt ", fmt16()).data(kOddAudio).chunk("LIST", kOldInfo).build(),
         kOddAudio, KV{{"fmt ", fmt16()}, {"data", kOddAudio}}, ""},
        {"OddDataWithoutPad", WaveBuilder().chunk("fmt ", fmt16()).data(kOddAudio, false).build(),
         kOddAudio, KV{{"fmt ", fmt16()}, {"data", kOddAudio}}, ""},
        {"AdtlBeforeFinalInfo",
         WaveBuilder()
             .chunk("fmt ", fmt16())
             .data(kAudio)
             .list("adtl", kAdtl)
             .chunk("LIST", kOldInfo)
             .build(),
         kAudio, KV{{"fmt ", fmt16()}, {"data", kAudio}, {"LIST", "adtl" + kAdtl}}, ""},
        {"DataSizeLargerThanFile",
         WaveBuilder().chunk("fmt ", fmt16()).chunkWithSize("data", 10000000, kAudio).build(),
         kAudio, KV{{"fmt ", fmt16()}, {"data", kAudio}}, ""},
        {"DataSizeZero",
         WaveBuilder().chunk("fmt ", fmt16()).chunkWithSize("data", 0, kAudio).build(0), kAudio,
         KV{{"fmt ", fmt16()}, {"data", kAudio}}, ""},
        {"FfmpegInfoBeforeData",
         WaveBuilder().chunk("fmt ", fmt16()).chunk("LIST", kFfmpegInfo).data(kAudio).build(),
         kAudio, KV{{"fmt ", fmt16()}, {"data", kAudio}}, ""},
        {"InfoThenId3Chunk",
         WaveBuilder()
             .chunk("fmt ", fmt16())
             .data(kAudio)
             .chunk("LIST", kOldInfo)
             .chunk("id3 ", "ID3tag")
             .build(),
         kAudio, KV{{"fmt ", fmt16()}, {"data", kAudio}, {"id3 ", "ID3tag"}}, ""},
        {"Id3v1BehindTheRiff",
         WaveBuilder()
             .chunk("fmt ", fmt16())
             .data(kAudio)
             .chunk("LIST", kOldInfo)
             .build(std::nullopt, kTag),
         kAudio, KV{{"fmt ", fmt16()}, {"data", kAudio}}, kTag},
        {"JunkBeforeFmt",
         WaveBuilder()
             .chunk("JUNK", std::string(28, '\0'))
             .chunk("fmt ", fmt16())
             .data(kAudio)
             .build(),
         kAudio, KV{{"JUNK", std::string(28, '\0')}, {"fmt ", fmt16()}, {"data", kAudio}}, ""},
    };
}

class SaveChecks : public desctest::DescriptionsTest {
protected:
    // Chunks of a file this program wrote: a clean walk up to the RIFF end.
    std::vector<FoundChunk> chunksOf(const std::string& file) {
        // The walk is bounded by the RIFF size field, so trailer bytes after it are never taken as
        // chunks.
        return WalkChunks(file, 8 + getLe32(file, 4));
    }
    // Every chunk but the description and former descriptions, in order.
    std::vector<std::pair<std::string, std::string>> foreignChunks(const std::string& file) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const FoundChunk& c : chunksOf(file)) {
            // A JUNK whose body begins with INFO is a former description that was renamed in
            // place, so it counts as description too.
            if ((c.id == "LIST" || c.id == "JUNK") && c.body.rfind("INFO", 0) == 0) continue;
            out.emplace_back(c.id, c.body);
        }
        return out;
    }
    // Loads the copy with its description and changes a few fields and a cue time.
    SygnalType prepare(const std::string& name, const std::string& title) {
        SygnalType s;
        s.FileName = win(name);
        LoadRecording(s, true);
        EXPECT_EQ(LastIoError, 0);
        CurrentOpis.Tyt = title;
        CurrentOpis.Wyk = "Wykonawca \x92\x86";  // Mazovia letters
        CurrentOpis.Obw = "7";
        s.IntMs = 5;
        TimesToOpis(s, CurrentOpis);
        return s;
    }
};

class SaveRoundTrip : public SaveChecks, public ::testing::WithParamInterface<Layout> {};

// One save, then checks on the chunk list and trailer, on what libsndfile decodes, on what this
// program loads back, and on a second save.
TEST_P(SaveRoundTrip, KeepsEveryAudioByteAndEveryForeignChunk) {
    const Layout& c = GetParam();
    put("A.WAV", c.bytes);
    const SoundFile before = readWithSndfile(drive.hostPath("A.WAV"));
    ASSERT_TRUE(before.opened);
    SygnalType s = prepare("A.WAV", "Nowy tytu\x92");
    SaveRecording(s);
    EXPECT_EQ(LastIoError, 0);

    const std::string after = get("A.WAV");
    EXPECT_EQ(foreignChunks(after), c.keep);
    const std::vector<FoundChunk> chunks = chunksOf(after);
    ASSERT_FALSE(chunks.empty());
    // The new description is the last chunk. The RIFF ends right at its end, with no pad byte, so
    // the INFO body has an even length.
    EXPECT_EQ(chunks.back().id, "LIST");
    EXPECT_EQ(chunks.back().body.substr(0, 4), "INFO");
    const std::size_t riffEnd = 8 + getLe32(after, 4);
    EXPECT_EQ(riffEnd, chunks.back().offset + 8 + chunks.back().size);
    EXPECT_EQ(after.substr(riffEnd), c.trailer);

    const SoundFile sound = readWithSndfile(drive.hostPath("A.WAV"));
    ASSERT_TRUE(sound.opened);
    // Stereo 16-bit frames are 4 bytes, so 4411 odd audio bytes give 1102 frames, compared over
    // the first 4408 bytes.
    EXPECT_EQ(sound.info.frames, static_cast<sf_count_t>(c.audio.size() / 4));
    EXPECT_EQ(sound.samples, samplesOf(c.audio.substr(0, c.audio.size() / 4 * 4)));

    ClearOpis(CurrentOpis);
    SygnalType back;
    back.FileName = win("A.WAV");
    LoadRecording(back, true);
    EXPECT_EQ(CurrentOpis.Tyt, "Nowy tytu\x92");
    EXPECT_EQ(CurrentOpis.Wyk, "Wykonawca \x92\x86");
    EXPECT_EQ(CurrentOpis.Obw, "7");
    EXPECT_EQ(back.IntMs, 5);
    // DataLength counts 16-bit samples, audio bytes / 2. For 4411 bytes that is 2205.
    EXPECT_EQ(back.DataLength, static_cast<int32_t>(c.audio.size() / 2));

    // A second save changes nothing more.
    SaveRecording(back);
    // The second save has to leave the file byte-identical to the first.
    EXPECT_EQ(get("A.WAV"), after);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaveRoundTrip, ::testing::ValuesIn(layouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

class SaveFaults : public SaveChecks, public ::testing::WithParamInterface<Layout> {};

// Fails the n-th file operation of a save, for n = 1, 2, ... until a save gets through.
TEST_P(SaveFaults, AFailureAtAnyOperationLeavesAValidFile) {
    const Layout& c = GetParam();
    const std::vector<short> audio = samplesOf(c.audio.substr(0, c.audio.size() / 4 * 4));
    put("ORIG.WAV", c.bytes);
    const SoundFile original = readWithSndfile(drive.hostPath("ORIG.WAV"));
    // Only layouts that carry kOldInfo can check that the new list really is longer or shorter
    // than the old one.
    const bool hasOldInfo = c.bytes.find(kOldInfo) != std::string::npos;
    // Once with a longer, once with a shorter description than the file has.
    for (const bool longer : {true, false}) {
        const std::string title = longer ? std::string(60, 'L') : std::string("S");
        bool completed = false;
        int n = 1;
        for (; n < 200 && !completed; ++n) {
            put("A.WAV", c.bytes);
            put("A.DAT", "Tyt=Stary tytul\r\nPta=Album\r\n");
            SygnalType s = prepare("A.WAV", title);
            if (longer) {
                CurrentOpis.Kom = std::string(60, 'k');
                CurrentOpis.Aut = std::string(60, 'a');
                CurrentOpis.Pro = std::string(60, 'p');
            } else {
                CurrentOpis.Obw.clear();
                CurrentOpis.Wyk.clear();
                CurrentOpis.Kom.clear();
                CurrentOpis.Aut.clear();
                CurrentOpis.Pro.clear();
            }
            if (hasOldInfo && n == 1) {
                // Checked once per size: the new chunk, against the old list body plus its 8-byte
                // header.
                EXPECT_EQ(BuildInfoChunk(CurrentOpis).size() > kOldInfo.size() + 8, longer);
            }
            platform::resetFileOperationCount();
            platform::failNthFileOperation(n);
            bool threw = false;
            try {
                SaveRecording(s);
            } catch (const services::EInOutError&) {
                threw = true;
            }
            // The save is complete when it used fewer than n operations, which means the n-th
            // failure was never triggered. The cap of 200 stops a save that never completes.
            completed = platform::fileOperationCount() < n;
            // Turns the injected failure off again, so the reads and the reload below run
            // normally.
            platform::failNthFileOperation(0);
            if (completed) {
                EXPECT_FALSE(threw) << c.name;
            }
            // A reported failure means nothing changed, in either file.
            if (threw) {
                EXPECT_EQ(get("A.WAV"), c.bytes) << c.name << " operation " << n;
                EXPECT_EQ(get("A.DAT"), "Tyt=Stary tytul\r\nPta=Album\r\n")
                    << c.name << " operation " << n;
            }

            const std::string file = get("A.WAV");
            // The offset comes from the original bytes. The audio has to sit at that same offset,
            // so no save step moves the data.
            const std::size_t audioAt = c.bytes.find(c.audio);
            ASSERT_EQ(file.substr(audioAt, c.audio.size()), c.audio) << c.name << " op " << n;
            const SoundFile sound = readWithSndfile(drive.hostPath("A.WAV"));
            ASSERT_TRUE(sound.opened) << c.name << " operation " << n;
            // An untouched file reads as libsndfile read the original; any change so far
            // must leave all the audio readable.
            if (file == c.bytes) {
                EXPECT_EQ(sound.samples, original.samples) << c.name << " operation " << n;
            } else {
                EXPECT_EQ(sound.samples, audio) << c.name << " operation " << n;
            }

            // The program itself still reads it, and a later save can go through.
            ClearOpis(CurrentOpis);
            SygnalType back;
            back.FileName = win("A.WAV");
            LoadRecording(back, true);
            EXPECT_EQ(LastIoError, 0) << c.name << " operation " << n;
            EXPECT_EQ(back.DataLength, static_cast<int32_t>(c.audio.size() / 2));
            // The file left behind has to scan as writable, so a later save can work on it.
            EXPECT_TRUE(ScanRiffLayout(win("A.WAV")).writable()) << c.name << " op " << n;
            // Whatever happened, the title on disk is either the new one or the old one, never a
            // mixture.
            const bool isNew = CurrentOpis.Tyt == title;
            const bool isOld = CurrentOpis.Tyt == "Stary tytul";
            EXPECT_TRUE(isNew || isOld)
                << c.name << " op " << n << " title " << CurrentOpis.Tyt.str();
            // A save that reports no failure has written everything (only the removal of
            // its finished journal may have failed, which the next load completes).
            if (!threw) {
                EXPECT_TRUE(isNew) << c.name << " operation " << n;
            }
        }
        EXPECT_TRUE(completed) << c.name;
        // After the loop, n is two more than the number of operations a full save used, so this
        // requires at least two.
        EXPECT_GT(n, 3) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaveFaults, ::testing::ValuesIn(layouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// ---- MPEG fixtures -------------------------------------------------------------------------

struct MpegFixture {
    const char* file;
    int rate;
    int channels;
    // Bit rate expected from the loader in kbit/s. 0 means VBR, where the rate is an average and
    // is not checked.
    int bitRate;  // kbit/s the loader reports; 0: a VBR file (average rate, not checked)
};

class MpegFixtures : public desctest::DescriptionsTest,
                     public ::testing::WithParamInterface<MpegFixture> {};

TEST_P(MpegFixtures, RateChannelsAndDurationAgreeWithLibsndfile) {
    const MpegFixture& c = GetParam();
    const std::filesystem::path source = std::filesystem::path(SONVERA_FIXTURES_DIR) / c.file;
    std::ifstream in(source, std::ios::binary);
    ASSERT_TRUE(in) << source;
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The fixture is copied under an upper-case name before it is loaded.
    const std::string upper = services::UpperCasedAscii(c.file);
    put(upper, bytes.str());

    const SoundFile sound = readWithSndfile(drive.hostPath(upper));
    ASSERT_TRUE(sound.opened);
    SygnalType s;
    s.FileName = win(upper);
    LoadRecording(s, false);
    EXPECT_EQ(LastIoError, 0);
    EXPECT_EQ(s.SampleRate, sound.info.samplerate);
    EXPECT_EQ(s.SampleRate, c.rate);
    EXPECT_EQ(s.Channels, sound.info.channels);
    EXPECT_EQ(s.Channels, c.channels);
    const double soundMs = 1000.0 * sound.info.frames / sound.info.samplerate;
    // The tolerance takes 1152 samples per frame: about 26.12 ms at 44100 Hz, and 48 ms at 48000
    // Hz.
    const double frameMs = 1000.0 * 1152 / c.rate;
    if (c.bitRate != 0) {
        // Constant bit rate: the file's bits over the bit rate, even with an "Info" header.
        // That counts the encoder's delay and padding and the "Info" frame itself as sound,
        // so it may run up to three frames longer than what a decoder gives.
        EXPECT_EQ(s.BitRate, c.bitRate);
        // Bytes×8 divided by kbit/s gives milliseconds. For example, 16000 bytes at 128 kbit/s is
        // 1000 ms.
        EXPECT_EQ(s.TotMs, static_cast<int32_t>(s.DataBytes * 8 / c.bitRate)) << c.file;
        EXPECT_NEAR(s.TotMs, soundMs, 3 * frameMs) << c.file;
    } else {
        // A VBR length has to come within one frame of the decoded length.
        EXPECT_NEAR(s.TotMs, soundMs, frameMs) << c.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MpegFixtures,
                         ::testing::Values(MpegFixture{"cbr128_notag.mp3", 44100, 2, 128},
                                           MpegFixture{"id3v2_128k.mp3", 44100, 2, 128},
                                           MpegFixture{"vbr_xing.mp3", 44100, 2, 0},
                                           MpegFixture{"mpeg2_22k_mono.mp3", 22050, 1, 32},
                                           MpegFixture{"ffmpeg_22k_32k_info.mp3", 22050, 1, 32},
                                           MpegFixture{"tone48_192k.mp2", 48000, 2, 192}),
                         testsupport::NameBy<&MpegFixture::file>{});

// Here the match is exact to the truncated millisecond: frames×1000/rate in integer arithmetic.
TEST_F(SaveChecks, AVariableBitRateFileMatchesLibsndfileToTheMillisecond) {
    for (const char* file : {"vbr_xing.mp3"}) {
        std::ifstream in(std::filesystem::path(SONVERA_FIXTURES_DIR) / file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        put("A.MP3", bytes.str());
        const SoundFile sound = readWithSndfile(drive.hostPath("A.MP3"));
        ASSERT_TRUE(sound.opened);
        SygnalType s;
        s.FileName = win("A.MP3");
        LoadRecording(s, false);
        EXPECT_EQ(s.TotMs, sound.info.frames * 1000 / sound.info.samplerate) << file;
    }
}

}  // namespace
