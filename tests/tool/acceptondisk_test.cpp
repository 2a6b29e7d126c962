// The description dialog's accept against another workstation: the dialog opens a recording
// (load and what it loaded kept), another process (sonvera-tool set) saves meanwhile, then the
// dialog accepts. Nothing the other workstation saved is put back unless the operator changed
// the same field and says so.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "descriptions/accept.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/recordinglock.h"
#include "platform/codepage.h"
#include "scriptedpresenter.h"
#include "services/texthelpers.h"
#include "tempdrive.h"
#include "wavebuilder.h"

using namespace testwave;
namespace d = descriptions;

namespace {

// sonvera-tool in a process of its own; its exit code.
int runToolProcess(const std::vector<std::string>& args) {
    std::fflush(stdout);  // nothing of ours is written twice by the child
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> copy = args;
        std::string tool = SONVERA_TOOL_PATH;
        std::vector<char*> argv{tool.data()};
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Case {
    const char* name;
    // The operator's change in the dialog.
    std::vector<std::pair<d::OpisMember, std::string>> texts;
    std::vector<std::pair<d::CueTimeMember, int32_t>> times;
    // What the other workstation saves meanwhile (nothing: no other save).
    std::vector<std::string> otherSet;
    // The decision box: shown, and the operator's answer.
    bool asks;
    const char* question;  // the fields it names
    services::DecisionAnswer answer;
    // What the files hold afterwards.
    std::string tyt, kom, wyk;
    int32_t intMs;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"NothingChangedElsewhere", {{&d::OpisType::Wyk, "Operator"}}, {}, {}, false,
     "", services::DecisionAnswer::CloseBox, "Stary", "Stary kompozytor", "Operator", 1000},
    {"NothingChangedByTheOperator", {}, {}, {"Kom=X", "Tyt=Y"}, false,
     "", services::DecisionAnswer::CloseBox, "Y", "X", "Stary wykonawca", 1000},
    {"DisjointFields", {{&d::OpisType::Wyk, "Operator"}}, {}, {"Kom=X", "Tyt=Y"}, false,
     "", services::DecisionAnswer::CloseBox, "Y", "X", "Operator", 1000},
    {"TheSameFieldKeptByTak", {{&d::OpisType::Tyt, "Moj"}}, {}, {"Kom=X", "Tyt=Y"}, true,
     "Tytuł", services::DecisionAnswer::Yes, "Moj", "X", "Stary wykonawca", 1000},
    {"TheSameFieldLeftByNie", {{&d::OpisType::Tyt, "Moj"}}, {}, {"Kom=X", "Tyt=Y"}, true,
     "Tytuł", services::DecisionAnswer::No, "Y", "X", "Stary wykonawca", 1000},
    {"ThreeFieldsNamedAsFarAsTheLineHolds",
     {{&d::OpisType::Tyt, "A"}, {&d::OpisType::Wyk, "B"}, {&d::OpisType::Kom, "C"}}, {},
     {"Tyt=Y", "Wyk=Z", "Kom=X"}, true, "Tytuł, Wykonawca i inne",
     services::DecisionAnswer::No, "Y", "X", "Z", 1000},
    {"TheSameValueOnBothIsNoQuestion", {{&d::OpisType::Tyt, "Y"}}, {}, {"Tyt=Y"}, false,
     "", services::DecisionAnswer::CloseBox, "Y", "Stary kompozytor", "Stary wykonawca", 1000},
    {"CueTimesDisjoint", {}, {{&d::SygnalType::IntMs, 1500}}, {"Tyt=Y"}, false,
     "", services::DecisionAnswer::CloseBox, "Y", "Stary kompozytor", "Stary wykonawca", 1500},
    {"CueTimeKeptElsewhere", {{&d::OpisType::Wyk, "Operator"}}, {}, {"IntMs=00:02.000"}, false,
     "", services::DecisionAnswer::CloseBox, "Stary", "Stary kompozytor", "Operator", 2000},
    {"TheSameCueTimeKeptByTak", {}, {{&d::SygnalType::IntMs, 1500}}, {"IntMs=00:02.000"}, true,
     "Intro", services::DecisionAnswer::Yes, "Stary", "Stary kompozytor", "Stary wykonawca", 1500},
};

class AcceptOnDisk : public testsupport::TempDriveTest,
                     public ::testing::WithParamInterface<Case> {};

TEST_P(AcceptOnDisk, KeepsWhatTheOtherWorkstationSavedUnlessTheOperatorChoosesOtherwise) {
    const Case& c = GetParam();
    drive.writeFile("A.WAV", WaveBuilder().fmt(2, 44100, 16).data(Audio(44100 * 4 * 3)).build());
    ASSERT_EQ(runToolProcess({"set", drive.hostPath("A.WAV").string(), "Tyt=Stary",
                              "Wyk=Stary wykonawca", "Kom=Stary kompozytor", "IntMs=00:01.000"}),
              0);

    // The dialog opens the recording.
    d::SygnalType s;
    s.FileName = drive.winPath("A.WAV");
    d::OpenedDescription opened;
    {
        d::RecordingLock lock;
        ASSERT_EQ(lock.acquire(s.FileName), 0);
        d::LoadRecording(s, true);
        opened = d::CaptureOpenedDescription(s);
    }
    ASSERT_EQ(d::CurrentOpis.Tyt, "Stary");

    // Another workstation saves while the dialog is open.
    if (!c.otherSet.empty()) {
        std::vector<std::string> args{"set", drive.hostPath("A.WAV").string()};
        args.insert(args.end(), c.otherSet.begin(), c.otherSet.end());
        ASSERT_EQ(runToolProcess(args), 0);
    }

    // The operator's accept: every row of the dialog, changed or not, as the dialog sends it.
    d::DescriptionEdit edit;
    for (const d::OpisMember m : {&d::OpisType::Tyt, &d::OpisType::Wyk, &d::OpisType::Kom}) {
        std::string value = d::CurrentOpis.*m;
        for (const auto& [member, text] : c.texts)
            if (member == m) value = text;
        edit.Texts.emplace_back(m, value);
    }
    edit.Times = {{&d::SygnalType::IntMs, s.IntMs}, {&d::SygnalType::NwPMs, s.NwPMs},
                  {&d::SygnalType::NwKMs, s.NwKMs}, {&d::SygnalType::OutMs, s.OutMs}};
    for (const auto& [member, ms] : c.times) edit.Times.emplace_back(member, ms);

    testsupport::ScriptedPresenter boxes;
    if (c.asks) boxes.answerDecision(c.answer);
    d::AcceptDescriptionOnDisk(s, opened, edit);
    EXPECT_EQ(boxes.pendingAnswers(), 0u);
    if (c.asks) {
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(platform::win1250ToUtf8(boxes.last().Line1),
                  "Opis zmieniono w tym czasie na innym stanowisku:");
        EXPECT_EQ(platform::win1250ToUtf8(boxes.last().Line2),
                  std::string(c.question) + ". Zapisać Twoje wartości tych pól?");
    } else {
        EXPECT_TRUE(boxes.shown().empty());
    }

    // What another reader finds in the files: the chunk and the sidecar agree.
    d::SygnalType back;
    back.FileName = drive.winPath("A.WAV");
    d::LoadRecording(back, true);
    EXPECT_EQ(d::CurrentOpis.Tyt.str(), c.tyt);
    EXPECT_EQ(d::CurrentOpis.Kom.str(), c.kom);
    EXPECT_EQ(d::CurrentOpis.Wyk.str(), c.wyk);
    EXPECT_EQ(back.IntMs, c.intMs);
    // The accepted record carries the title the next load gives (the catalog's list compares
    // it with the title of the opening).
    EXPECT_EQ(s.Title.str(), back.Title.str());
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptOnDisk, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The question names the fields both sides changed, by the labels the operator knows.
TEST(AcceptOnDiskQuestion, NamesTheFieldsByTheirLabels) {
    EXPECT_EQ(d::FieldLabel("Tyt"), "Tytuł");
    EXPECT_EQ(d::FieldLabel("Kom"), "Kompozytor");
    EXPECT_EQ(d::FieldLabel("IntMs"), "Intro");
    EXPECT_EQ(d::FieldLabel("Dyr"), "Dyr");  // no label: its name
}

// The dialog shows an undescribed recording's title as "Nie ma opisu" and sends that text
// back unchanged with the rest: the save stores an empty title.
using AcceptPlaceholder = testsupport::TempDriveTest;

TEST_F(AcceptPlaceholder, TheShownPlaceholderIsNotStoredAsTheTitle) {
    drive.writeFile("A.WAV", CanonicalWave(Audio(44100 * 4)));
    d::SygnalType s;
    s.FileName = drive.winPath("A.WAV");
    d::LoadRecording(s, true);
    ASSERT_EQ(d::CurrentOpis.Tyt, "Nie ma opisu");
    const d::OpenedDescription opened = d::CaptureOpenedDescription(s);
    d::DescriptionEdit edit;
    edit.Texts = {{&d::OpisType::Tyt, d::CurrentOpis.Tyt.str()}, {&d::OpisType::Wyk, "Ktos"}};
    d::AcceptDescriptionOnDisk(s, opened, edit);
    const std::string sidecar = drive.readFile("A.DAT");
    EXPECT_NE(sidecar.find("Tyt=\r\n"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("Wyk=Ktos\r\n"), std::string::npos) << sidecar;
    EXPECT_EQ(drive.readFile("A.WAV").find("Nie ma opisu"), std::string::npos);
    // The accepted record's title is the empty one the files now give, no longer the
    // placeholder.
    d::SygnalType back;
    back.FileName = s.FileName;
    d::LoadRecording(back, true);
    EXPECT_EQ(back.Title.str(), "");
    EXPECT_EQ(s.Title.str(), back.Title.str());
}

// Every save of the dialog leaves one log line: the file and the fields the operator changed.
TEST_F(AcceptPlaceholder, ASaveIsLoggedWithTheFieldsTheOperatorChanged) {
    drive.writeFile("A.WAV", CanonicalWave(Audio(44100 * 4)));
    d::SygnalType s;
    s.FileName = drive.winPath("A.WAV");
    d::LoadRecording(s, true);
    const d::OpenedDescription opened = d::CaptureOpenedDescription(s);
    d::DescriptionEdit edit;
    edit.Texts = {{&d::OpisType::Tyt, d::CurrentOpis.Tyt.str()}, {&d::OpisType::Wyk, "Ktos"},
                  {&d::OpisType::Kom, "Inny"}};
    edit.Times = {{&d::SygnalType::IntMs, 500}};
    services::LogFileName = drive.winPath("LOG.TXT");
    d::AcceptDescriptionOnDisk(s, opened, edit);
    services::LogFileName.clear();
    const std::string log = drive.readFile("LOG.TXT");
    EXPECT_NE(log.find("->  Zapisano opis " + drive.winPath("A.WAV") + ": Wyk, Kom, IntMs\n"),
              std::string::npos)
        << log;
}

}  // namespace
