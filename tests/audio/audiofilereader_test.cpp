// TAudioFileReader: blocks, times, seeking, failures, and the kinds of file it decodes.
#include "audio/audiofilereader.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "audiotest.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"

namespace {

using audio::EAudioReadError;
using audio::TAudioFileReader;
using audiotest::AudioTest;
using audiotest::WaveSpec;

using AudioFileReader = AudioTest;

// One second of 44.1 kHz 16-bit stereo: blockAlign is 2 channels × 2 bytes = 4, avgBytesPerSec is
// 44100 × 4 = 176400, and Duration is 1 s in 100 ns units, 10,000,000. The loop then checks that
// each block is whole 4-byte frames, that blocks abut (each SampleStart is the previous
// SampleEnd), and that the bytes read back are exactly the data chunk written.
TEST_F(AudioFileReader, ReadsOneSecondInWholeFrameBlocksWithGrowingTimesThenZero) {
    std::string data;
    const std::string path = makeWave("one.wav", WaveSpec{2, 44100, 16, 44100}, &data);
    TAudioFileReader reader(path);
    EXPECT_EQ(reader.Format().channels, 2);
    EXPECT_EQ(reader.Format().samplesPerSec, 44100u);
    EXPECT_EQ(reader.Format().bitsPerSample, 16);
    EXPECT_EQ(reader.Format().blockAlign, 4);
    EXPECT_EQ(reader.Format().avgBytesPerSec, 176400u);
    EXPECT_EQ(reader.Duration().count(), 10'000'000);
    EXPECT_EQ(reader.Position().count(), 0);
    EXPECT_EQ(reader.FileName(), path);

    std::string got;
    std::vector<char> block(40000);
    int64_t lastEnd = 0;
    for (;;) {
        // Read returns the number of bytes it filled; 0 is the end of the recording.
        const uint32_t n = reader.Read(block.data(), 40000);
        if (n == 0) break;
        EXPECT_LE(n, 40000u);
        EXPECT_EQ(n % 4, 0u);
        EXPECT_EQ(reader.SampleStart().count(), lastEnd);
        EXPECT_GT(reader.SampleEnd().count(), lastEnd);
        EXPECT_EQ(reader.Position().count(), reader.SampleEnd().count());
        lastEnd = reader.SampleEnd().count();
        got.append(block.data(), n);
    }
    EXPECT_EQ(lastEnd, 10'000'000);
    EXPECT_EQ(got, data);
    // Once at the end, further reads keep returning 0 rather than throwing.
    EXPECT_EQ(reader.Read(block.data(), 40000), 0u);
}

// A request of 0 bytes throws with this code and text instead of returning 0, which would look
// like the end.
TEST_F(AudioFileReader, ReadOfZeroBytesRaisesInvalidBufferSize) {
    TAudioFileReader reader(makeWave("a.wav", WaveSpec{2, 44100, 16, 100}));
    char b[16];
    try {
        reader.Read(b, 0);
        FAIL() << "no exception";
    } catch (const EAudioReadError& e) {
        EXPECT_EQ(e.ErrorCode(), 0x08000001u);
        EXPECT_STREQ(e.what(), "Invalid buffer size.");
    }
    // Too small for one sample frame: the same, rather than a false end of the recording.
    EXPECT_THROW(reader.Read(b, 3), EAudioReadError);
    // 4 bytes is exactly one 16-bit stereo frame, so this read succeeds where 3 threw.
    EXPECT_EQ(reader.Read(b, 4), 4u);
}

// Each case first reads a block so that the seek starts away from its target. A target past the
// end clamps to 10,000,000, the duration, and the next read returns 0; a negative target clamps to
// 0.
TEST_F(AudioFileReader, SeekClampsIntoTheRecordingAndMovesTheNextRead) {
    struct Case {
        int64_t seekTo;
        int64_t position;         // after the seek
        int64_t nextSampleStart;  // -1: the next read returns 0
    };
    const Case cases[] = {
        {20'000'000, 10'000'000, -1},                           // beyond the end: at the end
        {10'000'000, 10'000'000, -1},      {-5'000'000, 0, 0},  // negative: at the start
        {5'000'000, 5'000'000, 5'000'000}, {2'500'000, 2'500'000, 2'500'000},
    };
    TAudioFileReader reader(makeWave("b.wav", WaveSpec{2, 44100, 16, 44100}));
    std::vector<char> block(4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seekTo);
        // 4000 bytes is 1000 frames, about 22.7 ms, so the position moves before every seek.
        reader.Read(block.data(), 4000);  // somewhere else first
        reader.Seek(audio::Time100ns{c.seekTo});
        EXPECT_EQ(reader.Position().count(), c.position);
        const uint32_t n = reader.Read(block.data(), 4000);
        if (c.nextSampleStart < 0) {
            EXPECT_EQ(n, 0u);
        } else {
            // From 5,000,000 (half a second) or 2,500,000 far more than 4000 bytes remain, so the
            // whole block comes back and starts exactly at the seek target.
            EXPECT_EQ(n, 4000u);
            EXPECT_EQ(reader.SampleStart().count(), c.nextSampleStart);
        }
    }
}

