// Decoding of MPEG frame header words.
#include "descriptions/mpegheader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testnames.h"

using namespace descriptions;

namespace {

struct HeaderCase {
    uint32_t word;
    int bitRate;
    int rate;
    int channels;
    bool valid;
    int frameBytes;
};

class MpegHeaderWords : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MpegHeaderWords, DecodeLayerBitRateRateAndChannels) {
    const HeaderCase& c = GetParam();
    const MpegFrameHeader h = DecodeMpegHeader(c.word);
    EXPECT_EQ(h.BitRate, c.bitRate);
    EXPECT_EQ(h.SampleRate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(h.Channels, c.channels);
    EXPECT_EQ(h.isValid(), c.valid);
    EXPECT_EQ(h.frameBytes(), c.frameBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Words, MpegHeaderWords,
    ::testing::Values(
        HeaderCase{0xFFFB9064, 128, 44100, 2, true, 417},  // MPEG-1 layer III
        HeaderCase{0xFFFB9264, 128, 44100, 2, true, 418},  // with the padding bit
        HeaderCase{0xFFFDA4C4, 192, 48000, 1, true, 576},  // layer II, single channel
        HeaderCase{0xFFFF8800, 256, 32000, 2, true, 384},  // layer I, 32000 Hz: (12*8000+0)*4
        HeaderCase{0xFFFB0000, 0, 44100, 2, true, 0},      // free format: index 0 gives 0
        HeaderCase{0xFFFBF000, 0, 44100, 2, false, 0},     // index 15
        HeaderCase{0xFFFB9C00, 128, 32000, 2, false, 0},   // sampling index 3 counts as 32000
        HeaderCase{0xFFF99064, 0, 44100, 2, false, 0},     // reserved layer code 0
        HeaderCase{0xFFF340C4, 32, 22050, 1, true, 104},   // MPEG-2 layer III
        HeaderCase{0xFFE340C4, 32, 11025, 1, true, 208},   // MPEG-2.5 layer III
        HeaderCase{0xFFEB9064, 128, 44100, 2, false, 0}),  // reserved version: MPEG-1 tables
    [](const ::testing::TestParamInfo<HeaderCase>& info) {
        char word[16];
        std::snprintf(word, sizeof word, "Word%08X", static_cast<unsigned>(info.param.word));
        return std::string(word);
    });

}  // namespace
