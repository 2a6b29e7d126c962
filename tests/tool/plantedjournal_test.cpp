// A save journal that somebody else put beside a recording in a shared directory: whatever
// it says, no reader (show, check, scan, the load of the catalog's rows and of the dialog)
// and no writer (set, trim --apply, import, the dialog's save) acts on it or removes it.
// Readers read the files as they are, the scan names the journal, writers refuse with
// error 218 and name it.
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/savetransaction.h"
#include "descriptions/sidecar.h"
#include "services/paths.h"
#include "tooltest.h"
#include "wavebuilder.h"

using namespace testwave;
namespace d = descriptions;
namespace fs = std::filesystem;

namespace {

constexpr const char* kJournal = ".TAKE1.WAV.svjournal";
const std::string kSidecar = "Tyt=Raz\r\nWyk=\r\n";

// A journal as the save writes it (SVJ2): a header with the state, the payload's size and
// its FNV-1a checksum, then the payload.
struct Identity {
    bool present = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
};
struct JournalSpec {
    char state = 'P';
    std::string recordingName = "TAKE1.WAV";
    Identity recording, sidecar;
    std::string temp;
    std::string sidecarText;
    bool isWave = true;
    int64_t oldLength = 0;
    std::vector<std::pair<int64_t, std::string>> undo;
};

std::string u64(uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
std::string text(const std::string& s) {
    return le32(static_cast<uint32_t>(s.size())) + s;
}
std::string identity(const Identity& id) {
    return std::string(1, id.present ? 1 : 0) + u64(id.device) + u64(id.inode) +
           u64(static_cast<uint64_t>(id.size));
}
std::string journalBytes(const JournalSpec& j) {
    std::string p = text(j.recordingName) + identity(j.recording) + identity(j.sidecar) +
                    text(j.temp) + text(j.sidecarText) + std::string(1, j.isWave ? 1 : 0) +
                    u64(static_cast<uint64_t>(j.oldLength)) +
                    le32(static_cast<uint32_t>(j.undo.size()));
    for (const auto& [offset, bytes] : j.undo) p += u64(static_cast<uint64_t>(offset)) + text(bytes);
    uint32_t h = 2166136261u;
    for (const char c : p) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return std::string("SVJ2") + j.state + std::string(3, '\0') +
           le32(static_cast<uint32_t>(p.size())) + le32(h) + p;
}

Identity identityOf(const fs::path& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return {};
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size)};
}

// A recording a writer has work for: its performer only in another program's INFO item
// (import takes it), silence before its sound (trim moves the start).
std::string takeWave() {
    const std::string silence(44100 * 4 / 2, '\0');  // 0.5 s, stereo 16-bit
    std::string tone;
    for (int i = 0; i < 44100; ++i) {
        const int16_t v = static_cast<int16_t>((i / 50) % 2 == 0 ? 12000 : -12000);
        for (int ch = 0; ch < 2; ++ch) tone += le16(static_cast<uint16_t>(v));
    }
    return WaveBuilder()
        .fmt(2, 44100, 16)
        .list("INFO", InfoItem("IART", "Obcy wykonawca") + InfoItem("ISFT", "Lavf59.27.100"))
        .data(silence + tone + silence)
        .build();
}

class PlantedJournal : public tooltest::ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        put("TAKE1.WAV", takeWave());
        put("TAKE1.DAT", kSidecar);
        put("OTHER.WAV", takeWave());
        put("THIRD.WAV", CanonicalWave(Audio(400)));
    }
    // Every entry of the directory with its bytes (or its kind, for what is no file).
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(drive.root())) {
            const std::string rel = fs::relative(e.path(), drive.root()).string();
            if (e.is_symlink()) {
                out[rel] = "link:" + fs::read_symlink(e.path()).string();
            } else if (e.is_regular_file() && e.file_size() > (64u << 20)) {
                out[rel] = "grown to " + std::to_string(e.file_size()) + " bytes";
            } else if (e.is_regular_file()) {
                out[rel] = drive.readFile(rel);
            } else {
                out[rel] = e.is_directory() ? "dir" : "special";
            }
        }
        return out;
    }
    JournalSpec genuineLooking(char state) {
        JournalSpec j;
        j.state = state;
        j.recording = identityOf(drive.hostPath("TAKE1.WAV"));
        j.sidecar = identityOf(drive.hostPath("TAKE1.DAT"));
        j.oldLength = j.recording.size;
        j.temp = ".TAKE1.DAT.0123456789abcdef.tmp";
        return j;
    }
    void plant(const JournalSpec& j) { put(kJournal, journalBytes(j)); }
};

struct Planting {
    const char* name;
    bool needsRoot;
    std::function<void(PlantedJournal&)> make;
};

void PrintTo(const Planting& p, std::ostream* os) {
    *os << p.name;
}

