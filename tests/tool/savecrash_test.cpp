// `sonvera-tool set` in processes of their own against one recording: killed with SIGKILL at
// every write-type system call of a save, and two of them saving different fields at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/recordinglock.h"
#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/testhooks.h"
#include "tempdrive.h"
#include "tool/tool.h"
#include "wavebuilder.h"

using namespace testwave;
namespace d = descriptions;
namespace fs = std::filesystem;

namespace {

const std::string kOldSidecar = "Tyt=Stary\r\nWyk=Stary wykonawca\r\nKom=Stary kompozytor\r\n";

// Runs sonvera-tool with the arguments; with killAt > 0 it kills itself before its killAt-th
// write-type operation. The exit code, or -SIGKILL when it was killed.
int runTool(const std::vector<std::string>& args, int killAt = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (killAt > 0) setenv("SONVERA_TEST_KILL_AT_WRITE", std::to_string(killAt).c_str(), 1);
        std::vector<char*> argv;
        std::string tool = SONVERA_TOOL_PATH;
        argv.push_back(tool.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Quiet: the messages are not what these tests look at.
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1000;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

// A test drive in the kernel's memory file system where there is one: a save syncs its files
// several times, and on a disk those syncs would cost more than everything else here.
std::unique_ptr<testsupport::TempDrive> driveInMemory() {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    const bool shm = fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0;
    if (shm) setenv("TMPDIR", "/dev/shm", 1);
    auto drive = std::make_unique<testsupport::TempDrive>('T');
    if (shm) {
        if (old != nullptr) {
            setenv("TMPDIR", saved.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    return drive;
}

class ToolProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetDriveMap();
        drive.remap();
        platform::failNthFileOperation(0);
        platform::setFileAccessMode(platform::FileAccess::ReadWrite);
        d::ClearOpis(d::CurrentOpis);
    }
    std::unique_ptr<testsupport::TempDrive> drivePtr = driveInMemory();
    testsupport::TempDrive& drive = *drivePtr;
    std::string host(const std::string& name) const { return drive.hostPath(name).string(); }
    std::string win(const std::string& name) const { return drive.winPath(name); }
    std::vector<std::string> hidden() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(drive.root())) {
            const std::string n = e.path().filename().string();
            if (n[0] == '.') out.push_back(n);
        }
        return out;
    }
    // The audio bytes as the program finds them.
    std::string audioOf(const std::string& name) const {
        const d::RiffLayout L = d::ScanRiffLayout(win(name));
        if (L.data() == nullptr) return {};
        const std::string file = drive.readFile(name);
        return file.substr(static_cast<std::size_t>(L.data()->BodyOffset()),
                           static_cast<std::size_t>(L.data()->Size));
    }
};

struct CrashCase {
    const char* name;
    std::string wave;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kAudio = Audio(8820, 4);

class KilledSave : public ToolProcesses, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(KilledSave, EveryKillLeavesTheAudioAndWhollyTheOldOrTheNewDescription) {
    const CrashCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    bool finished = false;
    int kills = 0, sawOld = 0, sawNew = 0;
    for (int n = 1; n < 200 && !finished; ++n) {
        for (const std::string& h : hidden()) fs::remove(drive.root() / h);
        drive.writeFile("A.WAV", c.wave);
        drive.writeFile("A.DAT", kOldSidecar);
        const int rc = runTool(
            {"set", host("A.WAV"), "Tyt=Nowy", "Wyk=Nowy wykonawca", "Kom=Nowy kompozytor"}, n);
        if (rc == -SIGKILL) {
            ++kills;
        } else {
            ASSERT_EQ(rc, 0) << "write " << n;
            finished = true;
        }

        // What the next load reads (it finishes or undoes the interrupted save).
        d::SygnalType s;
        s.FileName = win("A.WAV");
        d::LoadRecording(s, true);
        ASSERT_EQ(d::LastIoError, 0) << "write " << n;
        const std::string got = d::CurrentOpis.Tyt.str() + "|" + d::CurrentOpis.Wyk.str() + "|" +
                                d::CurrentOpis.Kom.str();
        const bool isOld = got == "Stary|Stary wykonawca|Stary kompozytor";
        const bool isNew = got == "Nowy|Nowy wykonawca|Nowy kompozytor";
        EXPECT_TRUE(isOld || isNew) << "write " << n << ": " << got;
        sawOld += isOld;
        sawNew += isNew;
        if (finished) {
            EXPECT_TRUE(isNew);
        }
        EXPECT_EQ(audioOf("A.WAV"), kAudio) << "write " << n;
        EXPECT_TRUE(d::ScanRiffLayout(win("A.WAV")).writable()) << "write " << n;
        EXPECT_TRUE(hidden().empty()) << "write " << n << ": " << hidden().front();

        // And a later save goes through and leaves nothing behind.
        d::TimesToOpis(s, d::CurrentOpis);
        d::CurrentOpis.Tyt = "Trzeci";
        d::SaveRecording(s);
        EXPECT_TRUE(hidden().empty()) << "write " << n;
        d::SygnalType back;
        back.FileName = win("A.WAV");
        d::LoadRecording(back, true);
        EXPECT_EQ(d::CurrentOpis.Tyt, "Trzeci") << "write " << n;
        EXPECT_EQ(audioOf("A.WAV"), kAudio) << "write " << n;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    std::cout << "[ figures  ] " << c.name << ": " << kills << " kills (" << sawOld
              << " read back old, " << sawNew - 1 << " new), then a whole save; " << ms << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, KilledSave,
    ::testing::Values(CrashCase{"SmallFile", WaveBuilder()
                                                 .fmt(2, 44100, 16)
                                                 .data(kAudio)
                                                 .info({{"ICMT", "Stary"}, {"iprg", "Audycja"}})
                                                 .build()},
                      CrashCase{"ChunkMustMove",
                                WaveBuilder()
                                    .fmt(2, 44100, 16)
                                    .info({{"ICMT", "Stary"}, {"ISFT", "Lavf59.27.100"}})
                                    .data(kAudio)
                                    .build()}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// The library scan loads every recording, so it too finishes or undoes a save a kill
// interrupted, though it answers its lookups from a listing of the directory read before the
// recovery changed anything.
TEST_F(ToolProcesses, AScanFinishesOrUndoesAKilledSaveAsALoadDoes) {
    const std::string wave = WaveBuilder()
                                 .fmt(2, 44100, 16)
                                 .info({{"ICMT", "Stary"}, {"ISFT", "Lavf59.27.100"}})
                                 .data(kAudio)
                                 .build();
    bool finished = false;
    int interrupted = 0;
    for (int n = 1; n < 200 && !finished; ++n) {
        for (const std::string& h : hidden()) fs::remove(drive.root() / h);
        drive.writeFile("A.WAV", wave);
        drive.writeFile("A.DAT", kOldSidecar);
        const int rc = runTool({"set", host("A.WAV"), "Tyt=Nowy", "Wyk=Nowy wykonawca"}, n);
        if (rc != -SIGKILL) {
            ASSERT_EQ(rc, 0) << "write " << n;
            finished = true;
        }
        interrupted += !hidden().empty();
        std::ostringstream out, err;
        tool::RunTool({"scan", drive.root().string()}, out, err);
        EXPECT_TRUE(hidden().empty()) << "write " << n << ": " << hidden().front();
        d::SygnalType s;
        s.FileName = win("A.WAV");
        d::LoadRecording(s, true);
        ASSERT_EQ(d::LastIoError, 0) << "write " << n;
        const std::string got = d::CurrentOpis.Tyt.str() + "|" + d::CurrentOpis.Wyk.str();
        EXPECT_TRUE(got == "Stary|Stary wykonawca" || got == "Nowy|Nowy wykonawca")
            << "write " << n << ": " << got;
        EXPECT_EQ(audioOf("A.WAV"), kAudio) << "write " << n;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(interrupted, 0);
}

TEST_F(ToolProcesses, TwoWritersOfDifferentFieldsBothLandEveryTime) {
    constexpr int kRounds = 200;
    drive.writeFile("A.WAV",
                    WaveBuilder().fmt(2, 44100, 16).data(kAudio).info({{"ICMT", "T"}}).build());
    drive.writeFile("A.DAT", kOldSidecar);
    const auto started = std::chrono::steady_clock::now();
    auto writer = [this](const std::string& field) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        for (int i = 0; i < kRounds; ++i) {
            const std::string value = field + std::to_string(i);
            // The tool's own code in this child process (an exec per save would only add
            // start-up time): lock, check, load, edit, save.
            std::ostringstream out, err;
            if (tool::RunTool({"set", host("A.WAV"), field + "=" + value}, out, err) != 0) {
                _exit(10);
            }
            // The other writer never takes this value back with a stale copy. The read takes
            // the lock as every reader that must not see the other writer's save half done.
            d::SygnalType s;
            s.FileName = win("A.WAV");
            d::RecordingLock readLock;
            if (readLock.acquire(s.FileName) != 0) _exit(12);
            d::LoadRecording(s, true);
            readLock.release();
            const d::OpisFieldInfo* f = d::FindOpisField(field);
            if (d::LastIoError != 0 || d::CurrentOpis.*f->Member != value) _exit(11);
        }
        _exit(0);
    };
    const pid_t a = writer("Wyk");
    const pid_t b = writer("Kom");
    int statusA = 0, statusB = 0;
    waitpid(a, &statusA, 0);
    waitpid(b, &statusB, 0);
    ASSERT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << statusA;
    ASSERT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << statusB;

    d::SygnalType s;
    s.FileName = win("A.WAV");
    d::LoadRecording(s, true);
    ASSERT_EQ(d::LastIoError, 0);
    EXPECT_EQ(d::CurrentOpis.Wyk, "Wyk" + std::to_string(kRounds - 1));
    EXPECT_EQ(d::CurrentOpis.Kom, "Kom" + std::to_string(kRounds - 1));
    EXPECT_EQ(d::CurrentOpis.Tyt, "T");
    EXPECT_EQ(audioOf("A.WAV"), kAudio);
    const d::RiffLayout L = d::ScanRiffLayout(win("A.WAV"));
    EXPECT_TRUE(L.writable());
    EXPECT_EQ(L.Chunks.size(), 3u);  // fmt, data, the description: nothing stray
    // The sidecar agrees with the chunk.
    const std::string dat = drive.readFile("A.DAT");
    EXPECT_NE(dat.find("Wyk=Wyk" + std::to_string(kRounds - 1) + "\r\n"), std::string::npos);
    EXPECT_NE(dat.find("Kom=Kom" + std::to_string(kRounds - 1) + "\r\n"), std::string::npos);
    EXPECT_TRUE(hidden().empty());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    std::cout << "[ figures  ] two writers x " << kRounds << " saves: " << ms << " ms\n";
}

}  // namespace
