// `set`, `trim --apply` and `import` change a description along one path, which holds the
// recording's lock from the load to the end of the save: none of them writes while another
// process holds it, and no other writer can save between their load and their save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "descriptions/accept.h"
#include "descriptions/opis.h"
#include "descriptions/recordinglock.h"
#include "descriptions/testhooks.h"
#include "platform/file.h"
#include "tool/toolcommon.h"
#include "tooltest.h"
#include "wavebuilder.h"

namespace {

using namespace testwave;
namespace d = descriptions;

// Half a second of silence, a second of sound, half a second of silence (44.1 kHz stereo),
// with a title another program wrote: something for each command to store.
std::string recording() {
    const std::string silence(2 * 44100, '\0');
    return WaveBuilder()
        .fmt(2, 44100, 16)
        .data(silence + Audio(4 * 44100) + silence)
        .info({{"INAM", "Nowy tytul"}})
        .build();
}

// Another process holding a recording's lock until release() (or the end of the test).
class ForeignLockHolder {
public:
    explicit ForeignLockHolder(const std::string& winPath) {
        if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            d::RecordingLock lock;
            char c = lock.acquire(winPath) == 0 ? 'y' : 'n';
            (void)!write(fromChild_[1], &c, 1);
            (void)!read(toChild_[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        held_ = pid_ > 0 && read(fromChild_[0], &c, 1) == 1 && c == 'y';
    }
    ~ForeignLockHolder() { release(); }
    ForeignLockHolder(const ForeignLockHolder&) = delete;
    ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;

    bool held() const { return held_; }
    void release() {
        if (pid_ <= 0) return;
        const char c = 'x';
        (void)!write(toChild_[1], &c, 1);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        for (int fd : {toChild_[0], toChild_[1], fromChild_[0], fromChild_[1]}) close(fd);
    }

private:
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

struct SaveCase {
    const char* name;
    std::vector<std::string> args;  // "FILE" stands for the recording
};

class SavePath : public tooltest::ToolTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    void TearDown() override {
        d::setLockWaitOverride(-1);
        tooltest::ToolTest::TearDown();
    }
    std::vector<std::string> args(const std::string& file) {
        std::vector<std::string> out = GetParam().args;
        for (std::string& a : out)
            if (a == "FILE") a = file;
        return out;
    }
};

// While another process holds the lock the command waits, gives up with the lock's error and
// changes nothing; once the lock is free the same command saves.
TEST_P(SavePath, WaitsForAnotherWritersLockAndSavesOnlyOnceItIsFree) {
    const std::string bytes = recording();
    const std::string file = put("a.wav", bytes);
    ForeignLockHolder other(drive.winPath("A.WAV"));
    ASSERT_TRUE(other.held());
    d::setLockWaitOverride(50);

    Result r = run(args(file));
    EXPECT_EQ(r.rc, tool::kExitFileError) << r.out;
    EXPECT_NE(r.err.find(file + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(błąd 33)"), std::string::npos) << r.err;
    EXPECT_EQ(drive.readFile("a.wav"), bytes);
    EXPECT_FALSE(drive.exists("a.DAT"));

    other.release();
    r = run(args(file));
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(drive.exists("a.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Commands, SavePath,
                         ::testing::Values(SaveCase{"Set", {"set", "FILE", "Wyk=Ktoś"}},
                                           SaveCase{"TrimApply", {"trim", "--apply", "FILE"}},
                                           SaveCase{"Import", {"import", "FILE"}}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

// What another process gets when it tries the recording's lock right now: 0 when it is free,
// 33 while someone else holds it. A raw lock on an open of its own: the child's copy of this
// process's lock registry must not answer for it.
int othersLockTry(const std::string& winPath) {
    const pid_t pid = fork();
    if (pid == 0) {
        platform::File f;
        if (f.open(winPath, platform::FileAccess::ReadWrite) != 0) _exit(100);
        _exit(static_cast<int>(f.tryLock(true)));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class SharedSavePath : public tooltest::ToolTest {};

// Between the load and the save (where the edit is decided) the lock is held; before and
// after, it is free.
TEST_F(SharedSavePath, HoldsTheLockFromTheLoadToTheEndOfTheSave) {
    const std::string file = put("a.wav", recording());
    const std::string win = drive.winPath("A.WAV");
    ASSERT_EQ(othersLockTry(win), 0);
    int duringEdit = -1;
    std::ostringstream err;
    const int rc = tool::internal::editRecording(
        file, win,
        [&](const d::SygnalType&) {
            duringEdit = othersLockTry(win);
            d::DescriptionEdit edit;
            edit.Texts.emplace_back(&d::OpisType::Wyk, "Ktoś");
            return std::optional(edit);
        },
        err);
    EXPECT_EQ(rc, 0) << err.str();
    EXPECT_EQ(duringEdit, 33);
    EXPECT_EQ(othersLockTry(win), 0);
    EXPECT_TRUE(drive.exists("a.DAT"));
}

}  // namespace
