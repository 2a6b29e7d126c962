// RIFF size, chunk search, the canonical header, the appends and the chunk scan.
#include "descriptions/riffchunks.h"

#include <gtest/gtest.h>

#include "descfixture.h"
#include "descriptions/infochunk.h"

using namespace descriptions;
using namespace testwave;

namespace {

// Borrows the shared descriptions fixture; the tests use its put to write a file and get its path,
// get to read the bytes back, and win to name a path.
class RiffChunks : public desctest::DescriptionsTest {};

// Worked sizes: "a" is an 8-byte header, 1 character and a terminating zero, so 10. "ab" is
// 8+2+1=11, padded to 12. "abc" is 8+3+1=12, already even. 62 characters make 71, padded to 72. An
// empty value gives 0, so the item is not written at all.
TEST(InfoItemSize, CountsHeaderValueZeroAndPad) {
    EXPECT_EQ(InfoItemSize(""), 0);
    EXPECT_EQ(InfoItemSize("a"), 10);
    EXPECT_EQ(InfoItemSize("ab"), 12);
    EXPECT_EQ(InfoItemSize("abc"), 12);
    EXPECT_EQ(InfoItemSize(std::string(62, 'x')), 8 + 64);
}

// The canonical file is a 44-byte header plus 100 audio bytes, 144 bytes in all, so its size field
// is 136. A wrong magic, a file too short to hold the field, and a missing file all give -1.
TEST_F(RiffChunks, ReadRiffSizeGivesTheFieldOrMinusOne) {
    EXPECT_EQ(ReadRiffSize(put("A.WAV", CanonicalWave(Audio(100)))), 136);
    EXPECT_EQ(ReadRiffSize(put("B.WAV", "RIFX1234WAVE")), -1);
    EXPECT_EQ(ReadRiffSize(put("C.WAV", "RIF")), -1);
    EXPECT_EQ(ReadRiffSize(win("MISSING.WAV")), -1);
}

// The file is 145 bytes, an odd length. WriteRiffSize is asked for 137, but it appends a zero byte
// and then stores 138, the new length minus eight. Every byte past the size field is kept as it
// was.
TEST_F(RiffChunks, WriteRiffSizeWithOddSizeAppendsAZeroAndCountsIt) {
    const std::string odd = CanonicalWave(Audio(100)) + "x";  // 145 bytes
    const std::string path = put("A.WAV", odd);
    WriteRiffSize(path, 145 - 8);
    const std::string after = get("A.WAV");
    ASSERT_EQ(after.size(), 146u);
    EXPECT_EQ(after.back(), '\0');
    EXPECT_EQ(getLe32(after, 4), after.size() - 8);
    EXPECT_EQ(after.substr(8), (odd + '\0').substr(8));
}

// Neither write touches a file whose first four bytes are not RIFF.
TEST_F(RiffChunks, WriteRiffSizeLeavesANonRiffFileAlone) {
    const std::string bytes = "NOTRIFF0WAVEsomething";
    const std::string path = put("A.WAV", bytes);
    WriteRiffSize(path, 13);
    FixRiffSize(path);
    EXPECT_EQ(get("A.WAV"), bytes);
}

// build(7) stores a size field of 7, which is wrong on purpose. FixRiffSize replaces it with the
// real length minus eight.
TEST_F(RiffChunks, FixRiffSizeSetsLengthMinusEight) {
    const std::string path = put("A.WAV", WaveBuilder().fmt(2, 44100, 16).data(Audio(40)).build(7));
    FixRiffSize(path);
    const std::string after = get("A.WAV");
    EXPECT_EQ(getLe32(after, 4), after.size() - 8);
}

// Cutting the trailing INFO list has to give back the canonical file byte for byte, so the RIFF
// size field is rewritten as well.
TEST_F(RiffChunks, RemoveInfoChunkLeavesHeaderFmtAndData) {
    const std::string plain = CanonicalWave(Audio(1000));
    const std::string path = put(
        "A.WAV", WaveBuilder().fmt(2, 44100, 16).data(Audio(1000)).info({{"ICMT", "Ab"}}).build());
    RemoveInfoChunk(path);
    EXPECT_EQ(get("A.WAV"), plain);
}

// The 101 audio bytes are followed by a pad byte. Only the LIST behind the pad is cut, so the file
// stays even in length and matches the build without INFO.
TEST_F(RiffChunks, RemoveInfoChunkAfterOddDataKeepsThePadByte) {
    const std::string path =
        put("A.WAV", WaveBuilder().fmt(1, 8000, 8).data(Audio(101)).info({{"ICMT", "x"}}).build());
    RemoveInfoChunk(path);
    const std::string expected = WaveBuilder().fmt(1, 8000, 8).data(Audio(101)).build();
    EXPECT_EQ(get("A.WAV"), expected);
    EXPECT_EQ(expected.size() % 2, 0u);
}

// The adtl list carries the same LIST id, and only the list whose type is INFO may go. withInfo is
// a copy, so base.build() still gives the file with no INFO.
TEST_F(RiffChunks, RemoveInfoChunkSparesAnEarlierListOfAnotherType) {
    const std::string adtl = "labl" + le32(8) + le32(1) + "abc" + '\0';
    const WaveBuilder base = WaveBuilder().fmt(2, 44100, 16).data(Audio(64)).list("adtl", adtl);
    WaveBuilder withInfo = base;
    const std::string path = put("A.WAV", withInfo.info({{"ICMT", "Tytul"}}).build());
    RemoveInfoChunk(path);
    EXPECT_EQ(get("A.WAV"), base.build());
}

// There is no INFO here, so the only changes are the missing pad byte (one zero added at the end)
// and the corrected size field. Every other byte stays where it was.
TEST_F(RiffChunks, RemoveInfoChunkWithoutInfoChangesOnlyTheSizeAndPad) {
    // Odd data without its pad byte and a wrong RIFF size.
    const std::string bytes = WaveBuilder().fmt(1, 8000, 8).data(Audio(51), false).build(1000);
    const std::string path = put("A.WAV", bytes);
    RemoveInfoChunk(path);
    const std::string after = get("A.WAV");
    ASSERT_EQ(after.size(), bytes.size() + 1);
    EXPECT_EQ(after.back(), '\0');
    EXPECT_EQ(getLe32(after, 4), after.size() - 8);
    EXPECT_EQ(after.substr(8, bytes.size() - 8), bytes.substr(8));
}

// An INFO list in front of the audio is not cut out. Cutting it would move the data. Only its four
// id bytes become JUNK, so the length, the body and every other byte stay the same. The walk sees
// fmt, JUNK, data and id3.
TEST_F(RiffChunks, RemoveInfoChunkInFrontOfDataTurnsItIntoJunk) {
    const std::string audio = Audio(2000);
    const std::string bytes = WaveBuilder()
                                  .fmt(2, 44100, 16)
                                  .info({{"ISFT", "Lavf59.27.100"}})
                                  .data(audio)
                                  .chunk("id3 ", "ID3tagbytes")
                                  .build();
    const std::string path = put("A.WAV", bytes);
    RemoveInfoChunk(path);
    const std::string after = get("A.WAV");
    ASSERT_EQ(after.size(), bytes.size());
    const auto chunks = WalkChunks(after);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[1].id, "JUNK");
    EXPECT_EQ(chunks[1].body, WalkChunks(bytes)[1].body);
    EXPECT_EQ(after.substr(0, chunks[1].offset), bytes.substr(0, chunks[1].offset));
    EXPECT_EQ(after.substr(chunks[1].offset + 4), bytes.substr(chunks[1].offset + 4));
}

