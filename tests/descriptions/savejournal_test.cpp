// What a save journal proves of a sidecar: its old text, its new text, and for a sidecar the
// save rewrites in place, the states between them that its own writes leave (the new text
// written over the old, wholly or in part, before the cut; the old text written back over the
// new). Nothing else, and nothing between for a sidecar replaced by a new file.
#include "descriptions/savejournal.h"

#include <gtest/gtest.h>

#include <string>

namespace j = descriptions::journal;

namespace {

const std::string kOld = "Tyt=Stary tytul\r\nWyk=Stary\r\n";
const std::string kNew = "Tyt=Nowy\r\nWyk=Stary\r\nKom=Dodany kompozytor\r\n";

j::Journal journalOf(const std::string& oldText, const std::string& newText, bool inPlace) {
    j::Journal jr;
    jr.SidecarText = newText;
    jr.OldSidecarPresent = true;
    jr.OldSidecarSize = static_cast<int64_t>(oldText.size());
    jr.OldSidecar = descriptions::Sha256Of(oldText);
    if (inPlace) {
        jr.OldSidecarText = oldText;
    } else {
        jr.TempName = ".A.DAT.0123456789abcdef.tmp";
    }
    return jr;
}

struct SidecarCase {
    const char* name;
    std::string oldText, newText;
    bool inPlace;
    std::string bytes;
    bool isOld, isNew, isBetween;
};

void PrintTo(const SidecarCase& c, std::ostream* os) {
    *os << c.name;
}

class SidecarProof : public ::testing::TestWithParam<SidecarCase> {};

TEST_P(SidecarProof, KnowsTheStatesItsSaveLeaves) {
    const SidecarCase& c = GetParam();
    const j::SidecarProof p =
        j::ProveSidecar(journalOf(c.oldText, c.newText, c.inPlace), true, c.bytes);
    EXPECT_EQ(p.IsOld, c.isOld);
    EXPECT_EQ(p.IsNew, c.isNew);
    EXPECT_EQ(p.IsBetween, c.isBetween);
}

// kNew is longer than kOld; the shorter new text below is cut before the old one's end.
const std::string kShort = "Tyt=X\r\n";

INSTANTIATE_TEST_SUITE_P(
    States, SidecarProof,
    ::testing::Values(
        SidecarCase{"Old", kOld, kNew, true, kOld, true, false, true},
        SidecarCase{"New", kOld, kNew, true, kNew, false, true, true},
        SidecarCase{"PartOfTheNewOverTheOld", kOld, kNew, true,
                    kNew.substr(0, 10) + kOld.substr(10), false, false, true},
        SidecarCase{"ShorterNewNotYetCut", kOld, kShort, true, kShort + kOld.substr(kShort.size()),
                    false, false, true},
        SidecarCase{"OldWrittenBackOverTheNew", kOld, kNew, true,
                    kOld + kNew.substr(kOld.size(), 9), false, false, true},
        SidecarCase{"AColleaguesText", kOld, kNew, true, "Tyt=Stary tytul\r\nWyk=Kolega\r\n",
                    false, false, false},
        SidecarCase{"NewOverTheOldWithAStrayByte", kOld, kShort, true,
                    kShort + "#" + kOld.substr(kShort.size() + 1), false, false, false},
        SidecarCase{"ReplacedByANewFileNothingBetween", kOld, kShort, false,
                    kShort + kOld.substr(kShort.size()), false, false, false},
        SidecarCase{"ReplacedByANewFileOld", kOld, kNew, false, kOld, true, false, false}),
    [](const ::testing::TestParamInfo<SidecarCase>& info) { return std::string(info.param.name); });

TEST(SidecarProof, AMissingSidecarIsOldOnlyWhereThereWasNone) {
    j::Journal had = journalOf(kOld, kNew, false);
    EXPECT_FALSE(j::ProveSidecar(had, false, {}).IsOld);
    had.OldSidecarPresent = false;
    EXPECT_TRUE(j::ProveSidecar(had, false, {}).IsOld);
}

TEST(SaveJournal, ReadsBackWhatItWroteAndNothingCutShort) {
    j::Journal jr = journalOf(kOld, kNew, true);
    jr.Committed = true;
    jr.RecordingName = "TAKE1.WAV";
    jr.IsWave = true;
    jr.OldLength = 1000;
    jr.NewLength = 1010;
    jr.Undo = {{4, "abcd"}, {900, std::string(100, 'x')}};
    jr.After = {descriptions::Sha256Of("efgh"), descriptions::Sha256Of(std::string(100, 'y'))};
    jr.Appended = descriptions::Sha256Of("0123456789");
    const std::string bytes = j::Encode(jr);
    j::Journal back;
    ASSERT_TRUE(j::Decode(bytes, back));
    EXPECT_EQ(j::Encode(back), bytes);
    EXPECT_EQ(back.Version, 3);
    EXPECT_EQ(back.OldSidecarText, kOld);
    EXPECT_EQ(back.After, jr.After);
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_FALSE(j::Decode(bytes.substr(0, cut), back)) << "cut at " << cut;
}

}  // namespace
