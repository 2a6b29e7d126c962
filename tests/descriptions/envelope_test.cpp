// Reading the ".OBW" envelope file beside a recording.
#include "descriptions/envelope.h"

#include <gtest/gtest.h>

#include <memory>

#include "descfixture.h"
#include "services/paths.h"

using namespace descriptions;

namespace {

class Envelope : public desctest::DescriptionsTest {
protected:
    std::unique_ptr<EnvelopeData> env = std::make_unique<EnvelopeData>();
};

std::string envelopeFile(std::size_t size) {
    std::string bytes(128, 'H');  // a header the reader skips
    for (std::size_t i = 128; i < size; ++i) bytes.push_back(static_cast<char>(1 + i % 250));
    bytes.resize(size);
    return bytes;
}

TEST_F(Envelope, PointsFollowTheHeader) {
    put("A.OBW", envelopeFile(1128));
    ReadEnvelope(win("A.WAV"), *env);
    EXPECT_TRUE(env->EnvelopePresent);
    EXPECT_EQ(env->EnvelopeSize, 1128);
    EXPECT_EQ(env->pointCount(), 1000);
    EXPECT_EQ(env->Envelope[0], 1 + 128 % 250);
    EXPECT_EQ(env->Envelope[999], 1 + 1127 % 250);
    EXPECT_EQ(env->Envelope[1000], 0);
}

TEST_F(Envelope, AHeaderOnlyFileGivesZerosAndAShorterFileNoPoints) {
    env->Envelope.fill(9);
    put("A.OBW", envelopeFile(128));
    ReadEnvelope(win("A.WAV"), *env);
    EXPECT_TRUE(env->EnvelopePresent);
    EXPECT_EQ(env->pointCount(), 0);
    EXPECT_EQ(env->Envelope[0], 0);
    EXPECT_EQ(env->Envelope[kEnvelopeCapacity - 1], 0);

    put("B.OBW", "short");
    ReadEnvelope(win("B.WAV"), *env);
    EXPECT_TRUE(env->EnvelopePresent);
    EXPECT_EQ(env->EnvelopeSize, 128);
    EXPECT_EQ(env->pointCount(), 0);
}

TEST_F(Envelope, ALargeFileYieldsAtMost99872Points) {
    put("A.OBW", envelopeFile(150000));
    ReadEnvelope(win("A.WAV"), *env);
    EXPECT_EQ(env->EnvelopeSize, 100000);
    EXPECT_EQ(env->pointCount(), 99872);
    EXPECT_EQ(env->Envelope[99871], 1 + (99871 + 128) % 250);
}

TEST_F(Envelope, TheFileIsLookedForBesideTheRecordingOnly) {
    EXPECT_EQ(EnvelopePathOf("D:\\NAGR\\A.WAV"), "D:\\NAGR\\A.OBW");
    drive.makeDir("NAGR");
    put("INNY/A.OBW", envelopeFile(200));
    ReadEnvelope(win("NAGR\\A.WAV"), *env);
    EXPECT_FALSE(env->EnvelopePresent);
    EXPECT_EQ(env->EnvelopeSize, 0);
}

TEST_F(Envelope, AFileThatCannotBeOpenedThrows) {
    drive.makeDir("A.OBW");
    EXPECT_THROW(ReadEnvelope(win("A.WAV"), *env), services::EInOutError);
}

}  // namespace