// The outputs start at 77 to show they are overwritten. pos is where the data body begins. In the
// canonical file that is 44: 12 bytes of RIFF header, 8+16 for fmt, then the 8-byte data header.
// An 18-byte fmt body moves it to 46.
TEST_F(RiffChunks, FindChunkGivesDataPositionAndSize) {
    uint32_t size = 77;
    int64_t pos = 77;
    EXPECT_TRUE(FindChunk(put("A.WAV", CanonicalWave(Audio(300))), "data", size, pos));
    EXPECT_EQ(pos, 44);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(LastIoError, 0);

    EXPECT_TRUE(FindChunk(put("B.WAV", WaveBuilder().fmt(2, 44100, 16, 18).data(Audio(8)).build()),
                          "data", size, pos));
    EXPECT_EQ(pos, 46);
    EXPECT_EQ(size, 8u);
}

// A file that is not RIFF gives false and leaves both outputs unchanged.
TEST_F(RiffChunks, FindChunkOnANonRiffFileLeavesTheOutputs) {
    uint32_t size = 77;
    int64_t pos = 88;
    EXPECT_FALSE(FindChunk(put("A.WAV", std::string(100, 'x')), "data", size, pos));
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(pos, 88);
}

// When the chunk is absent from a valid file, the result is false, size is set to 0, pos is left
// alone and no I/O error is recorded. A missing file sets LastIoError instead.
TEST_F(RiffChunks, FindChunkNotFoundGivesSizeZeroAndAMissingFileItsError) {
    uint32_t size = 77;
    int64_t pos = 88;
    EXPECT_FALSE(FindChunk(put("A.WAV", CanonicalWave(Audio(10))), "cue ", size, pos));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(pos, 88);
    EXPECT_EQ(LastIoError, 0);
    EXPECT_FALSE(FindChunk(win("NONE.WAV"), "data", size, pos));
    EXPECT_EQ(LastIoError, 2);
}

