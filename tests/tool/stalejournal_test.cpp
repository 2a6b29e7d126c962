// Save journals that are genuine but stale: left by a real `set` killed at one of its writes,
// after which the files moved on (a new take copied over the name, a colleague's sidecar
// written in place), or left in a shared directory where the next user cannot remove them.
// A journal acts only on the very state its own save left; anything else stays as it is.
// Also: a sidecar with a second name, and files that are not regular files named like
// recordings.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/savejournal.h"
#include "tooltest.h"
#include "wavebuilder.h"

using namespace testwave;
namespace d = descriptions;
namespace fs = std::filesystem;

namespace {

// Accounts of a Debian system that share the group "nogroup" as their primary group: two
// colleagues of one station.
constexpr uid_t kColleagueA = 65534;  // nobody
constexpr uid_t kColleagueB = 4;      // sync
constexpr gid_t kStation = 65534;

const std::string kOldSidecar = "Tyt=Stary\r\nWyk=Stary wykonawca\r\n";

std::string oldTake() {
    return WaveBuilder()
        .fmt(2, 44100, 16)
        .data(Audio(44100 * 2, 7))
        .list("INFO", InfoItem("INAM", "Stary"))
        .build();
}

// Half as long, other audio, no description: what the producer copies over the name.
std::string newTake() {
    return CanonicalWave(Audio(44100, 99));
}

struct ToolRun {
    int rc = 0;  // the exit code, or -signal when killed
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the real sonvera-tool in a process of its own; killAt > 0 kills it before its
// killAt-th write-type operation; uid != 0 runs it as that user of the station's group.
ToolRun runTool(const std::vector<std::string>& args, int killAt = 0, uid_t uid = 0) {
    char outName[] = "/tmp/sonvera-stale-out-XXXXXX";
    char errName[] = "/tmp/sonvera-stale-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (uid != 0) {
            const gid_t groups[] = {kStation};
            if (setgroups(1, groups) != 0 || setresgid(kStation, kStation, kStation) != 0 ||
                setresuid(uid, uid, uid) != 0) {
                _exit(120);
            }
        }
        if (killAt > 0) setenv("SONVERA_TEST_KILL_AT_WRITE", std::to_string(killAt).c_str(), 1);
        dup2(outFd, 1);
        dup2(errFd, 2);
        std::vector<std::string> copy = args;
        std::string tool = SONVERA_TOOL_PATH;
        std::vector<char*> argv{tool.data()};
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ToolRun r;
    r.rc = waitpid(pid, &status, 0) != pid ? -1000
           : WIFSIGNALED(status)           ? -WTERMSIG(status)
                                           : WEXITSTATUS(status);
    close(outFd);
    close(errFd);
    r.out = slurp(outName);
    r.err = slurp(errName);
    std::remove(outName);
    std::remove(errName);
    return r;
}

class StaleJournal : public tooltest::ToolTest {
protected:
    // The station's shared directory: its group's, writable by the group, set-group-ID and
    // sticky (each user may remove only their own files).
    fs::path sharedDirectory() {
        const fs::path dir = drive.root() / "WSPOLNE";
        fs::create_directory(dir);
        EXPECT_EQ(chmod(drive.root().c_str(), 0755), 0);
        EXPECT_EQ(chown(dir.c_str(), 0, kStation), 0);
        EXPECT_EQ(chmod(dir.c_str(), 03775), 0);
        return dir;
    }
    // The take and its sidecar afresh, then `set` killed before its n-th write; false when
    // the save has no n-th write (it went through).
    bool killSaveAt(int n, const std::vector<std::string>& fields = {"Tyt=Nowy"}) {
        clear();
        put("TAKE1.WAV", oldTake());
        put("TAKE1.DAT", kOldSidecar);
        std::vector<std::string> args{"set", host("TAKE1.WAV")};
        args.insert(args.end(), fields.begin(), fields.end());
        const ToolRun r = runTool(args, n);
        if (r.rc == -SIGKILL) return true;
        EXPECT_EQ(r.rc, 0) << r.err;
        return false;
    }
    // Every entry below the drive's root with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(drive.root())) {
            const std::string rel = fs::relative(e.path(), drive.root()).string();
            out[rel] = e.is_regular_file() ? drive.readFile(rel) : "dir";
        }
        return out;
    }
    std::vector<std::string> journals(const std::string& dir = {}) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(drive.root() / dir)) {
            const std::string n = e.path().filename().string();
            if (n.size() > 10 && n.compare(n.size() - 10, 10, ".svjournal") == 0) out.push_back(n);
        }
        return out;
    }
    bool hasTemp(const std::string& dir = {}) const {
        for (const auto& e : fs::directory_iterator(drive.root() / dir)) {
            const std::string n = e.path().filename().string();
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) return true;
        }
        return false;
    }
    void clear(const std::string& dir = {}) {
        for (const auto& e : fs::directory_iterator(drive.root() / dir))
            if (!e.is_directory()) fs::remove(e.path());
    }
    // Writes over an existing file as cp does: the same inode, new bytes.
    void copyOver(const std::string& name, const std::string& bytes) {
        std::ofstream f(drive.hostPath(name), std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    // The state of the journal a killed save left: 'P' prepared, 'C' committed, 0 none.
    char journalState(const std::string& dir = {}) const {
        const std::vector<std::string> j = journals(dir);
        if (j.empty()) return 0;
        const std::string bytes = drive.readFile((dir.empty() ? "" : dir + "/") + j.front());
        return bytes.size() > 4 ? bytes[4] : 0;
    }
};

// ---- A new take copied over the name of a recording whose save was killed ------------------

struct Replacement {
    const char* name;
    bool removeFirst;  // rm, then cp (ext4 gives the new file the old inode again, mostly)
};

void PrintTo(const Replacement& r, std::ostream* os) {
    *os << r.name;
}

class NewTakeOverTheName : public StaleJournal,
                           public ::testing::WithParamInterface<Replacement> {};

TEST_P(NewTakeOverTheName, EveryCommandLeavesTheNewTakeAndTheJournalAsTheyAre) {
    const std::string take = host("TAKE1.WAV");
    int withJournal = 0;
    for (int n = 1; n < 80; ++n) {
        if (!killSaveAt(n, {"Tyt=Nowy", "Wyk=Nowy wykonawca"})) break;
        const std::vector<std::string> left = journals();
        if (left.empty()) continue;
        ++withJournal;
        SCOPED_TRACE("killed before write " + std::to_string(n) + ", journal state " +
                     std::string(1, journalState()));
        if (GetParam().removeFirst) {
            fs::remove(drive.hostPath("TAKE1.WAV"));
            put("TAKE1.WAV", newTake());
        } else {
            copyOver("TAKE1.WAV", newTake());
        }
        const auto before = snapshot();
        struct Command {
            std::vector<std::string> args;
            int rc;  // -1: any code but a usage error
        };
        const Command commands[] = {
            {{"show", take}, 0},
            {{"check", take}, -1},
            {{"scan", drive.root().string()}, 3},
            {{"find", "--in", drive.root().string(), "Stary"}, -1},
            {{"set", take, "Kom=Ktoś"}, 1},
            {{"import", take}, -1},  // the new take has no tags to take over
            {{"trim", take, "--apply"}, 1},
        };
        for (const Command& c : commands) {
            SCOPED_TRACE(c.args.front());
            const Result r = run(c.args);
            if (c.rc >= 0) {
                EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
            } else {
                EXPECT_NE(r.rc, 2) << r.err;
            }
            if (c.args.front() == "scan") {
                // Where the new take got another inode, the journal names another recording.
                const std::string named = "obcy dziennik zapisu " + left.front();
                const bool matched =
                    r.out.find(named + " (dziennik nie pasuje do nagrania)") != std::string::npos;
                const bool other =
                    r.out.find(named + " (dziennik innego nagrania)") != std::string::npos;
                EXPECT_TRUE(matched || (GetParam().removeFirst && other)) << r.out;
            }
            if (c.rc == 1) {
                EXPECT_NE(r.err.find("(błąd 218)"), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(left.front() + ", właściciel root"), std::string::npos)
                    << r.err;
            }
            EXPECT_EQ(snapshot(), before);
        }
    }
    EXPECT_GT(withJournal, 3);
}

INSTANTIATE_TEST_SUITE_P(Copies, NewTakeOverTheName,
                         ::testing::Values(Replacement{"CopiedOverTheSameInode", false},
                                           Replacement{"RemovedThenCopied", true}),
                         [](const ::testing::TestParamInfo<Replacement>& info) {
                             return std::string(info.param.name);
                         });

// ---- A colleague's sidecar written in place after a save committed -------------------------

TEST_F(StaleJournal, AColleaguesSidecarWrittenAfterACommittedSaveStays) {
    const std::string take = host("TAKE1.WAV");
    const std::string colleague = "Tyt=Nowy\r\nWyk=Kolega\r\n";
    int cases = 0;
    for (int n = 1; n < 80; ++n) {
        if (!killSaveAt(n)) break;
        // Killed at the sidecar's rename: committed, the new sidecar still in its temporary file.
        if (journalState() != 'C' || !hasTemp()) continue;
        ++cases;
        SCOPED_TRACE("killed before write " + std::to_string(n));
        copyOver("TAKE1.DAT", colleague);
        const auto before = snapshot();
        const Result show = run({"show", take});
        EXPECT_EQ(show.rc, 0) << show.err;
        EXPECT_NE(show.out.find("Wyk=Kolega\n"), std::string::npos) << show.out;
        const Result scan = run({"scan", drive.root().string()});
        EXPECT_NE(scan.out.find("(dziennik nie pasuje do opisu)"), std::string::npos) << scan.out;
        const Result set = run({"set", take, "Kom=Ktoś"});
        EXPECT_EQ(set.rc, 1);
        EXPECT_NE(set.err.find("(błąd 218)"), std::string::npos) << set.err;
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(drive.readFile("TAKE1.DAT"), colleague);
    }
    EXPECT_GT(cases, 0);
}

// A save killed before it wrote anything into the recording, then a colleague's sidecar: the
// journal no longer matches, but provably left no trace, so the next save goes on beside it
// (saying so) and leaves it be, and so does the one after; the colleague's text stays.
TEST_F(StaleJournal, ASaveThatWroteNothingYetNeverStopsTheNextOverAColleaguesSidecar) {
    const std::string take = host("TAKE1.WAV");
    const std::string colleague = "Tyt=Stary\r\nWyk=Kolega\r\n";
    int cases = 0;
    for (int n = 1; n < 80; ++n) {
        if (!killSaveAt(n)) break;
        if (journalState() != 'P' || drive.readFile("TAKE1.WAV") != oldTake()) continue;
        ++cases;
        SCOPED_TRACE("killed before write " + std::to_string(n));
        const std::string journal = journals().front();
        const std::string journalBytes = drive.readFile(journal);
        copyOver("TAKE1.DAT", colleague);
        const Result scan = run({"scan", drive.root().string()});
        EXPECT_NE(scan.out.find(journal + " (dziennik nie pasuje do opisu)"), std::string::npos)
            << scan.out;
        const Result set = run({"set", take, "Kom=Trzeci"});
        EXPECT_EQ(set.rc, 0) << set.err;
        EXPECT_NE(set.err.find("zapisano obok dziennika innego zapisu"), std::string::npos)
            << set.err;
        EXPECT_EQ(drive.readFile(journal), journalBytes);
        // Marked done with by that save, it stops no later one (whose user may remove it).
        const Result again = run({"set", take, "Pro=Czwarty"});
        EXPECT_EQ(again.rc, 0) << again.err;
        const std::string sidecar = drive.readFile("TAKE1.DAT");
        for (const char* line : {"Wyk=Kolega\r\n", "Kom=Trzeci\r\n", "Pro=Czwarty\r\n"})
            EXPECT_NE(sidecar.find(line), std::string::npos) << line << sidecar;
    }
    EXPECT_GT(cases, 0);
}

// ---- Two colleagues in a sticky, set-group-ID shared directory -----------------------------

// A's save killed at each of its writes never stops B's saves of other fields: B finishes or
// undoes A's save where it may (as A could have), leaves the journal it cannot remove, and
// saves beside it, then saves again; no reader reports the journal. The recording reads back
// with B's fields and A's either wholly old or wholly new; the audio stays.
TEST_F(StaleJournal, ACrashedSaveOfOneColleagueNeverStopsTheOthersSave) {
    if (geteuid() != 0) GTEST_SKIP() << "two users need root";
    const fs::path dir = sharedDirectory();
    const std::string take = host("WSPOLNE/TAKE1.WAV");
    const std::string audio = Audio(44100 * 2, 7);
    int withJournal = 0;
    for (int n = 1; n < 80; ++n) {
        clear("WSPOLNE");
        for (const auto& [name, bytes] :
             {std::pair<std::string, std::string>{"WSPOLNE/TAKE1.WAV", oldTake()},
              {"WSPOLNE/TAKE1.DAT", kOldSidecar}}) {
            put(name, bytes);
            ASSERT_EQ(chown(drive.hostPath(name).c_str(), kColleagueA, kStation), 0);
            ASSERT_EQ(chmod(drive.hostPath(name).c_str(), 0664), 0);
        }
        const ToolRun killed = runTool({"set", take, "Tyt=Nowy"}, n, kColleagueA);
        if (killed.rc != -SIGKILL) {
            ASSERT_EQ(killed.rc, 0) << killed.err;
            break;
        }
        withJournal += !journals("WSPOLNE").empty();
        SCOPED_TRACE("A killed before write " + std::to_string(n));
        for (const char* reader : {"show", "check"}) {
            const ToolRun r = runTool({std::string(reader), take}, 0, kColleagueB);
            EXPECT_NE(r.rc, 2) << reader << ": " << r.err;
        }
        const ToolRun set = runTool({"set", take, "Wyk=Kolega"}, 0, kColleagueB);
        EXPECT_EQ(set.rc, 0) << set.err;
        // A journal left standing is said, once.
        const std::size_t said = set.err.find("zapisano obok dziennika innego zapisu");
        EXPECT_TRUE(said == std::string::npos ||
                    set.err.find("zapisano obok dziennika innego zapisu", said + 1) == std::string::npos)
            << set.err;
        // And the next save too, with A's journal (if it could not be removed) still there.
        const ToolRun again = runTool({"set", take, "Kom=Kolega"}, 0, kColleagueB);
        EXPECT_EQ(again.rc, 0) << again.err;
        const ToolRun scan = runTool({"scan", dir.string()}, 0, kColleagueB);
        EXPECT_EQ(scan.out.find("obcy dziennik"), std::string::npos) << scan.out;

        d::SygnalType s;
        s.FileName = drive.winPath("WSPOLNE\\TAKE1.WAV");
        d::LoadRecording(s, true);
        EXPECT_EQ(d::CurrentOpis.Wyk, "Kolega");
        EXPECT_EQ(d::CurrentOpis.Kom, "Kolega");
        EXPECT_TRUE(d::CurrentOpis.Tyt == "Stary" || d::CurrentOpis.Tyt == "Nowy")
            << d::CurrentOpis.Tyt.str();
        EXPECT_NE(drive.readFile("WSPOLNE/TAKE1.WAV").find(audio), std::string::npos);
    }
    EXPECT_GT(withJournal, 3);
}

// ---- A sidecar with a second name ----------------------------------------------------------

struct Saver {
    const char* name;
    uid_t uid;
    bool saves;  // the owner replaces the sidecar; anyone else would have to write it in place
};

void PrintTo(const Saver& s, std::ostream* os) {
    *os << s.name;
}

class HardLinkedSidecar : public StaleJournal, public ::testing::WithParamInterface<Saver> {};

TEST_P(HardLinkedSidecar, TheOtherRecordingsDescriptionNeverChanges) {
    if (geteuid() != 0) GTEST_SKIP() << "two users need root";
    const Saver& saver = GetParam();
    ASSERT_EQ(chmod(drive.root().c_str(), 0777), 0);
    put("A.WAV", oldTake());
    put("B.WAV", oldTake());
    put("B.DAT", kOldSidecar);
    fs::create_hard_link(drive.hostPath("B.DAT"), drive.hostPath("A.DAT"));
    for (const char* name : {"A.WAV", "B.WAV", "B.DAT"}) {
        ASSERT_EQ(chown(drive.hostPath(name).c_str(), kColleagueA, kStation), 0);
        ASSERT_EQ(chmod(drive.hostPath(name).c_str(), 0666), 0);
    }
    const ToolRun r = runTool({"set", host("A.WAV"), "Tyt=Nowy"}, 0, saver.uid);
    EXPECT_EQ(drive.readFile("B.DAT"), kOldSidecar);
    if (saver.saves) {
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(drive.readFile("A.DAT").find("Tyt=Nowy\r\n"), std::string::npos);
        EXPECT_EQ(fs::hard_link_count(drive.hostPath("A.DAT")), 1u);
    } else {
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find("(błąd 217)"), std::string::npos) << r.err;
        EXPECT_EQ(drive.readFile("A.DAT"), kOldSidecar);
    }
    EXPECT_TRUE(journals().empty());
}

