// A description save is all or nothing across the recording and its sidecar: links and
// special files, permissions and owners, a full disk at each step, another writer, the code
// page collisions, items of other programs and the data chunk rules.
#include "descriptions/savetransaction.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>

#include "descfixture.h"
#include "descriptions/infochunk.h"
#include "descriptions/recording.h"
#include "descriptions/recordinglock.h"
#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "descriptions/testhooks.h"
#include "platform/doserror.h"
#include "platform/testhooks.h"
#include "services/dialogs.h"
#include "services/paths.h"

using namespace descriptions;
using namespace testwave;
namespace fs = std::filesystem;

namespace {

// Used as both the group and the user id that asNobody switches a forked child to.
constexpr uid_t kNobody = 65534;
const std::string kAudio = Audio(8820, 3);  // 50 ms of 16-bit stereo at 44100 Hz
const std::string kOldSidecar = "Tyt=Stary\r\nWyk=Stary wykonawca\r\n";

// Tests compare files against a fresh call, so each call has to give the same bytes. The INFO list
// holds ICMT "Stary", which a load reads as the title "Stary".
std::string standardWave() {
    return WaveBuilder()
        .fmt(2, 44100, 16)
        .data(kAudio)
        .info({{"ICMT", "Stary"}, {"iprg", "Audycja"}})
        .build();
}

// The body of the file's last "LIST"/"INFO" chunk (empty when there is none).
std::string lastInfoBody(const std::string& file) {
    // Stays empty when no chunk qualifies, so callers' find() calls then simply miss.
    std::string body;
    // The walk ends where the RIFF header says the file ends: 8 bytes of "RIFF" and size, plus the
    // little-endian size at offset 4. A size field of 36 bounds the walk at byte 44.
    for (const FoundChunk& c : WalkChunks(file, 8 + getLe32(file, 4))) {
        // Each later match overwrites the earlier one, so the last INFO list wins. rfind with
        // position 0 is a starts-with test.
        if (c.id == "LIST" && c.body.rfind("INFO", 0) == 0) body = c.body;
    }
    return body;
}

// Fixture for every save test here. Its helpers and TearDown share the drive and the global
// CurrentOpis and LastIoError with the code under test.
class SaveTransaction : public desctest::DescriptionsTest {
protected:
    void TearDown() override {
        // Puts back the default lock wait, so a test that shortened it does not pass that on to
        // the next test.
        setLockWaitOverride(-1);
        DescriptionsTest::TearDown();
    }
    // Loads the recording, lets `edit` change the description, saves; 0 or the error.
    int save(const std::string& name, const std::function<void(SygnalType&)>& edit) {
        // A fresh recording, so nothing from an earlier load in the same test carries over except
        // the globals.
        SygnalType s;
        s.FileName = win(name);
        LoadRecording(s, true);
        // A failed load is reported here and no save is tried. The caller sees the load's error
        // code, not a save's.
        if (LastIoError != 0) return LastIoError;
        // Runs before edit, so whatever edit writes into CurrentOpis is what gets saved.
        TimesToOpis(s, CurrentOpis);
        edit(s);
        try {
            // Only EInOutError is turned into a code. Any other exception propagates and fails the
            // test.
            SaveRecording(s);
        } catch (const services::EInOutError& e) {
            return e.ErrorCode;
        }
        return 0;
    }
    // Sets both title and performer, so a check can tell a half-written description from a whole
    // one.
    int saveTitle(const std::string& name, const std::string& title = "Nowy") {
        return save(name, [&](SygnalType&) {
            CurrentOpis.Tyt = title;
            CurrentOpis.Wyk = "Nowy wykonawca";
        });
    }
    // Names in a directory of the drive that begin with a dot (the save's own files).
    std::vector<std::string> hiddenIn(const std::string& dir = {}) const {
        // Every file the save creates for itself starts with a dot, so an empty result proves none
        // was left behind.
        std::vector<std::string> out;
        // An empty dir gives the drive's root through hostPath.
        for (const auto& e : fs::directory_iterator(drive.hostPath(dir))) {
            const std::string n = e.path().filename().string();
            if (!n.empty() && n[0] == '.') out.push_back(n);
        }
        return out;
    }
    // Runs fn in a child process as the user nobody; its exit code, or -1. An exception
    // never leaves the child (it would go on running the test there): it exits with 121.
    static int asNobody(const std::function<int()>& fn) {
        // The child gets a copy of the parent's memory. Globals it changes, such as CurrentOpis,
        // never reach the parent, which must reload to see results.
        const pid_t pid = fork();
        if (pid == 0) {
            // Groups and gid are dropped before the uid. Once setuid gives up root, the child
            // could no longer change its groups or gid. A failed drop exits with 120, so the test
            // never runs with root rights by mistake.
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(120);
            }
            try {
                // _exit skips destructors and atexit handlers the child shares with the parent,
                // such as the fixture's cleanup. Only the low 8 bits of fn's result survive as the
                // exit status.
                _exit(fn());
            } catch (...) {
                _exit(121);
            }
        }
        int status = 0;
        // -1 covers a failed fork, a wait that returned another pid, and a child killed by a
        // signal.
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

// ---- Links and special files --------------------------------------------------------------

struct LinkCase {
    // Shown as the test name through PrintTo and the name generator.
    const char* name;
    // Runs after the three regular files exist, so it can replace or add names beside them.
    std::function<void(const testsupport::TempDrive&)> plant;
    int error;  // what the save reports; 0: it goes through
};

// Lets gtest print a case by its name instead of dumping the std::function bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class LinksAndSpecialFiles : public SaveTransaction,
                             public ::testing::WithParamInterface<LinkCase> {};

// Every case checks that OTHER.WAV is untouched, that no dot-file remains, and that the result
// matches the expected error.
TEST_P(LinksAndSpecialFiles, NoLinkIsFollowedAndARefusalChangesNothing) {
    const LinkCase& c = GetParam();
    // The trailing "other" makes OTHER.WAV differ from A.WAV, so bytes written through a link show
    // up as a change.
    const std::string other = standardWave() + "other";
    put("A.WAV", standardWave());
    put("OTHER.WAV", other);
    put("A.DAT", kOldSidecar);
    c.plant(drive);
    // Saved without a load: a load would already have stopped at an unreadable sidecar.
    SygnalType s;
    // These fields stand in for what a load would set for a 16-bit stereo 44100 Hz PCM WAVE.
    s.FileName = win("A.WAV");
    s.Kind = kindWav;
    s.Channels = 2;
    s.SampleRate = 44100;
    s.FmtSize = 16;
    s.FormatTag = 1;
    CurrentOpis.Tyt = "Nowy";
    // Stays 0 when SaveRecording returns normally, which is what the accepting cases expect.
    int rc = 0;
    try {
        SaveRecording(s);
    } catch (const services::EInOutError& e) {
        rc = e.ErrorCode;
    }
    EXPECT_EQ(rc, c.error);
    EXPECT_EQ(get("OTHER.WAV"), other) << "a file behind a link was written";
    // On success, symlink_status does not follow a link. It proves A.DAT ended as a regular file
    // of its own, carrying the new title.
    if (c.error == 0) {
        EXPECT_NE(get("A.WAV"), standardWave());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive.hostPath("A.DAT"))));
        EXPECT_NE(get("A.DAT").find("Tyt=Nowy\r\n"), std::string::npos);
    } else {
        // On a refusal the recording must be byte-identical to what was put there.
        EXPECT_EQ(get("A.WAV"), standardWave());
    }
    EXPECT_TRUE(hiddenIn().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinksAndSpecialFiles,
    ::testing::Values(LinkCase{"SymlinkNamedLikeTheOldTemporaryFile",
                               [](const testsupport::TempDrive& d) {
                                   // A relative target resolves in the same directory, so A.DA$
                                   // leads to OTHER.WAV. The save still goes through, and the
                                   // suite's check on OTHER.WAV shows nothing was written through
                                   // the link.
                                   fs::create_symlink("OTHER.WAV", d.hostPath("A.DA$"));
                               },
                               0},
                      LinkCase{"HardLinkNamedLikeTheOldTemporaryFile",
                               [](const testsupport::TempDrive& d) {
                                   // A.DA$ shares OTHER.WAV's inode, so writing into A.DA$ in
                                   // place would change OTHER.WAV. The save must still succeed
                                   // without touching it.
                                   fs::create_hard_link(d.hostPath("OTHER.WAV"),
                                                        d.hostPath("A.DA$"));
                               },
                               0},
                      LinkCase{"SidecarIsASymlink",
                               [](const testsupport::TempDrive& d) {
                                   // The sidecar itself becomes a link to a real file. The save
                                   // must refuse rather than write OTHER.WAV.
                                   fs::remove(d.hostPath("A.DAT"));
                                   fs::create_symlink("OTHER.WAV", d.hostPath("A.DAT"));
                               },
                               platform::errSidecarNotRegular},
                      LinkCase{"SidecarIsADanglingSymlink",
                               [](const testsupport::TempDrive& d) {
                                   fs::remove(d.hostPath("A.DAT"));
                                   // The link points at a name that does not exist. It is still
                                   // refused as not regular, not treated as a missing sidecar.
                                   fs::create_symlink("NOWHERE.DAT", d.hostPath("A.DAT"));
                               },
                               platform::errSidecarNotRegular},
                      LinkCase{"SidecarIsADirectory",
                               [](const testsupport::TempDrive& d) {
                                   fs::remove(d.hostPath("A.DAT"));
                                   d.makeDir("A.DAT");
                               },
                               platform::errSidecarNotRegular},
                      LinkCase{"SidecarIsANamedPipe",
                               [](const testsupport::TempDrive& d) {
                                   fs::remove(d.hostPath("A.DAT"));
                                   // ASSERT_EQ can be used here because the lambda returns void. A
                                   // failure ends only the lambda, and the test goes on.
                                   ASSERT_EQ(mkfifo(d.hostPath("A.DAT").c_str(), 0666), 0);
                               },
                               platform::errSidecarNotRegular}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// ---- What the save refuses, it refuses before either file changes ------------------------

struct RefusalCase {
    const char* name;
    std::string wave;
    // May be null; the data chunk cases need nothing beyond their WAVE bytes.
    std::function<void(const testsupport::TempDrive&)> prepare;
    // Compared with LastIoError after the throw, so the code must be set as well as thrown.
    int error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class Refusals : public SaveTransaction, public ::testing::WithParamInterface<RefusalCase> {};

// Both files are checked whole, so a refusal that came after any write, even one put back, is
// caught only if the bytes differ.
TEST_P(Refusals, NeitherFileChanges) {
    const RefusalCase& c = GetParam();
    put("A.WAV", c.wave);
    put("A.DAT", kOldSidecar);
    // Runs after both files are written, so chmod applies to the files the save will see.
    if (c.prepare) c.prepare(drive);
    SygnalType s;
    s.FileName = win("A.WAV");
    s.Kind = kindWav;
    s.Channels = 2;
    s.SampleRate = 44100;
    s.FmtSize = 16;
    s.FormatTag = 1;
    CurrentOpis.Tyt = "Nowy";
    // Every case here must throw. Returning normally fails the test even if nothing changed.
    EXPECT_THROW(SaveRecording(s), services::EInOutError);
    EXPECT_EQ(LastIoError, c.error);
    EXPECT_EQ(get("A.WAV"), c.wave);
    EXPECT_EQ(get("A.DAT"), kOldSidecar);
    EXPECT_TRUE(hiddenIn().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(RefusalCase{"ReadOnlyWave", standardWave(),
                                  [](const testsupport::TempDrive& d) {
                                      // Leaves only the owner's read bit, taking away all write
                                      // permission on the recording.
                                      fs::permissions(d.hostPath("A.WAV"), fs::perms::owner_read);
                                  },
                                  platform::errAccessDenied},
                      RefusalCase{"ReadOnlySidecar", standardWave(),
                                  [](const testsupport::TempDrive& d) {
                                      // The same for the sidecar. The WAVE file stays writable, so
                                      // the refusal must come before the WAVE is touched.
                                      fs::permissions(d.hostPath("A.DAT"), fs::perms::owner_read);
                                  },
                                  platform::errAccessDenied},
                      RefusalCase{
                          "TwoDataChunks",
                          WaveBuilder().fmt(2, 44100, 16).data(Audio(100)).data(Audio(50)).build(),
                          nullptr, platform::errBadFormat},
                      RefusalCase{"CutTrailingDescription",
                                  WaveBuilder()
                                      .fmt(2, 44100, 16)
                                      .data(Audio(100))
                                      .chunkWithSize("LIST", 999, "INFOab")
                                      .build(),
                                  nullptr, platform::errBadFormat}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- Owners, modes and directories ---------------------------------------------------------

TEST_F(SaveTransaction, TheSidecarKeepsItsOwnerGroupAndMode) {
    // Skipped rather than failed, since chown to arbitrary ids is refused to ordinary users.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
    put("A.WAV", standardWave());
    put("A.DAT", kOldSidecar);
    const fs::path dat = drive.hostPath("A.DAT");
    // Ids that match no fixture user, so a sidecar recreated by the saver would show root's ids
    // instead.
    ASSERT_EQ(chown(dat.c_str(), 4321, 4322), 0);
    ASSERT_EQ(chmod(dat.c_str(), 0666), 0);
    EXPECT_EQ(saveTitle("A.WAV"), 0);
    // lstat does not follow links, so a sidecar turned into a link would show up as a different
    // mode.
    struct stat st {};
    ASSERT_EQ(lstat(dat.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_NE(get("A.DAT").find("Tyt=Nowy\r\n"), std::string::npos);
}

struct SharedCase {
    const char* name;
    mode_t dirMode;
};

void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.name;
}

class SharedDirectories : public SaveTransaction,
                          public ::testing::WithParamInterface<SharedCase> {};

// Another user's shared sidecar (mode 666) keeps its owner and mode, and a directory this
// user cannot add names to still lets the save through: the sidecar is rewritten in place.
TEST_P(SharedDirectories, AnotherUsersSidecarIsRewrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const SharedCase& c = GetParam();
    drive.makeDir("SHARED");
    put("SHARED/A.WAV", standardWave());
    put("SHARED/A.DAT", kOldSidecar);
    const fs::path dir = drive.hostPath("SHARED");
    // 0755 on the root lets nobody reach SHARED without writing anywhere else.
    ASSERT_EQ(chmod(drive.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(drive.hostPath("SHARED/A.WAV").c_str(), 0666), 0);
    ASSERT_EQ(chmod(drive.hostPath("SHARED/A.DAT").c_str(), 0666), 0);
    // With 0555, nobody cannot create or rename names in SHARED. The only way the save can succeed
    // is to write the existing files in place.
    ASSERT_EQ(chmod(dir.c_str(), c.dirMode), 0);
    // The save runs in a forked child as nobody. Capturing this is fine, since the child works on
    // its own copy of the fixture.
    const int rc = asNobody([this] { return saveTitle("SHARED\\A.WAV"); });
    // The mode is restored before the checks, so a failing ASSERT below does not leave the
    // directory read-only.
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(lstat(drive.hostPath("SHARED/A.DAT").c_str(), &st), 0);
    // Owner 0 proves the file was not recreated: a file nobody created would belong to nobody.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_NE(get("SHARED/A.DAT").find("Tyt=Nowy\r\n"), std::string::npos);
    // Reloaded in the parent, because the child's CurrentOpis was never copied back.
    SygnalType back;
    back.FileName = win("SHARED\\A.WAV");
    LoadRecording(back, true);
    EXPECT_EQ(CurrentOpis.Tyt, "Nowy");
    EXPECT_EQ(CurrentOpis.Wyk, "Nowy wykonawca");
    EXPECT_TRUE(hiddenIn("SHARED").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedDirectories,
                         ::testing::Values(SharedCase{"WritableDirectory", 0777},
                                           SharedCase{"ReadOnlyDirectory", 0555}),
                         [](const ::testing::TestParamInfo<SharedCase>& info) {
                             return std::string(info.param.name);
                         });

// Another user's sidecar is rewritten in place under a journal. When that rewrite fails and
// putting the old text back fails as well, the sidecar is neither: the save must leave it to
// the journal rather than undo the WAVE file and drop the journal. For every pair of failing
// operations close together, the next load reads both files wholly old or wholly new.
TEST_F(SaveTransaction, TwoFailuresInAnInPlaceSaveLeaveBothFilesOldOrBothNew) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    // makeDir returns the host path, used for chmod and for clearing the directory.
    const fs::path dir = drive.makeDir("SHARED");
    ASSERT_EQ(chmod(drive.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // Both files root's own (the saver cannot give a new sidecar back to root), writable by all.
    auto prepare = [&] {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        put("SHARED/A.WAV", standardWave());
        put("SHARED/A.DAT", kOldSidecar);
        return chmod(drive.hostPath("SHARED/A.WAV").c_str(), 0666) == 0 &&
               chmod(drive.hostPath("SHARED/A.DAT").c_str(), 0666) == 0;
    };
    const std::string wave = win("SHARED\\A.WAV");
    // Reads the title straight from the WAVE's INFO chunk, so it can be judged apart from the
    // sidecar.
    auto chunkTitle = [&] {
        OpisType chunk;
        ReadInfoChunk(wave, chunk);
        return chunk.Tyt.str();
    };

    // A save without failures: how many operations it takes (the load's included), and what
    // it writes.
    ASSERT_TRUE(prepare());
    // Returning 0 on a failed save makes the ASSERT_GT below fail. The cap of 250 keeps the count
    // within the 8-bit exit status, which would otherwise wrap past 255.
    const int operations = asNobody([this] {
        platform::resetFileOperationCount();
        if (saveTitle("SHARED\\A.WAV") != 0) return 0;
        return std::min(platform::fileOperationCount(), 250);
    });
    ASSERT_GT(operations, 0);
    ASSERT_LT(operations, 250);
    // The bytes a successful save writes, used below as the one accepted new sidecar.
    const std::string newSidecar = get("SHARED/A.DAT");
    ASSERT_NE(newSidecar.find("Tyt=Nowy\r\n"), std::string::npos);
    ASSERT_EQ(chunkTitle(), "Nowy");

    // Every operation of the save, paired with each of the next eight, fails in turn. With 40
    // operations that makes 320 forked saves, each from fresh files.
    for (int first = 1; first <= operations; ++first) {
        for (int gap = 1; gap <= 8; ++gap) {
            ASSERT_TRUE(prepare());
            const int rc = asNobody([&] {
                platform::resetFileOperationCount();
                // Injects failures at the two counted operations. The counter was reset above, so
                // the numbers match the clean run's.
                platform::failFileOperationsAt(first, first + gap);
                try {
                    return saveTitle("SHARED\\A.WAV");
                } catch (const services::EInOutError& e) {
                    return static_cast<int>(e.ErrorCode);  // the sidecar could not be read
                }
            });
            // The next load, by the recording's owner, finishes or undoes what was left.
            SygnalType back;
            back.FileName = wave;
            LoadRecording(back, true);
            const std::string sidecar = get("SHARED/A.DAT");
            const std::string title = chunkTitle();
            // Both files must agree. A new sidecar with an old chunk title, or the reverse, counts
            // as neither.
            const bool isNew = sidecar == newSidecar && title == "Nowy";
            const bool isOld = sidecar == kOldSidecar && title == "Stary";
            EXPECT_TRUE(isNew || isOld)
                << "operations " << first << " and " << first + gap << " failed (save gave " << rc
                << "): sidecar " << sidecar << "chunk title " << title;
            // A save that reported success must not have been rolled back by the next load.
            if (rc == 0) {
                EXPECT_TRUE(isNew) << "operations " << first << " and " << first + gap;
            }
        }
    }
}

// The unreadable-WAVE part needs root to switch users. Without root, only the long-path part runs.
TEST_F(SaveTransaction, AWaveTheUserMayNotReadIsAnAccessErrorAndALongPathItsOwn) {
    put("A.WAV", standardWave());
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(drive.root().c_str(), 0755), 0);
        // 0600 with owner root leaves nobody no read permission, while the 0755 root still lets it
        // reach the file.
        ASSERT_EQ(chmod(drive.hostPath("A.WAV").c_str(), 0600), 0);
        const int rc = asNobody([this] {
            SygnalType s;
            s.FileName = win("A.WAV");
            LoadRecording(s, true);
            return static_cast<int>(LastIoError);
        });
        EXPECT_EQ(rc, platform::errAccessDenied);
    }
    SygnalType s;
    // A 300-character name, beyond the limit that errNameTooLong reports.
    s.FileName = win(std::string(300, 'A') + ".WAV");
    LoadRecording(s, true);
    EXPECT_EQ(LastIoError, platform::errNameTooLong);
    // The two errors must show the user different texts, not a single generic one.
    EXPECT_NE(services::ErrorText(platform::errNameTooLong),
              services::ErrorText(platform::errBadFormat));
}

// ---- A full disk at each step --------------------------------------------------------------

// A small tmpfs mounted inside the test drive for one test.
class SmallDisk {
public:
    // The mount needs privilege. Its failure is kept as text so the test can skip with the reason.
    SmallDisk(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at);
        // The mount options carry the size limit, such as "size=512k".
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, size) != 0) {
            error_ = std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallDisk() {
        // MNT_DETACH unmounts even while files on the disk are still open, so the destructor
        // cannot fail on a busy mount.
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string error_;
};

// Fills the disk, then gives back `pages` pages of 4 KB.
void fillLeaving(const fs::path& fill, int pages) {
    // O_TRUNC empties a fill file left by the previous round before it fills again.
    const int fd = open(fill.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(65536, 'f');
    off_t total = 0;
    // Writes 64 KB blocks until the disk refuses one.
    while (true) {
        const ssize_t k = write(fd, block.data(), block.size());
        if (k <= 0) break;
        total += k;
    }
    // Then halves the size from 4096 down to 1 to use up the last partial block. n becomes 0 after
    // 1, which ends the loop.
    for (std::size_t n = 4096; n >= 1; n /= 2) {  // the last partial block
        while (write(fd, block.data(), n) > 0) total += static_cast<off_t>(n);
    }
    // Frees pages times 4096 bytes from the end, clamped at 0. With 3 pages and 400 000 bytes
    // written, it truncates to 387 712 bytes.
    ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, total - static_cast<off_t>(pages) * 4096)), 0);
    close(fd);
}

TEST_F(SaveTransaction, AFullDiskAtAnyStepLeavesBothFilesByteIdentical) {
    // A tmpfs of 512 KB, small enough to fill quickly.
    SmallDisk disk(drive.hostPath("DISK"), "size=512k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << disk.error()
                     << "); the full-disk case needs root with CAP_SYS_ADMIN";
    }
    // The file ends just short of a page boundary, so a longer description needs a new page.
    const std::string head = WaveBuilder().fmt(2, 44100, 16).build();
    // substr(12) drops the RIFF header of "RIFF", size and "WAVE", leaving only the LIST chunk's
    // bytes.
    const std::string info = WaveBuilder().info({{"ICMT", "Stary"}}).build().substr(12);
    // head already includes its RIFF header. Adding the data chunk header of 8, the audio and the
    // INFO list gives 65 536 − 40 bytes, so the file ends 40 bytes short of its 16th page.
    const std::size_t audioBytes = 16 * 4096 - 40 - head.size() - 8 - info.size();
    const std::string wave =
        WaveBuilder().fmt(2, 44100, 16).data(Audio(audioBytes)).info({{"ICMT", "Stary"}}).build();
    // Confirms that arithmetic: 40 bytes left in the last page.
    ASSERT_EQ(wave.size() % 4096, 4096u - 40);
    bool saved = false;
    int failures = 0;
    // Free space grows one page per round, up to 15. The first save that succeeds ends the loop.
    for (int pages = 0; pages < 16 && !saved; ++pages) {
        for (const auto& e : fs::directory_iterator(drive.hostPath("DISK"))) fs::remove(e.path());
        put("DISK/A.WAV", wave);
        put("DISK/A.DAT", kOldSidecar);
        fillLeaving(drive.hostPath("DISK/FILL"), pages);
        // Three 60-character fields make the new description longer than the old one by far more
        // than the 40 spare bytes.
        const int rc = save("DISK\\A.WAV", [](SygnalType&) {
            CurrentOpis.Tyt = std::string(60, 'T');
            CurrentOpis.Kom = std::string(60, 'K');
            CurrentOpis.Aut = std::string(60, 'A');
        });
        if (rc == 0) {
            saved = true;
            EXPECT_NE(get("DISK/A.WAV"), wave);
            EXPECT_NE(get("DISK/A.DAT"), kOldSidecar);
        } else {
            ++failures;
            // Only a disk-full error is accepted as a refusal. Any other code points to a
            // different failure.
            EXPECT_EQ(rc, platform::errDiskWrite) << pages << " pages free";
            EXPECT_EQ(get("DISK/A.WAV"), wave) << pages << " pages free";
            EXPECT_EQ(get("DISK/A.DAT"), kOldSidecar) << pages << " pages free";
            // No dot-file left on the full disk either, so the save cleaned up its own partial
            // files.
            EXPECT_TRUE(hiddenIn("DISK").empty()) << pages << " pages free";
            // The old description is still whole.
            SygnalType back;
            // A fresh load proves the old description still reads whole, not just that the bytes
            // match.
            back.FileName = win("DISK\\A.WAV");
            LoadRecording(back, true);
            EXPECT_EQ(CurrentOpis.Tyt, "Stary") << pages;
            EXPECT_EQ(CurrentOpis.Wyk, "Stary wykonawca") << pages;
        }
    }
    EXPECT_TRUE(saved);
    // The journal, the new sidecar and the longer WAVE each need room of their own.
    EXPECT_GE(failures, 3);
    std::cout << "[ figures  ] full disk: " << failures
              << " saves refused with both files unchanged before one had room\n";
}

// ---- Another writer ------------------------------------------------------------------------

TEST_F(SaveTransaction, ASecondWriterWaitsABoundedTimeThenFailsAndChangesNothing) {
    put("A.WAV", standardWave());
    put("A.DAT", kOldSidecar);
    // ready carries the child's lock result to the parent. done holds the child until the parent
    // lets go.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        RecordingLock lock;
        // 'y' only if the child really took the recording's lock. Otherwise the parent's
        // expectation would test nothing.
        const char ok = lock.acquire(win("A.WAV")) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        char c;
        // Blocks until the parent writes to done, so the lock is held for the whole first save.
        if (read(done[0], &c, 1) != 1) _exit(1);
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    // Shortens how long the save waits for the lock. TearDown sets it back.
    setLockWaitOverride(300);
    // The save must give up with a lock error instead of waiting without bound, and leave both
    // files as they were.
    EXPECT_EQ(saveTitle("A.WAV"), platform::errLockViolation);
    EXPECT_EQ(get("A.WAV"), standardWave());
    EXPECT_EQ(get("A.DAT"), kOldSidecar);
    // The text shown to the user has to name another program as the cause.
    EXPECT_NE(services::ErrorText(platform::errLockViolation).find("inny program"),
              std::string::npos);
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // Once the child has exited, the same save goes through, so the refusal was due only to the
    // held lock.
    EXPECT_EQ(saveTitle("A.WAV"), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// ---- Code page collisions -----------------------------------------------------------------

struct CollisionCase {
    const char* name;
    char win1250;
};

void PrintTo(const CollisionCase& c, std::ostream* os) {
    *os << c.name;
}

class CodePageCollisions : public SaveTransaction,
                           public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(CodePageCollisions, AnUntouchedItemKeepsItsBytes) {
    // Each case puts its single byte into both a title and another item. Only Wyk is changed, so
    // both items must keep those exact bytes.
    const std::string title = std::string("Don") + GetParam().win1250 + "t stop";
    const std::string album = std::string("x") + GetParam().win1250;
    put("A.WAV", WaveBuilder()
                     .fmt(2, 44100, 16)
                     .data(kAudio)
                     .info({{"ICMT", title}, {"ipta", album}})
                     .build());
    ASSERT_EQ(save("A.WAV", [](SygnalType&) { CurrentOpis.Wyk = "Jan"; }), 0);
    // Reads the last INFO list, the one the save just wrote.
    const std::string body = lastInfoBody(get("A.WAV"));
    EXPECT_NE(body.find(InfoItem("ICMT", title)), std::string::npos);
    EXPECT_NE(body.find(InfoItem("ipta", album)), std::string::npos);
    EXPECT_NE(body.find(InfoItem("iwyk", "Jan")), std::string::npos);
    // A field that is changed is written from its new text.
    ASSERT_EQ(save("A.WAV", [](SygnalType&) { CurrentOpis.Tyt = "Inny"; }), 0);
    const std::string again = lastInfoBody(get("A.WAV"));
    EXPECT_NE(again.find(InfoItem("ICMT", "Inny")), std::string::npos);
    EXPECT_NE(again.find(InfoItem("ipta", album)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, CodePageCollisions,
    ::testing::Values(CollisionCase{"LeftQuote", '\x91'}, CollisionCase{"RightQuote", '\x92'},
                      CollisionCase{"Bullet", '\x95'}, CollisionCase{"Dagger", '\x86'},
                      CollisionCase{"Currency", '\xA4'}, CollisionCase{"BrokenBar", '\xA6'},
                      CollisionCase{"Caron", '\xA1'}, CollisionCase{"Breve", '\xA2'},
                      CollisionCase{"Section", '\xA7'}, CollisionCase{"SmallZCaron", '\x9E'},
                      CollisionCase{"CapitalTCaron", '\x8D'}),
    [](const ::testing::TestParamInfo<CollisionCase>& info) {
        return std::string(info.param.name);
    });

// ---- Items of other programs ----------------------------------------------------------------

struct ForeignCase {
    const char* name;
    std::string wave;
    std::function<void()> edit;
    // Each item must be found at or after the previous match, starting from our ICMT item.
    std::vector<std::string> carried;  // whole items, in the order they must follow ours
    // Checked by walking the items, so an id is only found as an item header, not inside a value.
    std::vector<std::string> absent;   // ids the new chunk must not hold
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignItems : public SaveTransaction, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignItems, AreCarriedIntoTheNewChunkUnchanged) {
    const ForeignCase& c = GetParam();
    put("A.WAV", c.wave);
    ASSERT_EQ(save("A.WAV",
                   [&](SygnalType&) {
                       CurrentOpis.Tyt = "Mine";
                       if (c.edit) c.edit();
                   }),
              0);
    const std::string file = get("A.WAV");
    const std::string body = lastInfoBody(file);
    // Where our own title item sits. Carried items must all come after it.
    const std::size_t mine = body.find(InfoItem("ICMT", "Mine"));
    ASSERT_NE(mine, std::string::npos);
    std::size_t at = mine;
    for (const std::string& item : c.carried) {
        // The search starts where the previous item was found, so items out of order are reported
        // as missing.
        const std::size_t next = body.find(item, at);
        EXPECT_NE(next, std::string::npos) << "missing or out of order: " << item.substr(0, 4);
        if (next != std::string::npos) at = next;
    }
    for (const std::string& id : c.absent) {
        // Puts "RIFF" and a size before the body. The body's leading "INFO" then sits where a RIFF
        // form type would be, and its items are walked as chunks.
        const std::vector<FoundChunk> items = WalkChunks("RIFF" + le32(0) + body);
        for (const FoundChunk& item : items) EXPECT_NE(item.id, id);
    }
    // A second save changes nothing more (a standard item set here is carried from then on,
    // behind ours, so only a file without one stays byte for byte).
    if (!c.edit) {
        ASSERT_EQ(save("A.WAV", [](SygnalType&) {}), 0);
        EXPECT_EQ(get("A.WAV"), file);
    }
}

// A 150-byte value, carried as a whole item even though a load does not take it into the
// description.
const std::string kLongValue(150, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignItems,
    ::testing::Values(ForeignCase{"StandardItemsOfAnotherProgram",
                                  WaveBuilder()
                                      .fmt(2, 44100, 16)
                                      .data(kAudio)
                                      .info({{"INAM", "Foreign Title"}, {"IART", "Someone"}})
                                      .build(),
                                  nullptr,
                                  {InfoItem("INAM", "Foreign Title"), InfoItem("IART", "Someone")},
                                  {}},
                      ForeignCase{"UnknownIdsAndAValueTooLongToRead",
                                  WaveBuilder()
                                      .fmt(2, 44100, 16)
                                      .data(kAudio)
                                      .info({{"ISMP", "00:00:01"}, {"zzzz", kLongValue}})
                                      .build(),
                                  nullptr,
                                  {InfoItem("ISMP", "00:00:01"), InfoItem("zzzz", kLongValue)},
                                  {}},
                      ForeignCase{"ADescriptionBeforeTheDataMovesWithItsItems",
                                  WaveBuilder()
                                      .fmt(2, 44100, 16)
                                      .info({{"ISFT", "Lavf59.27.100"}, {"IGNR", "Jazz"}})
                                      .data(kAudio)
                                      .build(),
                                  nullptr,
                                  {InfoItem("IGNR", "Jazz")},
                                  {}},
                      ForeignCase{"OurOwnStandardItemReplacesTheCarriedOne",
                                  WaveBuilder()
                                      .fmt(2, 44100, 16)
                                      .data(kAudio)
                                      .info({{"INAM", "Foreign Title"}, {"IART", "Someone"}})
                                      .build(),
                                  [] { CurrentOpis.Inam = "Q"; },
                                  {InfoItem("IART", "Someone")},
                                  {}},
                      ForeignCase{"LegacySecondsAreTakenNotCarried",
                                  WaveBuilder()
                                      .fmt(2, 44100, 16)
                                      .data(kAudio)
                                      .info({{"imix", "7"}, {"intr", "3"}, {"IKEY", "k"}})
                                      .build(),
                                  nullptr,
                                  {},
                                  {"imix", "intr"}}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// ---- The data chunk rules ------------------------------------------------------------------

const std::string kAdtl = "labl" + le32(8) + le32(1) + "cue" + '\0';
// "TAG" plus 125 bytes makes the 128 bytes of an ID3v1 tag.
const std::string kId3v1 = "TAG" + std::string(125, 't');
// 4000 bytes, which gives a DataLength of 2000 words after a load.
const std::string kKilledAudio = Audio(4000, 9);

struct DataCase {
    const char* name;
    std::string wave;
    // Counted in 16-bit words, so the audio compared below is twice this many bytes.
    int32_t words;           // DataLength after the load
    std::string title;       // read from the file ("Nie ma opisu": none)
    // For the three cases with kKilledAudio, this is 4000: the audio's real byte count, not the 0
    // or 0xFFFFFFFF the file carried.
    uint32_t sizeAfterSave;  // the data chunk's size field after a save
};

void PrintTo(const DataCase& c, std::ostream* os) {
    *os << c.name;
}

class DataChunkRules : public SaveTransaction, public ::testing::WithParamInterface<DataCase> {};

// A load, a save and a reload. The audio must end at the same place each time, and the old
// description must stay out of it.
TEST_P(DataChunkRules, TheAudioEndsWhereTheRulesSay) {
    const DataCase& c = GetParam();
    put("A.WAV", c.wave);
    SygnalType s;
    s.FileName = win("A.WAV");
    LoadRecording(s, true);
    ASSERT_EQ(LastIoError, 0);
    EXPECT_EQ(s.DataLength, c.words);
    EXPECT_EQ(CurrentOpis.Tyt, c.title);
    ASSERT_EQ(save("A.WAV", [](SygnalType&) { CurrentOpis.Tyt = "Po zapisie"; }), 0);
    const std::string after = get("A.WAV");
    // The first "data" in the file is taken as the chunk id. The same offset is used in the old
    // bytes below, so the chunk must not move.
    const std::size_t data = after.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(getLe32(after, data + 4), c.sizeAfterSave);
    // Every byte that was audio still is, and the old description did not become audio.
    const std::string audioBefore = c.wave.substr(data + 8, static_cast<std::size_t>(c.words) * 2);
    EXPECT_EQ(after.substr(data + 8, audioBefore.size()), audioBefore);
    SygnalType back;
    back.FileName = win("A.WAV");
    LoadRecording(back, true);
    EXPECT_EQ(back.DataLength, c.words);
    // The reload must find the saved title, not read it as audio or miss it after the data.
    EXPECT_EQ(CurrentOpis.Tyt, "Po zapisie");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataChunkRules,
    ::testing::Values(
        DataCase{"EmptyDataThenAdtlAndAnId3v1Tag",
                 WaveBuilder()
                     .fmt(2, 44100, 16)
                     .chunkWithSize("data", 0, "")
                     .list("adtl", kAdtl)
                     .build(std::nullopt, kId3v1),
                 0, "Nie ma opisu", 0},
        DataCase{"KilledRecordingWithItsDescriptionAtTheEnd",
                 WaveBuilder()
                     .fmt(2, 44100, 16)
                     .chunkWithSize("data", 0, kKilledAudio)
                     .info({{"ICMT", "Opis nagrania"}})
                     .build(0),
                 2000, "Opis nagrania", 4000},
        DataCase{"DataSizePastTheEndWithItsDescriptionAtTheEnd",
                 WaveBuilder()
                     .fmt(2, 44100, 16)
                     .chunkWithSize("data", 0xFFFFFFFF, kKilledAudio)
                     .info({{"ICMT", "Opis nagrania"}})
                     .build(0xFFFFFFFF),
                 2000, "Opis nagrania", 4000},
        DataCase{"EmptyDataAndAudioWithoutADescription",
                 WaveBuilder().fmt(2, 44100, 16).chunkWithSize("data", 0, kKilledAudio).build(0),
                 2000, "Nie ma opisu", 4000}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// ---- Durations ----------------------------------------------------------------------------

TEST_F(SaveTransaction, AnExactDurationIsNotAMillisecondShort) {
    // 354 564 bytes of 16-bit stereo at 44 100 Hz are 88 641 frames: exactly 2.010 s.
    put("A.WAV", CanonicalWave(std::string(354564, '\0')));
    // The sidecar's end point equals the computed length. If either figure were cut down, the
    // three values would disagree.
    put("A.DAT", "Out=00:02.010\r\n");
    SygnalType s;
    s.FileName = win("A.WAV");
    LoadRecording(s, true);
    // 88 641 frames / 44 100 Hz = 2.010 s, so a computation that dropped a fraction would give
    // 2009.
    EXPECT_EQ(s.TotMs, 2010);
    EXPECT_EQ(s.OutMs, 2010);
    EXPECT_EQ(RecordingDuration(s), 2010);
}

}  // namespace