// decoderSeekCount counts seeks passed on to the decoder. Seeking to where the reader already is
// costs none, the first seek to 0 after a read costs one, and a second seek to 0 is again the
// current position and costs none.
TEST_F(AudioFileReader, SeekToTheCurrentPositionLeavesTheDecoderAlone) {
    TAudioFileReader reader(makeWave("c.wav", WaveSpec{1, 22050, 16, 22050}));
    std::vector<char> block(2000);
    reader.Read(block.data(), 2000);
    reader.Seek(reader.Position());
    EXPECT_EQ(reader.decoderSeekCount(), 0u);
    reader.Seek(audio::Time100ns{0});
    EXPECT_EQ(reader.decoderSeekCount(), 1u);
    reader.Seek(audio::Time100ns{0});
    EXPECT_EQ(reader.decoderSeekCount(), 1u);
}

// The file exists but is no recording, so the constructor itself throws kUnsupportedStream; only a
// non-empty message is checked, because the text is libsndfile's.
TEST_F(AudioFileReader, TextFileNamedWavFailsInCreate) {
    std::ofstream(hostFile("TEXT.WAV")) << "This is not a recording.\n";
    try {
        TAudioFileReader reader(audiotest::winPathOf(hostFile("TEXT.WAV")));
        FAIL() << "no exception";
    } catch (const EAudioReadError& e) {
        EXPECT_EQ(e.ErrorCode(), audio::streamresult::kUnsupportedStream);
        EXPECT_GT(std::strlen(e.what()), 0u);  // libsndfile's own explanation
    }
}

// A file that does not exist gives this code with the system's own text.
TEST_F(AudioFileReader, MissingFileFailsWithTheSystemText) {
    try {
        TAudioFileReader reader(audiotest::winPathOf(hostFile("NONE.WAV")));
        FAIL() << "no exception";
    } catch (const EAudioReadError& e) {
        EXPECT_EQ(e.ErrorCode(), 0x80070002u);
        EXPECT_STREQ(e.what(), "The system cannot find the file specified.");
    }
}

// The file is written on the host in lower case and UTF-8 under Nagrania, but opened by an
// upper-case Windows-1250 path on T:, the drive the fixture maps to its directory. 800 frames at
// 8000 Hz is 0.1 s, 1,000,000 in 100 ns, and FileName keeps the path exactly as given.
TEST_F(AudioFileReader, FindsTheFileThroughTheDriveMapRegardlessOfCase) {
    // The program names files in Windows-1250 with a drive letter and any case.
    std::filesystem::create_directories(hostFile("Nagrania"));
    audiotest::writeWave(hostFile("Nagrania/żółw.wav"), WaveSpec{1, 8000, 16, 800});
    const std::string path = platform::utf8ToWin1250("T:\\NAGRANIA\\ŻÓŁW.WAV");
    TAudioFileReader reader(path);
    EXPECT_EQ(reader.Duration().count(), 1'000'000);
    EXPECT_EQ(reader.FileName(), path);
}

// 8-bit data comes back byte for byte, unsigned as in the file. The 6000-byte request is more than
// the 5000 bytes there are, and the resize keeps only what Read returned.
TEST_F(AudioFileReader, EightBitFileComesOutUnsignedAsStored) {
    std::string data;
    TAudioFileReader reader(makeWave("u8.wav", WaveSpec{1, 11025, 8, 5000}, &data));
    EXPECT_EQ(reader.Format().bitsPerSample, 8);
    EXPECT_EQ(reader.Format().blockAlign, 1);
    std::string got(6000, '\0');
    got.resize(reader.Read(got.data(), 6000));
    EXPECT_EQ(got, data);
}

// 24-bit stereo keeps its width: blockAlign is 2 × 3 = 6, with no conversion to 16 bits.
TEST_F(AudioFileReader, WiderPcmIsReportedWithItsOwnWidth) {
    TAudioFileReader reader(makeWave("w24.wav", WaveSpec{2, 48000, 24, 480}));
    EXPECT_EQ(reader.Format().bitsPerSample, 24);
    EXPECT_EQ(reader.Format().blockAlign, 6);
    std::vector<uint8_t> b(6 * 480);
    EXPECT_EQ(reader.Read(b.data(), static_cast<uint32_t>(b.size())), 6u * 480);
    // Frame 1, left: the writer put the 16-bit value in the upper two bytes.
    const int16_t expect = audiotest::patternSample(1, 0);
    // Bytes 6..8 are frame 1's left sample, little-endian; writeWave put a zero low byte before
    // the 16-bit value.
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(static_cast<int16_t>(b[7] | (b[8] << 8)), expect);
}