// Worked numbers: a DataLength of 1000 gives 2000 data bytes. The byte rate is 22050×2×2=88200,
// the block align is 4, and the RIFF size is 36+2000=2036.
TEST(BuildWaveHeader, WritesTheCanonicalSixteenBitHeader) {
    SygnalType s;
    s.FmtSize = 16;
    s.FormatTag = 1;
    s.Channels = 2;
    s.SampleRate = 22050;
    s.DataLength = 1000;
    SygnalWAVType wav;
    BuildWaveHeader(s, wav);
    const std::string expected = "RIFF" + le32(2036) + "WAVE" + "fmt " + le32(16) + le16(1) +
                                 le16(2) + le32(22050) + le32(88200) + le16(4) + le16(16) + "data" +
                                 le32(2000);
    EXPECT_EQ(std::string(wav.Header.begin(), wav.Header.end()), expected);
}

// "abc" has an odd length, so a zero comes first. Two-letter ids are padded with spaces to four
// bytes. An item's size counts its value and the terminating zero: 3 for "ab", plus a pad zero
// after it. The empty IKEY writes nothing. The 2-byte ipta needs no pad.
TEST_F(RiffChunks, AppendsWriteTheirBytesAtTheEnd) {
    const std::string path = put("A.BIN", "abc");
    AppendChunkHeader(path, "LI", 7);  // odd length first gets a zero
    AppendFourCC(path, "IN");
    AppendInfoItem(path, "ICMT", "ab");
    AppendInfoItem(path, "IKEY", "");
    // Mazovia ł (0x92) goes out as Windows-1250 0xB3.
    AppendInfoItem(path, "ipta", "\x92");
    const std::string expected = std::string("abc") + '\0' + "LI  " + le32(7) + "IN  " + "ICMT" +
                                 le32(3) + "ab" + '\0' + '\0' + "ipta" + le32(2) + "\xB3" + '\0';
    EXPECT_EQ(get("A.BIN"), expected);
}

// The walk reads the first and the last few KiB of a file once and takes chunk headers from
// there; headers just inside, across and just outside either edge are found where they lie.
TEST_F(RiffChunks, ChunkHeadersAroundTheReadWindowsAreFoundWhereTheyLie) {
    // Stepping audio by 3 and cue by 7 moves the cue and INFO headers over many offsets, both odd
    // and even, near 4 KiB from the start and from the end.
    for (std::size_t audio = 4030; audio <= 4100; audio += 3) {
        for (std::size_t cue = 3960; cue <= 4040; cue += 7) {
            const std::string bytes = WaveBuilder()
                                          .fmt(2, 44100, 16)
                                          .data(Audio(audio))
                                          .chunk("cue ", Audio(cue, 2))
                                          .info({{"ICMT", "Tytul"}})
                                          .build();
            // Where the chunks lie, walked in memory.
            std::vector<std::pair<std::string, int64_t>> expected;
            // The reference walk starts after the 12-byte RIFF header and skips 8 bytes of header,
            // the body, and one pad byte when the size is odd. With 4031 audio bytes, for example,
            // the cue header is at 36+8+4031+1.
            for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
                const uint32_t size = getLe32(bytes, pos + 4);
                expected.emplace_back(bytes.substr(pos, 4), static_cast<int64_t>(pos));
                pos += 8 + size + (size & 1);
            }
            const std::string path = put("A.WAV", bytes);
            // The scan has to agree with that walk. Its data size is the audio length, and its
            // fourth chunk (fmt, data, cue, LIST) is the INFO list, which ReadInfoChunk then reads
            // back.
            const RiffLayout L = ScanRiffLayout(path);
            SCOPED_TRACE("audio " + std::to_string(audio) + ", cue " + std::to_string(cue));
            ASSERT_EQ(L.IoError, 0);
            EXPECT_EQ(static_cast<int>(L.Problem), static_cast<int>(RiffProblem::None));
            std::vector<std::pair<std::string, int64_t>> found;
            for (const RiffChunk& c : L.Chunks) found.emplace_back(c.Id, c.Offset);
            EXPECT_EQ(found, expected);
            ASSERT_NE(L.data(), nullptr);
            EXPECT_EQ(L.data()->Size, static_cast<int64_t>(audio));
            ASSERT_GE(L.Chunks.size(), 4u);
            EXPECT_EQ(L.Chunks[3].ListType, "INFO");
            OpisType opis;
            ReadInfoChunk(path, opis);
            EXPECT_EQ(opis.Tyt, "Tytul");
        }
    }
}

