// Reading the ".OBW" envelope file beside a recording.
#include "descriptions/envelope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "descfixture.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/testhooks.h"
#include "services/dialogs.h"
#include "services/paths.h"

using namespace descriptions;

namespace {

// Each test gets its own heap-allocated EnvelopeData, so a test can preload it with earlier points
// and then check what ReadEnvelope replaces or clears.
class Envelope : public desctest::DescriptionsTest {
protected:
    std::unique_ptr<EnvelopeData> env = std::make_unique<EnvelopeData>();
};

// Builds an envelope file of exactly size bytes: a 128-byte header of 'H', then byte i holds 1 + i
// % 250. Every point is therefore nonzero and shows its own file offset. A size below 128 skips
// the loop, and the resize cuts the header short.
std::string envelopeFile(std::size_t size) {
    std::string bytes(128, 'H');  // a header the reader skips
    for (std::size_t i = 128; i < size; ++i) bytes.push_back(static_cast<char>(1 + i % 250));
    bytes.resize(size);
    return bytes;
}

// 1128 bytes minus the 128-byte header leaves 1000 points. Point 0 is file byte 128, giving 1 +
// 128 % 250 = 129. Point 999 is byte 1127, giving 1 + 127 = 128.
TEST_F(Envelope, PointsFollowTheHeader) {
    put("A.OBW", envelopeFile(1128));
    ReadEnvelope(win("A.WAV"), *env);
    EXPECT_TRUE(env->EnvelopePresent);
    EXPECT_EQ(env->EnvelopeSize, 1128);
    EXPECT_EQ(env->pointCount(), 1000);
    EXPECT_EQ(env->Envelope[0], 1 + 128 % 250);
    EXPECT_EQ(env->Envelope[999], 1 + 1127 % 250);
    // An index one past the last point, or below zero, reads as 0 instead of failing; the file
    // never holds a zero point, so this 0 can only come from the range check.
    EXPECT_EQ(env->pointAt(1000), 0);
    EXPECT_EQ(env->pointAt(-1), 0);
}

// A header-only file still counts as present, but it yields no points and drops the points left
// from the earlier recording.
TEST_F(Envelope, AHeaderOnlyFileGivesZerosAndAShorterFileNoPoints) {
    env->Envelope.assign(500, 9);  // an earlier recording's points
    put("A.OBW", envelopeFile(128));
    ReadEnvelope(win("A.WAV"), *env);
    EXPECT_TRUE(env->EnvelopePresent);
    EXPECT_EQ(env->pointCount(), 0);
    EXPECT_TRUE(env->Envelope.empty());
    EXPECT_EQ(env->pointAt(0), 0);

    // These 5 bytes are shorter than the header, yet the file is still present with no points; the
    // expected size stays at the header length of 128.
    put("B.OBW", "short");
    ReadEnvelope(win("B.WAV"), *env);
    EXPECT_TRUE(env->EnvelopePresent);
    EXPECT_EQ(env->EnvelopeSize, 128);
    EXPECT_EQ(env->pointCount(), 0);
}

// Point 359999 is file byte 360127, and 360127 % 250 = 127, so its value is 128.
TEST_F(Envelope, AnHourLongEnvelopeIsReadWhole) {
    // 60 minutes at 10 ms a point: far past the old reader's 100 000 bytes.
    put("A.OBW", envelopeFile(128 + 360000));
    ReadEnvelope(win("A.WAV"), *env);
    EXPECT_EQ(env->EnvelopeSize, 128 + 360000);
    EXPECT_EQ(env->pointCount(), 360000);
    EXPECT_EQ(env->Envelope[359999], 1 + (359999 + 128) % 250);
    EXPECT_EQ(env->pointAt(360000), 0);
}

TEST_F(Envelope, ADayIsTheMostPointsAndOneMoreIsRefused) {
    // The test writes only the header and then grows the file with resize_file, which fills it
    // with zero bytes, so no day-sized buffer is built in memory.
    const auto host = drive.hostPath("A.OBW");
    {
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << std::string(128, 'H');
    }
    // Exactly kMaxEnvelopePoints after the header is the largest size that is accepted.
    std::filesystem::resize_file(host, 128 + kMaxEnvelopePoints);
    ReadEnvelope(win("A.WAV"), *env);
    EXPECT_EQ(env->pointCount(), static_cast<int32_t>(kMaxEnvelopePoints));

    // One byte more must throw EInOutError with errDiskRead.
    std::filesystem::resize_file(host, 128 + kMaxEnvelopePoints + 1);
    try {
        ReadEnvelope(win("A.WAV"), *env);
        ADD_FAILURE() << "an envelope longer than a day was read";
    } catch (const services::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, platform::errDiskRead);
    }
    // The points from the accepted read just before must be gone after the refused one.
    EXPECT_TRUE(env->Envelope.empty());  // nothing of the refused file is kept
}