// Both fixtures decode to 16-bit stereo at 44.1 kHz. The MP3 lasts exactly 1 s and gives 44100
// frames; the MP2 may report up to 1.03 s and gives 44928 frames. After the last read SampleEnd is
// frames × 10,000,000 / 44100, e.g. 44928 → 10,187,755.
TEST_F(AudioFileReader, MpegFilesDecodeTo16BitWithTheirLength) {
    struct Case {
        const char* file;
        int64_t minDuration, maxDuration;
        size_t decodedFrames;
    };
    const Case cases[] = {
        {"tone1s.mp3", 10'000'000, 10'000'000, 44100},  // exact, from the encoder's tag
        {"tone1s.mp2", 10'000'000, 10'300'000, 44928},  // estimated from the size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TAudioFileReader reader(audiotest::winPathOf(audiotest::fixtureFile(c.file)));
        EXPECT_EQ(reader.Format().bitsPerSample, 16);
        EXPECT_EQ(reader.Format().channels, 2);
        EXPECT_EQ(reader.Format().samplesPerSec, 44100u);
        EXPECT_GE(reader.Duration().count(), c.minDuration);
        EXPECT_LE(reader.Duration().count(), c.maxDuration);
        std::vector<char> block(65536);
        size_t bytes = 0;
        while (uint32_t n = reader.Read(block.data(), 65536)) bytes += n;
        // 16-bit stereo is 4 bytes per frame.
        EXPECT_EQ(bytes, c.decodedFrames * 4);
        EXPECT_EQ(reader.SampleEnd().count(),
                  static_cast<int64_t>(c.decodedFrames) * 10'000'000 / 44100);
    }
}

// MPEG audio at 16 bits is libsndfile's own 16-bit decode wherever that is right; where the
// encoder's overshoot goes beyond full scale, full scale of the same sign (libsndfile wraps
// those values round to the other sign: a loud click).
TEST_F(AudioFileReader, MpegBeyondFullScaleStaysAtFullScale) {
    // Every sample is checked against one of two references. Where the float decode × 32767 is
    // beyond full scale, the reader must give 32767 or -32768 by its sign; anywhere else it must
    // equal libsndfile's 16-bit decode. The two tones must match libsndfile throughout, and
    // loud-square.mp3 must have over 1000 samples beyond full scale, so that the clamp is really
    // exercised.
    for (const char* file : {"tone1s.mp3", "tone1s.mp2", "loud-square.mp3"}) {
        SCOPED_TRACE(file);
        const std::filesystem::path host = audiotest::fixtureFile(file);
        const std::vector<float> floats = audiotest::decodeFloat(host);
        const std::vector<int16_t> library = audiotest::decode16(host);
        TAudioFileReader reader(audiotest::winPathOf(host));
        std::vector<int16_t> got;
        std::vector<int16_t> block(32768);
        // Read counts bytes, so a request of 65536 bytes is at most the 32768-sample block, and n
        // / 2 samples came in.
        while (uint32_t n = reader.Read(block.data(), 65536))
            got.insert(got.end(), block.begin(), block.begin() + n / 2);
        // Equal sizes let index i name the same sample in all three decodes.
        ASSERT_EQ(got.size(), floats.size());
        ASSERT_EQ(got.size(), library.size());
        std::size_t beyond = 0, wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const double scaled = floats[i] * 32767.0;
            if (std::fabs(scaled) > 32767.0) {
                ++beyond;
                if (got[i] != (scaled > 0 ? 32767 : -32768)) ++wrong;
            } else if (got[i] != library[i]) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << "of " << got.size() << " samples, " << beyond << " beyond";
        if (std::string(file) == "loud-square.mp3") {
            EXPECT_GT(beyond, 1000u);  // the case this is about
        } else {
            EXPECT_EQ(got, library);
        }
    }
}

// CheckStreamResult does nothing for 0 and throws for each listed code, keeping the code and
// giving its text; a code it does not know gets the generic text.
TEST(StreamResult, CodesRaiseTheirMessages) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0x00040003, "Reached the end of the stream; the sample wasn't updated."},
        {0x08000001, "Invalid buffer size."},
        {0x80004003, "This method tried to access an invalid pointer."},
        {0x8004040A, "The IMultiMediaStream object is not in running state."},
        {0x80070057, "One of the parameters is invalid."},
        {0x12345678, "Unrecognized error value."},
    };
    EXPECT_NO_THROW(audio::CheckStreamResult(0));
    for (const Case& c : cases) {
        try {
            audio::CheckStreamResult(c.code);
            ADD_FAILURE() << std::hex << c.code << " did not raise";
        } catch (const EAudioReadError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

}  // namespace