// One file for the scan, with the problem it should report, whether data is taken to run to the
// end of the file, the data size, and the length of the trailer.
struct ScanCase {
    const char* name;
    std::string bytes;
    RiffProblem problem;
    bool dataToEnd;
    int64_t dataSize;  // -1: no data chunk
    int64_t trailer;   // bytes behind the chunks
};

class RiffScan : public desctest::DescriptionsTest,
                 public ::testing::WithParamInterface<ScanCase> {};

// The trailer is measured as FileLength minus TrailerStart.
TEST_P(RiffScan, FindsTheRealLayout) {
    const ScanCase& c = GetParam();
    const RiffLayout L = ScanRiffLayout(put("A.WAV", c.bytes));
    EXPECT_EQ(L.IoError, 0);
    EXPECT_EQ(static_cast<int>(L.Problem), static_cast<int>(c.problem));
    EXPECT_EQ(L.DataToEnd, c.dataToEnd);
    EXPECT_EQ(L.data() ? L.data()->Size : -1, c.dataSize);
    EXPECT_EQ(L.FileLength - L.TrailerStart, c.trailer);
}

// 400 audio bytes, and a 128-byte block that begins with "TAG".
const std::string kAudio = Audio(400);
const std::string kTag = "TAG" + std::string(125, 'x');

// DataSizeZero and DataPastTheEnd both give the scan a data size field it cannot use, so the data
// is taken to run to the end, 400 bytes. A tag or stray bytes behind a correct RIFF are a trailer
// without a problem. Bytes that are not chunks inside the RIFF are Malformed. A cue that claims
// 500 bytes but holds only 3 leaves 8+3=11 trailer bytes, and the cut LIST leaves 8+8=16.
INSTANTIATE_TEST_SUITE_P(
    Files, RiffScan,
    ::testing::Values(
        ScanCase{"Canonical", CanonicalWave(kAudio), RiffProblem::None, false, 400, 0},
        ScanCase{"BextBeforeFmt",
                 WaveBuilder().chunk("bext", Audio(602, 3)).fmt(2, 44100, 16).data(kAudio).build(),
                 RiffProblem::None, false, 400, 0},
        ScanCase{"DataSizeZero",
                 WaveBuilder().fmt(2, 44100, 16).chunkWithSize("data", 0, kAudio).build(),
                 RiffProblem::None, true, 400, 0},
        ScanCase{"EmptyDataThenInfo",
                 WaveBuilder().fmt(2, 44100, 16).data("").info({{"ICMT", "x"}}).build(),
                 RiffProblem::None, false, 0, 0},
        ScanCase{
            "DataPastTheEnd",
            WaveBuilder().fmt(2, 44100, 16).chunkWithSize("data", 0xFFFFFFF0u, kAudio).build(0),
            RiffProblem::None, true, 400, 0},
        ScanCase{"Id3v1BehindRiff",
                 WaveBuilder().fmt(2, 44100, 16).data(kAudio).build(std::nullopt, kTag),
                 RiffProblem::None, false, 400, 128},
        ScanCase{"StrayBytesBehindRiff",
                 WaveBuilder().fmt(2, 44100, 16).data(kAudio).build(std::nullopt, "xyz"),
                 RiffProblem::None, false, 400, 3},
        ScanCase{"GarbageInsideRiff",
                 WaveBuilder().fmt(2, 44100, 16).data(kAudio).raw(std::string(20, '\x01')).build(),
                 RiffProblem::Malformed, false, 400, 20},
        ScanCase{
            "TruncatedChunk",
            WaveBuilder().fmt(2, 44100, 16).data(kAudio).chunkWithSize("cue ", 500, "abc").build(),
            RiffProblem::Malformed, false, 400, 11},
        ScanCase{"CutListBehindASmallRiffSize",
                 WaveBuilder().fmt(2, 44100, 16).chunkWithSize("LIST", 6000, "INFOICMT").build(0),
                 RiffProblem::Malformed, false, -1, 16},
        ScanCase{"TwoData", WaveBuilder().fmt(2, 44100, 16).data(kAudio).data(kAudio).build(),
                 RiffProblem::TwoData, false, 400, 0},
        ScanCase{"TwoFmt", WaveBuilder().fmt(2, 44100, 16).fmt(2, 44100, 16).data(kAudio).build(),
                 RiffProblem::TwoFmt, false, 400, 0},
        ScanCase{"ShortFmt", WaveBuilder().fmt(2, 44100, 16, 14).data(kAudio).build(),
                 RiffProblem::BadFmt, false, 400, 0},
        ScanCase{"Rf64", "RF64" + le32(0xFFFFFFFF) + "WAVE" + std::string(40, '\0'),
                 RiffProblem::Rf64, false, -1, 0},
        ScanCase{"NotWave", "RIFF" + le32(4) + "AVI ", RiffProblem::NotWave, false, -1, 0}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