class PlantedJournals : public PlantedJournal, public ::testing::WithParamInterface<Planting> {
public:
    // Give the test's own helpers to the table's lambdas.
    using PlantedJournal::drive;
    using PlantedJournal::genuineLooking;
    using PlantedJournal::plant;
    using PlantedJournal::put;
};

const Planting kPlantings[] = {
    {"ByAUserWhoCannotWriteTheRecording", true,
     [](PlantedJournal& t) {
         // Right in every field, but from the account "nobody": cut the file to 100 bytes,
         // put planted bytes into its audio, remove OTHER.WAV as "the temporary file".
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('P');
         j.undo = {{44, "PLANTED!"}};
         j.oldLength = 100;
         j.recording.size = 100;
         j.temp = "OTHER.WAV";
         self.plant(j);
         const fs::path p = self.drive.hostPath(kJournal);
         ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         ASSERT_EQ(chmod(p.c_str(), 0666), 0);
     }},
    {"NamingAnotherRecordingAsItsTemporaryFile", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('C');
         j.temp = "THIRD.WAV";
         self.plant(j);
     }},
    {"WithItsOwnSidecarTextForAnotherSidecar", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('C');
         j.temp.clear();
         j.sidecarText = "Tyt=Obcy\r\n";
         j.sidecar.inode += 1;
         self.plant(j);
     }},
    {"WithAnOldLengthOfTenGigabytes", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('P');
         j.oldLength = 10'000'000'000;
         j.recording.size = 10'000'000'000;
         self.plant(j);
     }},
    {"WithAnUndoBeyondTheRecording", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('P');
         j.undo = {{j.recording.size - 2, "XXXXXXXX"}};
         self.plant(j);
     }},
    {"OfAnotherInode", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('P');
         j.recording.inode += 1;
         j.undo = {{44, "PLANTED!"}};
         self.plant(j);
     }},
    {"OfAnotherRecordingCopiedBesideThisOne", false,
     [](PlantedJournal& t) {
         // OTHER.WAV's own journal, right in every field for OTHER.WAV.
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j;
         j.state = 'P';
         j.recordingName = "OTHER.WAV";
         j.recording = identityOf(self.drive.hostPath("OTHER.WAV"));
         j.oldLength = j.recording.size;
         j.undo = {{44, "PLANTED!"}};
         self.plant(j);
     }},
    {"OfGarbage", false,
     [](PlantedJournal& t) { static_cast<PlantedJournals&>(t).put(kJournal, Audio(300)); }},
    {"CutShort", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('P');
         j.undo = {{44, "PLANTED!"}};
         const std::string whole = journalBytes(j);
         self.put(kJournal, whole.substr(0, whole.size() / 2));
     }},
    {"ThatIsAFifo", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         ASSERT_EQ(mkfifo(self.drive.hostPath(kJournal).c_str(), 0666), 0);
     }},
    {"ThatIsALinkToAJournal", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('P');
         j.undo = {{44, "PLANTED!"}};
         self.put("elsewhere/j", journalBytes(j));
         fs::create_symlink(self.drive.hostPath("elsewhere/j"), self.drive.hostPath(kJournal));
     }},
    {"ThatIsAHardLinkOfAnotherFile", false,
     [](PlantedJournal& t) {
         auto& self = static_cast<PlantedJournals&>(t);
         JournalSpec j = self.genuineLooking('P');
         j.undo = {{44, "PLANTED!"}};
         self.put("elsewhere/j", journalBytes(j));
         fs::create_hard_link(self.drive.hostPath("elsewhere/j"), self.drive.hostPath(kJournal));
     }},
    {"ThatIsADirectory", false,
     [](PlantedJournal& t) {
         fs::create_directory(static_cast<PlantedJournals&>(t).drive.hostPath(kJournal));
     }},
};

// An actor: what it runs, and whether it is a writer.
struct Actor {
    const char* name;
    bool writer;
};
const Actor kReaders[] = {{"show", false}, {"check", false}, {"scan", false}, {"load", false}};
const Actor kWriters[] = {{"set", true}, {"trim --apply", true}, {"import", true}, {"save", true}};