// EnvelopePathOf swaps the extension for .OBW and keeps the directory. An A.OBW in the sibling
// directory INNY must not be found, so the envelope stays absent with size 0.
TEST_F(Envelope, TheFileIsLookedForBesideTheRecordingOnly) {
    EXPECT_EQ(EnvelopePathOf("D:\\NAGR\\A.WAV"), "D:\\NAGR\\A.OBW");
    drive.makeDir("NAGR");
    put("INNY/A.OBW", envelopeFile(200));
    ReadEnvelope(win("NAGR\\A.WAV"), *env);
    EXPECT_FALSE(env->EnvelopePresent);
    EXPECT_EQ(env->EnvelopeSize, 0);
}

// All write bits are removed. The read must still succeed: 300 - 128 = 172 points, and the last
// point is byte 299, so 1 + 299 % 250 = 50. The file's bytes must stay unchanged.
TEST_F(Envelope, AReadOnlyFileIsReadUnderTheReadWriteAccessMode) {
    // The shared access mode is read-write here (as while a description is saved); an
    // envelope nobody may write, on a read-only share or of another user, is still read.
    ASSERT_EQ(platform::fileAccessMode(), platform::FileAccess::ReadWrite);
    const auto host = drive.writeFile("A.OBW", envelopeFile(300));
    std::filesystem::permissions(host, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    ASSERT_NO_THROW(ReadEnvelope(win("A.WAV"), *env));
    EXPECT_TRUE(env->EnvelopePresent);
    EXPECT_EQ(env->pointCount(), 172);
    EXPECT_EQ(env->Envelope[171], 1 + 299 % 250);
    EXPECT_EQ(drive.readFile("A.OBW"), envelopeFile(300));  // untouched
}

// A directory in the envelope's place cannot be read as a file. The error must name the .OBW path,
// not the recording's path, and both operator views must come from the error's code and file name.
TEST_F(Envelope, AFileThatCannotBeOpenedThrowsNamingTheFile) {
    drive.makeDir("A.OBW");
    try {
        ReadEnvelope(win("A.WAV"), *env);
        ADD_FAILURE() << "a directory was read as an envelope";
    } catch (const services::EInOutError& e) {
        // The operator reads the error's Polish text and which file it was.
        EXPECT_EQ(e.FileName, win("A.OBW"));
        EXPECT_EQ(e.OperatorText(), services::ErrorText(e.ErrorCode));
        EXPECT_EQ(services::DescribeForOperator(e).File, win("A.OBW"));
    }
}

// ---- Making envelope files ------------------------------------------------------------------

class EnvelopeWriter : public Envelope {
protected:
    // Writes the envelope of A.WAV with the recording's present stamp.
    int make(const std::vector<uint8_t>& points) {
        // The header takes the recording's current stamp, and fileStamp must return 0. make
        // returns WriteEnvelope's error code, where 0 means success.
        EnvelopeHeader h;
        EXPECT_EQ(platform::fileStamp(win("A.WAV"), h.Recording), 0);
        h.SampleRate = 44100;
        h.Channels = 2;
        return WriteEnvelope(win("A.WAV"), h, points);
    }
    std::vector<uint8_t> points = {0, 1, 66, 131, 7};
    // A temporary file of the writer left in the directory (".A.OBW.<random>.tmp").
    bool temporaryLeft() {
        // rfind with position 0 tests for a prefix: any name starting ".A.OBW." counts as a
        // leftover temporary file.
        const auto dir = drive.hostPath("A.WAV").parent_path();
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().filename().string().rfind(".A.OBW.", 0) == 0) return true;
        }
        return false;
    }
};

