// sonvera-tool envelope make: envelopes from sox-made and encoded recordings, read back by the
// cue editor's reader; stale and foreign envelopes; failures that do not stop a batch.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "audio/envelopemaker.h"
#include "descriptions/envelope.h"
#include "tooltest.h"
#include "wavebuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace testwave;

class EnvelopeMake : public tooltest::ToolTest {
protected:
    // The points the cue editor's reader takes from the envelope beside a recording.
    std::vector<uint8_t> readBack(const std::string& name) {
        // The reader fills a heap-held descriptions::EnvelopeData for the Windows-form path of the
        // recording, so the envelope read is the one stored beside that recording on the test
        // drive.
        auto env = std::make_unique<descriptions::EnvelopeData>();
        descriptions::ReadEnvelope(drive.winPath(name), *env);
        EXPECT_TRUE(env->EnvelopePresent) << name;
        // Only the first pointCount() entries are taken, so the vector can be compared directly
        // with the Points that audio::MakeEnvelope returns.
        return {env->Envelope.begin(), env->Envelope.begin() + env->pointCount()};
    }
    // Copies a committed file from SONVERA_AUDIO_FIXTURES onto the test drive under the same name
    // and returns put's path; a fixture that cannot be read comes back as empty bytes, which is
    // flagged but still written.
    std::string fixture(const std::string& name) {
        const std::string bytes = [&] {
            std::ifstream in(std::string(SONVERA_AUDIO_FIXTURES) + "/" + name, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        EXPECT_FALSE(bytes.empty()) << name;
        return put(name, bytes);
    }
};

struct SoundCase {
    const char* name;
    const char* file;
    const char* soxFormat;  // empty: a committed encoded file
    const char* soxEffects;
    std::size_t points;
    // Each point from index `leading` on must lie within 1 of this value.
    int level;
    std::size_t leading;  // points before the sound (an MPEG layer II decoder's delay)
};

// Parameters print as their case name, so test lines read the same on every run.
void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the same envelope check over each SoundCase, with the EnvelopeMake helpers available.
class EnvelopeOfSound : public EnvelopeMake, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(EnvelopeOfSound, PointsHoldTheLevelForTheWholeLengthAndReadBackExactly) {
    const SoundCase& c = GetParam();
    std::string file;
    // A non-empty sox format means sox synthesises the recording on the host drive; otherwise the
    // committed encoded fixture is copied in.
    if (*c.soxFormat) {
        if (!sox(c.file, c.soxFormat, c.soxEffects)) GTEST_SKIP() << "sox is not installed";
        file = host(c.file);
    } else {
        file = fixture(c.file);
    }
    const Result r = run({"envelope", "make", file});
    ASSERT_EQ(r.rc, 0) << r.err;
    // Picks the Polish plural from the last digit: 1001 ends in 1 and reads "1001 punktów", while
    // 102 ends in 2 and reads "102 punkty".
    EXPECT_EQ(r.out, file + ": obwiednia zrobiona, " + std::to_string(c.points) +
                         (c.points % 10 >= 2 && c.points % 10 <= 4 ? " punkty\n" : " punktów\n"));
    const std::vector<uint8_t> points = readBack(c.file);
    ASSERT_EQ(points.size(), c.points);
    // Points before `leading` are skipped: for Mp2Sine that is point 0, the decoder's delay, which
    // is not at the sine's level.
    for (std::size_t i = c.leading; i < points.size(); ++i)
        ASSERT_NEAR(points[i], c.level, 1) << "point " << i;
    // What the tool wrote must match, point for point, what the library computes from the same
    // recording.
    EXPECT_EQ(points, audio::MakeEnvelope(drive.winPath(c.file)).Points);
}

// From the point counts in these tests, a point covers 10 ms: 10.005 s of sox sine gives 1001
// points, the last one partial.
INSTANTIATE_TEST_SUITE_P(
    Recordings, EnvelopeOfSound,
    ::testing::Values(SoundCase{"Wave44kStereoSine", "sine44.wav", "-r 44100 -c 2 -b 16",
                                "synth 10.005 sine 1000 gain -6", 1001, 66, 0},
                      SoundCase{"Wave22kMonoSine", "sine22.wav", "-r 22050 -c 1 -b 16",
                                "synth 10.005 sine 1000 gain -6", 1001, 66, 0},
                      SoundCase{"WaveSilence", "silence.wav", "-r 44100 -c 2 -b 16",
                                "trim 0 10.005", 1001, 0, 0},
                      SoundCase{"Mp3Sine", "sine1k-6dB.mp3", "", "", 101, 66, 0},
                      SoundCase{"Mp2Sine", "sine1k-6dB.mp2", "", "", 102, 66, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvelopeMake, AFreshEnvelopeIsKeptAStaleOneRemadeAndForceRemakesAny) {
    const std::string file = put("a.wav", CanonicalWave(Audio(4 * 4410)));  // 0.1 s
    ASSERT_EQ(run({"envelope", "make", file}).rc, 0);
    const std::string first = drive.readFile("a.OBW");

    // A second run over the unchanged recording only reports it current and must leave the
    // envelope byte for byte as it was.
    Result r = run({"envelope", "make", file});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, file + ": obwiednia aktualna\n");
    EXPECT_EQ(drive.readFile("a.OBW"), first);

    // Rewriting the recording with twice the frames makes the envelope stale: 0.2 s at 10 ms a
    // point gives 20 points.
    put("a.wav", CanonicalWave(Audio(4 * 8820, 2)));  // the recording changes: 0.2 s
    r = run({"envelope", "make", file});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, file + ": obwiednia odnowiona, 20 punktów\n");
    EXPECT_EQ(readBack("a.wav"), audio::MakeEnvelope(drive.winPath("a.wav")).Points);

    // --force remakes the envelope even though the previous run has just made it fresh.
    r = run({"envelope", "make", "--force", file});
    EXPECT_EQ(r.out, file + ": obwiednia odnowiona, 20 punktów\n");
}

TEST_F(EnvelopeMake, AFileOrLinkUnderANameOfTheOldTemporaryKindIsNeverWrittenThrough) {
    const std::string file = put("a.wav", CanonicalWave(Audio(4 * 4410)));
    put("OTHER.TXT", "precious");
    // The link target is relative, so it resolves to OTHER.TXT in the same directory; writing
    // through a.OB$ would overwrite "precious".
    std::filesystem::create_symlink("OTHER.TXT", drive.hostPath("a.OB$"));
    ASSERT_EQ(run({"envelope", "make", file}).rc, 0);
    EXPECT_EQ(drive.readFile("OTHER.TXT"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(drive.hostPath("a.OB$")));
    // The envelope must be a regular file, so the tool neither renamed the link into place nor
    // followed it.
    EXPECT_FALSE(std::filesystem::is_symlink(drive.hostPath("a.OBW")));
    EXPECT_EQ(readBack("a.wav"), audio::MakeEnvelope(drive.winPath("a.wav")).Points);
    // Nothing but the recording, its envelope and what was there before.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(drive.hostPath("a.wav").parent_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Sorting makes the comparison independent of directory order; exactly these four names means
    // no temporary file was left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"OTHER.TXT", "a.OB$", "a.OBW", "a.wav"}));
}

// A description save changes the WAVE file's size and time, not its audio.
TEST_F(EnvelopeMake, ADescriptionSaveKeepsAFreshEnvelopeFreshAndLeavesOthersAsTheyWere) {
    const std::string file = put("a.wav", CanonicalWave(Audio(4 * 4410)));
    ASSERT_EQ(run({"envelope", "make", file}).rc, 0);
    const std::vector<uint8_t> points = readBack("a.wav");
    // The save rewrites the WAVE file but not its audio, so the envelope must still check as Fresh
    // afterwards.
    ASSERT_EQ(run({"set", file, "Tyt=Nowy tytu\u0142 nagrania"}).rc, 0);
    EXPECT_EQ(descriptions::CheckEnvelope(drive.winPath("a.wav")).State,
              descriptions::EnvelopeState::Fresh);
    EXPECT_EQ(readBack("a.wav"), points);
    // A scan of the whole drive must exit 0, so the envelope is not reported after the save.
    Result r = run({"scan", host("")});
    EXPECT_EQ(r.rc, 0) << r.out;
    r = run({"envelope", "make", file});
    EXPECT_EQ(r.out, file + ": obwiednia aktualna\n");

    // A stale envelope stays stale, another program's stays byte for byte.
    put("a.wav", CanonicalWave(Audio(4 * 8820, 2)));
    // The stale envelope's bytes are kept so the save below can be shown to leave them untouched.
    const std::string stale = drive.readFile("a.OBW");
    ASSERT_EQ(run({"set", file, "Tyt=Jeszcze inny"}).rc, 0);
    EXPECT_EQ(descriptions::CheckEnvelope(drive.winPath("a.wav")).State,
              descriptions::EnvelopeState::Stale);
    EXPECT_EQ(drive.readFile("a.OBW"), stale);
    // Content that does not begin with the tool's "Sonvera envelope" header is treated as another
    // program's envelope.
    const std::string foreign = std::string(128, 'X') + "\x05\x06";
    put("a.OBW", foreign);
    ASSERT_EQ(run({"set", file, "Tyt=Trzeci"}).rc, 0);
    EXPECT_EQ(drive.readFile("a.OBW"), foreign);
}

TEST_F(EnvelopeMake, AnotherProgramsEnvelopeIsKeptUnlessForced) {
    const std::string file = put("a.wav", CanonicalWave(Audio(4 * 441)));
    const std::string foreign = std::string(128, 'X') + "\x05\x06";
    put("a.OBW", foreign);
    Result r = run({"envelope", "make", file});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("z innego programu, zostawiona"), std::string::npos);
    EXPECT_EQ(drive.readFile("a.OBW"), foreign);
    r = run({"envelope", "make", "--force", file});
    EXPECT_EQ(r.rc, 0);
    // Only with --force is the foreign file replaced, by one that carries the tool's own header.
    EXPECT_EQ(drive.readFile("a.OBW").substr(0, 16), "Sonvera envelope");
}

TEST_F(EnvelopeMake, AnUndecodableRecordingGetsALineAndNoEnvelopeWhileTheBatchGoesOn) {
    drive.makeDir("lib");
    put("lib/a.wav", CanonicalWave(Audio(400)));
    // b.wav has a RIFF/WAVE start but no readable chunks, c.mp3 is filler bytes, and notes.txt is
    // not a recording; only a.wav and d.wav should get envelopes.
    put("lib/b.wav", "RIFF....WAVEjunk");
    put("lib/c.mp3", std::string(3000, '\x55'));
    put("lib/d.wav", CanonicalWave(Audio(400)));
    put("lib/notes.txt", "not a recording");
    const Result r = run({"envelope", "make", host("lib")}, {false, 2});
    // One undecodable recording makes the whole run exit with the file-error code even though the
    // others are done.
    EXPECT_EQ(r.rc, tool::kExitFileError);
    // Stdout lists just the successes; notes.txt is passed over without any line.
    EXPECT_EQ(r.out, host("lib") + "/a.wav: obwiednia zrobiona, 1 punkt\n" + host("lib") +
                         "/d.wav: obwiednia zrobiona, 1 punkt\n");
    EXPECT_NE(r.err.find(host("lib") + "/b.wav: nie można odczytać dźwięku"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(host("lib") + "/c.mp3: nie można odczytać dźwięku"), std::string::npos)
        << r.err;
    EXPECT_FALSE(drive.exists("lib/b.OBW"));
    EXPECT_FALSE(drive.exists("lib/c.OBW"));
    EXPECT_TRUE(drive.exists("lib/d.OBW"));
}

// A directory this process cannot write to, also as root (a read-only bind mount of itself).
class ReadOnlyDirectory {
public:
    explicit ReadOnlyDirectory(const fs::path& dir) : dir_(dir) {
        // Permission bits bind only a process that is not root, so chmod is enough there.
        if (geteuid() != 0) {
            chmod(dir_.c_str(), 0555);
            chmodded_ = true;
        } else if (mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mounted_ = true;
            mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
        }
    }
    ~ReadOnlyDirectory() {
        // MNT_DETACH lets the mount go even if something still holds the directory open.
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        if (chmodded_) chmod(dir_.c_str(), 0755);
    }
    // True when creating a file there really fails.
    bool works() const {
        // If the probe file can be created, the directory is still writable: the probe is removed
        // and false tells the test to skip.
        const fs::path probe = dir_ / "probe";
        std::FILE* f = std::fopen(probe.c_str(), "w");
        if (f == nullptr) return true;
        std::fclose(f);
        fs::remove(probe);
        return false;
    }

private:
    fs::path dir_;
    bool chmodded_ = false, mounted_ = false;
};

TEST_F(EnvelopeMake, AReadOnlyDirectoryIsReportedAndSkippedWithNothingElseChanged) {
    drive.makeDir("ro");
    drive.makeDir("rw");
    const std::string wave = CanonicalWave(Audio(4 * 441));
    const std::string ro = put("ro/a.wav", wave);
    const std::string rw = put("rw/b.wav", wave);
    ReadOnlyDirectory lock(drive.hostPath("ro"));
    if (!lock.works()) GTEST_SKIP() << "no way to make a directory read-only for this user here";

    // The read-only directory comes first, so the run must go on to the writable one after failing
    // there.
    const Result r = run({"envelope", "make", host("ro"), host("rw")});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_NE(r.err.find(ro + ": obwiedni nie można zapisać"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, rw + ": obwiednia zrobiona, 1 punkt\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive.hostPath("ro")))
        names.push_back(e.path().filename().string());
    // Only the recording remains in the locked directory: neither an envelope nor a temporary file
    // was created there.
    EXPECT_EQ(names, std::vector<std::string>{"a.wav"});
    EXPECT_EQ(drive.readFile("ro/a.wav"), wave);
    EXPECT_TRUE(drive.exists("rw/b.OBW"));
}

TEST_F(EnvelopeMake, OutputFollowsTheOrderGivenWhateverTheWorkers) {
    std::vector<std::string> files;
    std::string expected;
    // Frames fall by 1764 per step: i=0 gives 17640 frames (0.4 s, 40 points) and i=7 gives 5292
    // frames (0.12 s, 12 points). The files are named f7 down to f0, so the argument order is not
    // the alphabetical one.
    for (int i = 0; i < 8; ++i) {
        // Longer files first, so later ones tend to finish earlier.
        const std::size_t frames = 441 * (40 - 4 * i);
        files.push_back(
            put("f" + std::to_string(7 - i) + ".wav", CanonicalWave(Audio(4 * frames, i))));
        const int n = 40 - 4 * i;  // 32 and 24 take the other plural form
        expected += files.back() + ": obwiednia zrobiona, " + std::to_string(n) +
                    (n == 32 || n == 24 ? " punkty\n" : " punktów\n");
    }
    std::vector<std::string> args = {"envelope", "make"};
    args.insert(args.end(), files.begin(), files.end());
    const Result r = run(args, {false, 4});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Stdout must be in argument order even though shorter, later files may finish first across
    // the workers.
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");  // no progress line when not asked for
}

// a.wav and a.mp3 both map to the envelope name a.OBW; the first one given makes it and the second
// is skipped with a line naming the first, which counts as a file error.
TEST_F(EnvelopeMake, TwoRecordingsSharingAnEnvelopeNameMakeItOnce) {
    const std::string wave = put("a.wav", CanonicalWave(Audio(4 * 441)));
    const std::string mp3 = fixture("sine1k-6dB.mp3");
    put("a.mp3", drive.readFile("sine1k-6dB.mp3"));
    const Result r = run({"envelope", "make", wave, host("a.mp3")});
    EXPECT_EQ(r.rc, tool::kExitFileError);
    EXPECT_EQ(r.out, wave + ": obwiednia zrobiona, 1 punkt\n");
    EXPECT_NE(r.err.find(host("a.mp3") + ": pominięty, obwiednię o tej nazwie ma już " + wave),
              std::string::npos);
    (void)mp3;
}

TEST_F(EnvelopeMake, WithoutFilesItIsBadUsage) {
    EXPECT_EQ(run({"envelope", "make"}).rc, tool::kExitUsage);
    // An unknown option is refused as wrong use before any file is looked at, while a missing file
    // alone gives the file-error code.
    EXPECT_EQ(run({"envelope", "make", "--nope", host("x.wav")}).rc, tool::kExitUsage);
    EXPECT_EQ(run({"envelope", "make", host("missing.wav")}).rc, tool::kExitFileError);
}

}  // namespace