INSTANTIATE_TEST_SUITE_P(Users, HardLinkedSidecar,
                         ::testing::Values(Saver{"ItsOwner", kColleagueA, true},
                                           Saver{"AColleague", kColleagueB, false}),
                         [](const ::testing::TestParamInfo<Saver>& info) {
                             return std::string(info.param.name);
                         });

// ---- What is no regular file, named like a recording ---------------------------------------

// Every command refuses at once (one that waited on the FIFO would never come back).
TEST_F(StaleJournal, EveryCommandRefusesAFifoNamedLikeARecording) {
    ASSERT_EQ(mkfifo(drive.hostPath("POTOK.WAV").c_str(), 0666), 0);
    const std::string fifo = host("POTOK.WAV");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"show", fifo},
                                               {"check", fifo},
                                               {"set", fifo, "Tyt=X"},
                                               {"trim", fifo},
                                               {"trim", fifo, "--apply"},
                                               {"import", fifo},
                                               {"analyse", fifo}}) {
        SCOPED_TRACE(args.front() + (args.size() > 2 ? " " + args.back() : ""));
        const Result r = run(args);
        EXPECT_NE(r.rc, 0) << r.out;
        EXPECT_NE((r.out + r.err).find("POTOK.WAV"), std::string::npos) << r.out << r.err;
    }
    EXPECT_TRUE(fs::is_fifo(drive.hostPath("POTOK.WAV")));
}