TEST_P(PlantedJournals, NoReaderOrWriterActsOnItOrRemovesIt) {
    const Planting& p = GetParam();
    if (p.needsRoot && geteuid() != 0) GTEST_SKIP() << "giving the journal another owner needs root";
    p.make(*this);
    if (HasFatalFailure()) return;
    const auto before = snapshot();
    const std::string take = host("TAKE1.WAV");
    for (const Actor& a : kReaders) {
        SCOPED_TRACE(a.name);
        const std::string what = a.name;
        if (what == "load") {
            // The catalog's rows and the description dialog load through this.
            d::SygnalType s;
            s.FileName = drive.winPath("TAKE1.WAV");
            d::LoadRecording(s, true);
            EXPECT_EQ(d::LastIoError, 0);
            EXPECT_EQ(d::CurrentOpis.Tyt, "Raz");
            EXPECT_EQ(s.TotMs, 2000);
        } else if (what == "scan") {
            const Result r = run({"scan", drive.root().string()});
            EXPECT_NE(r.rc, 0);
            EXPECT_NE(r.out.find("TAKE1.WAV: obcy dziennik zapisu .TAKE1.WAV.svjournal"),
                      std::string::npos)
                << r.out;
        } else {
            const Result r = run({what, take});
            EXPECT_EQ(r.rc, 0) << r.err;
            if (what == "show") {
                EXPECT_NE(r.out.find("Tyt=Raz\n"), std::string::npos) << r.out;
            }
        }
        EXPECT_EQ(snapshot(), before);
    }
    for (const Actor& a : kWriters) {
        SCOPED_TRACE(a.name);
        const std::string what = a.name;
        if (what == "save") {
            d::SygnalType s;
            s.FileName = drive.winPath("TAKE1.WAV");
            d::LoadRecording(s, true);
            d::TimesToOpis(s, d::CurrentOpis);
            d::CurrentOpis.Tyt = "Nowy";
            try {
                d::SaveRecording(s);
                ADD_FAILURE() << "the save went through";
            } catch (const services::EInOutError& e) {
                EXPECT_EQ(e.ErrorCode, platform::errForeignJournal);
            }
        } else {
            std::vector<std::string> args;
            if (what == "set") args = {"set", take, "Tyt=Nowy"};
            if (what == "trim --apply") args = {"trim", take, "--apply"};
            if (what == "import") args = {"import", take};
            const Result r = run(args);
            EXPECT_EQ(r.rc, 1);
            EXPECT_NE(r.err.find("(błąd 218)"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(".TAKE1.WAV.svjournal"), std::string::npos) << r.err;
        }
        EXPECT_EQ(snapshot(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedJournals, ::testing::ValuesIn(kPlantings),
                         [](const ::testing::TestParamInfo<Planting>& info) {
                             return std::string(info.param.name);
                         });

// Without a journal every writer of the table above has something to write, so its refusal
// there is the journal's doing.
TEST_F(PlantedJournal, EveryWriterOfTheTableWritesWhenThereIsNoJournal) {
    const std::string take = host("TAKE1.WAV");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"set", take, "Tyt=Nowy"}, {"trim", take, "--apply"},
                                               {"import", take}}) {
        SCOPED_TRACE(args[0]);
        const auto before = snapshot();
        const Result r = run(args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(snapshot(), before);
    }
}

// A journal this very recording's save left (a kill before the save committed) is still
// undone by the next load: the checks let the genuine one through.
TEST_F(PlantedJournal, AGenuineJournalBuiltAsTheSaveBuildsItIsStillUndone) {
    const std::string original = drive.readFile("TAKE1.WAV");
    JournalSpec j = genuineLooking('P');
    j.undo = {{44, original.substr(44, 8)}};
    // The half-done save had written over those bytes and appended a tail.
    std::string damaged = original;
    damaged.replace(44, 8, "HALFDONE");
    damaged += "TAIL";
    put("TAKE1.WAV", damaged);
    // Written in place: the inode stays the recording's.
    j.recording = identityOf(drive.hostPath("TAKE1.WAV"));
    j.recording.size = static_cast<int64_t>(original.size());
    j.oldLength = j.recording.size;
    j.temp.clear();
    plant(j);
    d::SygnalType s;
    s.FileName = drive.winPath("TAKE1.WAV");
    d::LoadRecording(s, true);
    EXPECT_EQ(d::LastIoError, 0);
    EXPECT_EQ(drive.readFile("TAKE1.WAV"), original);
    EXPECT_FALSE(drive.exists(kJournal));
}

// A reader that may not write the recording leaves even a genuine journal to a writer who
// may, and reads the files as they are; the recording's owner's next load then undoes it.
TEST_F(PlantedJournal, AReaderWhoMayNotWriteTheRecordingLeavesAGenuineJournal) {
    if (geteuid() != 0) GTEST_SKIP() << "reading as another user needs root";
    const std::string original = drive.readFile("TAKE1.WAV");
    std::string damaged = original;
    damaged.replace(44, 8, "HALFDONE");
    put("TAKE1.WAV", damaged);
    JournalSpec j = genuineLooking('P');
    j.undo = {{44, original.substr(44, 8)}};
    j.temp.clear();
    plant(j);
    ASSERT_EQ(chmod(drive.root().c_str(), 0755), 0);
    const auto before = snapshot();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(20);
        d::SygnalType s;
        s.FileName = drive.winPath("TAKE1.WAV");
        d::LoadRecording(s, true);
        _exit(d::LastIoError == 0 && d::CurrentOpis.Tyt == "Raz" ? 0 : 21);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(snapshot(), before);
    // The owner's load undoes it.
    d::SygnalType s;
    s.FileName = drive.winPath("TAKE1.WAV");
    d::LoadRecording(s, true);
    EXPECT_EQ(drive.readFile("TAKE1.WAV"), original);
    EXPECT_FALSE(drive.exists(kJournal));
}

}  // namespace