// The file must be the 128-byte header plus one byte per point. Recording.size is 5 because
// "audio" has 5 bytes. The reader must return the five points unchanged, including the 0, and the
// temporary file must be gone after the rename.
TEST_F(EnvelopeWriter, TheReaderGetsBackExactlyThePointsBehindOurHeader) {
    put("A.WAV", "audio");
    ASSERT_EQ(make(points), 0);
    const std::string bytes = get("A.OBW");
    ASSERT_EQ(bytes.size(), 128 + points.size());
    EXPECT_EQ(bytes.substr(0, 16), "Sonvera envelope");
    EnvelopeHeader h;
    ASSERT_TRUE(ParseEnvelopeHeader(bytes, h));
    EXPECT_EQ(h.Version, 1u);
    EXPECT_EQ(h.PointCount, points.size());
    EXPECT_EQ(h.Recording.size, 5);
    EXPECT_EQ(h.SampleRate, 44100u);
    EXPECT_EQ(h.Channels, 2);

    ReadEnvelope(win("A.WAV"), *env);
    ASSERT_EQ(env->pointCount(), static_cast<int32_t>(points.size()));
    EXPECT_EQ(std::vector<uint8_t>(env->Envelope.begin(), env->Envelope.begin() + 5), points);
    EXPECT_FALSE(temporaryLeft());
}

// Missing applies both with no recording and with no envelope. Fresh holds only while the stamp
// matches. A changed time or size, or a file cut short, is Stale. A long file whose header is not
// recognised is Foreign.
TEST_F(EnvelopeWriter, StatesFollowTheRecordingAndTheFile) {
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Missing);
    put("A.WAV", "audio");
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Missing);
    ASSERT_EQ(make(points), 0);
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Fresh);

    // Same size, another modification time.
    const auto file = drive.hostPath("A.WAV");
    // Moving the modification time back 3 seconds keeps the size, so only the time differs from
    // the stamp.
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) - std::chrono::seconds(3));
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Stale);
    ASSERT_EQ(make(points), 0);
    // The new recording is 13 bytes against the 5 in the stamp.
    put("A.WAV", "audio, longer");
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Stale);

    ASSERT_EQ(make(points), 0);
    // 130 bytes hold the whole header but only 2 of its 5 points.
    put("A.OBW", get("A.OBW").substr(0, 130));  // cut short
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Stale);
    put("A.OBW", "tiny");
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Stale);
    put("A.OBW", envelopeFile(400));  // another program's header
    EXPECT_EQ(CheckEnvelope(win("A.WAV")).State, EnvelopeState::Foreign);
}

// Each run fails one operation with code 101; the inline comment lists the six in order. Every run
// must return 101, leave the old envelope byte for byte, and leave no temporary file behind.
TEST_F(EnvelopeWriter, AFailedWriteLeavesTheOldEnvelopeAndNoTemporaryFile) {
    put("A.WAV", "audio");
    put("A.OBW", envelopeFile(300));
    for (int n = 1; n <= 6; ++n) {  // create, write, write, flush, close, the rename
        platform::failNthFileOperation(n, 101);
        EXPECT_EQ(make(points), 101) << "operation " << n;
        // Injection is turned off again with 0 before the checks, so the test's own file reads are
        // not failed.
        platform::failNthFileOperation(0);
        EXPECT_EQ(get("A.OBW"), envelopeFile(300)) << "operation " << n;
        EXPECT_FALSE(temporaryLeft()) << "operation " << n;
    }
}

}  // namespace