// ---- Journals a colleague who may write the recording forges -------------------------------

struct Forgery {
    const char* name;
    const char* reason;  // what scan says of it
    // Fills the journal; the recording's size and where its audio starts and ends are given.
    std::function<void(d::journal::Journal&, int64_t size, int64_t audioAt)> make;
};

void PrintTo(const Forgery& f, std::ostream* os) {
    *os << f.name;
}

class ForgedJournal : public StaleJournal, public ::testing::WithParamInterface<Forgery> {};

// B may write A's recording (the station's group) but not A's sidecar, in a sticky directory.
// Whatever B's journal says, neither A's nor anybody else's show or scan writes what B could
// not write itself, nor a byte of the audio.
TEST_P(ForgedJournal, NobodysReaderActsOnIt) {
    if (geteuid() != 0) GTEST_SKIP() << "two users need root";
    const fs::path dir = sharedDirectory();
    const std::string wave = oldTake();
    put("WSPOLNE/TAKE1.WAV", wave);
    put("WSPOLNE/TAKE1.DAT", kOldSidecar);
    put("WSPOLNE/.TAKE1.DAT.0123456789abcdef.tmp", "Tyt=Podrzucony\r\n");
    for (const auto& [name, owner, mode] :
         {std::tuple<std::string, uid_t, mode_t>{"WSPOLNE/TAKE1.WAV", kColleagueA, 0664},
          {"WSPOLNE/TAKE1.DAT", kColleagueA, 0644},
          {"WSPOLNE/.TAKE1.DAT.0123456789abcdef.tmp", kColleagueB, 0644}}) {
        ASSERT_EQ(chown(drive.hostPath(name).c_str(), owner, kStation), 0);
        ASSERT_EQ(chmod(drive.hostPath(name).c_str(), mode), 0);
    }
    struct stat rec {}, side {};
    ASSERT_EQ(stat(drive.hostPath("WSPOLNE/TAKE1.WAV").c_str(), &rec), 0);
    ASSERT_EQ(stat(drive.hostPath("WSPOLNE/TAKE1.DAT").c_str(), &side), 0);
    d::journal::Journal j;
    j.RecordingName = "TAKE1.WAV";
    j.Recording = {true, static_cast<uint64_t>(rec.st_dev), static_cast<uint64_t>(rec.st_ino),
                   static_cast<int64_t>(wave.size())};
    j.Sidecar = {true, static_cast<uint64_t>(side.st_dev), static_cast<uint64_t>(side.st_ino),
                 static_cast<int64_t>(kOldSidecar.size())};
    j.IsWave = true;
    j.OldLength = j.NewLength = static_cast<int64_t>(wave.size());
    j.SidecarText = "Tyt=Podrzucony\r\n";
    j.OldSidecarPresent = true;
    j.OldSidecarSize = static_cast<int64_t>(kOldSidecar.size());
    j.OldSidecar = d::Sha256Of(kOldSidecar);
    GetParam().make(j, static_cast<int64_t>(wave.size()), 44);
    put("WSPOLNE/.TAKE1.WAV.svjournal", d::journal::Encode(j));
    ASSERT_EQ(chown(drive.hostPath("WSPOLNE/.TAKE1.WAV.svjournal").c_str(), kColleagueB, kStation),
              0);

    const auto before = snapshot();
    const std::string take = host("WSPOLNE/TAKE1.WAV");
    EXPECT_EQ(runTool({"show", take}, 0, kColleagueA).rc, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(run({"show", take}).rc, 0);
    EXPECT_EQ(snapshot(), before);
    const Result scan = run({"scan", dir.string()});
    EXPECT_NE(scan.out.find(std::string("(") + GetParam().reason + ")"), std::string::npos)
        << scan.out;
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Forgeries, ForgedJournal,
    ::testing::Values(
        Forgery{"RewritingTheSidecarInPlace", "dziennik zapisał ktoś, kto nie może zapisywać opisu",
                [](d::journal::Journal& j, int64_t, int64_t) {
                    j.Committed = true;
                    j.OldSidecarText = kOldSidecar;
                }},
        Forgery{"RenamingItsOwnFileOverTheSidecar",
                "dziennik zapisał ktoś, kto nie może zapisywać opisu",
                [](d::journal::Journal& j, int64_t, int64_t) {
                    j.Committed = true;
                    j.TempName = ".TAKE1.DAT.0123456789abcdef.tmp";
                }},
        Forgery{"UndoingChosenBytesIntoTheAudio", "dziennik sięga do dźwięku nagrania",
                [](d::journal::Journal& j, int64_t, int64_t audioAt) {
                    // The audio as it is counts as "after"; the undo would write the planted
                    // bytes.
                    const std::string now = oldTake().substr(static_cast<std::size_t>(audioAt), 8);
                    j.Undo = {{audioAt, "PLANTED!"}};
                    j.After = {d::Sha256Of(now)};
                }},
        Forgery{"CuttingTheAudio", "dziennik sięga do dźwięku nagrania",
                [](d::journal::Journal& j, int64_t, int64_t) {
                    // As if a save had appended everything from byte 100 on.
                    j.OldLength = 100;
                    j.Recording.Size = 100;
                    j.Appended = d::Sha256Of(oldTake().substr(100));
                }}),
    [](const ::testing::TestParamInfo<Forgery>& info) { return std::string(info.param.name); });

}  // namespace
