// The ".DAT" sidecar: the 36 written lines, the reader's line rules, the safe replace.
#include "descriptions/sidecar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "descfixture.h"
#include "platform/file.h"
#include "platform/testhooks.h"
#include "services/paths.h"

using namespace descriptions;

namespace {

// Tests the writer and reader of the ".DAT" description sidecar that sits beside a recording.
// SidecarText builds the 36 CR LF lines from a SygnalType's cue times and an OpisType's fields,
// and WriteSidecar stores that text on the fixture's drive. ReadSidecarText parses text back into
// fields, while ReadSidecar reads the file and also fills the millisecond cue times. The fixture's
// recording() gives a named recording with every cue time unset at -1, and put and get store and
// fetch file contents directly, so the tests can check the bytes on disk. The last test makes each
// file operation fail in turn and checks that the old sidecar survives.
class Sidecar : public desctest::DescriptionsTest {
protected:
    // Every cue time starts at -1, the unset value, so each test sees only the times it sets
    // itself.
    SygnalType recording(const std::string& name = "A.WAV") {
        SygnalType s;
        s.FileName = win(name);
        for (CueTimeMember m : kCueTimeMembers) s.*m = -1;
        return s;
    }
};

// The 36 keys in the order the writer emits them, each with an empty value. BPM is upper case
// here, although the reader accepts a key in any case.
const char* const kEmptyLines[] = {
    "Lit=", "Tyt=", "Pta=", "Wyk=", "Sol=", "Kom=", "Aut=", "Pro=", "Wyd=", "Rok=", "Kod=", "Ktg=",
    "BPM=", "Zak=", "Tmc=", "Tmi=", "Tmo=", "Gen=", "Era=", "Typ=", "Nas=", "Ope=", "Nar=", "Jak=",
    "Tot=", "Int=", "Out=", "Mix=", "NwP=", "NwK=", "FIn=", "FOu=", "LpP=", "LpK=", "FrP=", "FrK="};

TEST_F(Sidecar, AnEmptyDescriptionGivesThirtySixBareKeys) {
    std::string expected;
    // Every line ends in CR LF, the last one included.
    for (const char* line : kEmptyLines) expected += std::string(line) + "\r\n";
    const SygnalType s = recording();
    WriteSidecar(s, OpisType{});
    EXPECT_EQ(get("A.DAT"), expected);
}

TEST_F(Sidecar, LinesCarryFieldsAndTimesCutToTheirCapacity) {
    SygnalType s = recording();
    s.TotMs = 83456;
    s.MixMs = -83456;
    // The expected lines show that Int keeps only two decimals (-01:23.45), while Tot and Mix keep
    // three. The same -83456 ms is therefore cut differently for each field, and Mix keeps its
    // minus sign.
    s.IntMs = -83456;
    OpisType o;
    o.Tyt = "Tytu\x92";  // Mazovia ł, written as it is
    o.Bpm = "120";
    o.Crd = "2024-01-01";  // read but never written
    const std::string text = SidecarText(s, o);
    EXPECT_NE(text.find("Tyt=Tytu\x92\r\n"), std::string::npos);
    EXPECT_NE(text.find("BPM=120\r\n"), std::string::npos);
    EXPECT_NE(text.find("Tot=01:23.456\r\n"), std::string::npos);
    EXPECT_NE(text.find("Int=-01:23.45\r\n"), std::string::npos);
    EXPECT_NE(text.find("Mix=-01:23.456\r\n"), std::string::npos);
    // Crd has no line among the 36, so its text appears nowhere in the output.
    EXPECT_EQ(text.find("2024"), std::string::npos);
}

TEST(SidecarText, KeyInLowerCaseWithSpacesGivesTheTrimmedValue) {
    OpisType o;
    // The key is matched regardless of letter case and the spaces around it. The value loses its
    // outer spaces but keeps the ones inside it.
    ReadSidecarText("  tyt  =  Ala ma kota   \r\n", o);
    EXPECT_EQ(o.Tyt, "Ala ma kota");
}

TEST(SidecarText, EveryKeyOfTheReaderFillsItsFieldAndNoOtherKeyDoes) {
    // Key (any letter case) and the field it fills; every other field has no key.
    const std::pair<const char*, const char*> keys[] = {
        {"TYT", "Tyt"}, {"CRD", "Crd"}, {"ENG", "Eng"}, {"SFT", "Sft"}, {"KEY", "Key"},
        {"PTA", "Pta"}, {"WYK", "Wyk"}, {"SOL", "Sol"}, {"KOM", "Kom"}, {"AUT", "Aut"},
        {"ZAK", "Zak"}, {"PRO", "Pro"}, {"WYD", "Wyd"}, {"ROK", "Rok"}, {"KOD", "Kod"},
        {"BPM", "Bpm"}, {"KTG", "Ktg"}, {"TMC", "Tmc"}, {"TMI", "Tmi"}, {"TMO", "Tmo"},
        {"GEN", "Gen"}, {"ERA", "Era"}, {"TYP", "Typ"}, {"NAS", "Nas"}, {"OPE", "Ope"},
        {"NAR", "Nar"}, {"JAK", "Jak"}, {"TOT", "Tot"}, {"INT", "Int"}, {"OUT", "Out"},
        {"MIX", "Mix"}, {"NWP", "NwP"}, {"NWK", "NwK"}, {"FIN", "FIn"}, {"FOU", "FOu"},
        {"LPP", "LpP"}, {"LPK", "LpK"}, {"FRP", "FrP"}, {"FRK", "FrK"}};
    // Collects every field that has a key, so that the second loop can try all the remaining
    // fields.
    std::set<std::string> keyed;
    for (const auto& [key, field] : keys) {
        OpisType o;
        // "1" holds no ending letter, so Mix keeps it; it fits every capacity.
        ReadSidecarText(std::string(key) + "=1\r\n", o);
        // Every field is checked on each pass, so a key that filled the wrong field, or a second
        // one, fails here.
        for (const OpisFieldInfo& f : kOpisFields) {
            const bool mine = std::string(f.Name) == field;
            EXPECT_EQ((o.*f.Member).str(), mine ? "1" : "") << key << " " << f.Name;
        }
        keyed.insert(field);
    }
    // The 39 keyed fields are the 35 written keys other than Lit, plus the four read-only keys
    // Crd, Eng, Sft and Key.
    EXPECT_EQ(keyed.size(), 39u);
    // Keys named after the other fields, and the writer's "Lit", are ignored.
    for (const OpisFieldInfo& f : kOpisFields) {
        if (keyed.count(f.Name) != 0) continue;
        OpisType o;
        // Each unkeyed field name is tried with a Lit line after it, and every field must stay
        // empty.
        ReadSidecarText(std::string(f.Name) + "=1\r\nLit=1\r\n", o);
        for (const OpisFieldInfo& g : kOpisFields) EXPECT_TRUE((o.*g.Member).empty()) << f.Name;
    }
}

TEST(SidecarText, AnEndingLetterBehindTheMixTimeMovesToZak) {
    OpisType o;
    // The time before the space stays in Mix, and the trailing letter goes to Zak.
    ReadSidecarText("Mix=01:23.456 F\r\n", o);
    EXPECT_EQ(o.Mix, "01:23.456");
    EXPECT_EQ(o.Zak, "F");
}

TEST(SidecarText, ACommentLineChangesNothing) {
    OpisType o;
    o.Tyt = "keep";
    // The ';' comment line, the ignored Lit key and the unknown key all touch nothing, so Tyt
    // keeps the value it already held.
    ReadSidecarText(";Tyt=comment\r\nLit=\r\nUnknown=x\r\n", o);
    EXPECT_EQ(o.Tyt, "keep");
}

TEST(SidecarText, OnlyTheFirst255CharactersOfALineCount) {
    OpisType o;
    // "=" at the 256th character: the line has none once cut.
    ReadSidecarText("Tyt" + std::string(252, ' ') + "=lost\r\n", o);
    EXPECT_TRUE(o.Tyt.empty());
    // "=" at the 254th: only one character of the value is left.
    ReadSidecarText("Kom" + std::string(250, ' ') + "=abcdef\r\nPta=next\r\n", o);
    EXPECT_EQ(o.Kom, "a");
    // The cut applies to one line only; the Pta line that follows is read in full.
    EXPECT_EQ(o.Pta, "next");
}

TEST(SidecarText, ATrailingZeroByteAndBareLineFeedsAreAccepted) {
    OpisType o;
    // The zero byte after abc is dropped from the value. A lone LF, a lone CR and a last line with
    // no ending each end a line.
    ReadSidecarText(std::string("Tyt=abc") + '\0' + "\nPta=p\rWyk=w", o);
    EXPECT_EQ(o.Tyt, "abc");
    EXPECT_EQ(o.Pta, "p");
    EXPECT_EQ(o.Wyk, "w");
}

// Sidecars typed in the old dialog hold Windows-1250 text; the reader tells them by their
// letters and keeps the description in Mazovia either way.
TEST(SidecarText, ValuesTypedInWindows1250AreTakenIntoMazovia) {
    struct Case {
        const char* name;
        std::string value;
        std::string mazovia;
    } cases[] = {
        {"MazoviaSwitLaki", "\x98wit \x92\x86ki", "\x98wit \x92\x86ki"},
        {"Win1250SwitLaki", "\x8Cwit \xB3\xB9ki", "\x98wit \x92\x86ki"},
        {"Win1250Zolw", "\xAF\xF3\xB3w", "\xA1\xA2\x92w"},
        {"OnlyTheFourSharedBytesStayMazovia", "\x8F\x9C\xA3\xA5", "\x8F\x9C\xA3\xA5"},
        {"SharedBytesBesideAWin1250Letter", "\xA3\xB9", "\x9C\x86"},
        {"LettersOfBothStayAsTheyAre", "\xB9\x86", "\xB9\x86"},
        {"EnDashBesideAWin1250Letter", "1 \x96 \xB9", "1 \x96 \x86"},
        {"PlainAscii", "Abc 12", "Abc 12"},
    };
    // Each case is read as both Tyt and Wyk and also converted directly, so both reading paths and
    // SidecarValueAsMazovia must give the same bytes.
    for (const Case& c : cases) {
        OpisType opis;
        ReadSidecarText("Tyt=" + c.value + "\r\nWyk=" + c.value + "\r\n", opis);
        EXPECT_EQ(opis.Tyt.str(), c.mazovia) << c.name;
        EXPECT_EQ(opis.Wyk.str(), c.mazovia) << c.name;
        EXPECT_EQ(SidecarValueAsMazovia(c.value), c.mazovia) << c.name;
    }
}

TEST(OpisToTimes, AOneOrTwoDigitMixIsWholeSeconds) {
    struct Case {
        const char* mix;
        const char* widened;
        int32_t ms;
    };
    // One or two digits count as seconds: 7 and 07 both widen to 00:07.000 and give 7000 ms. An
    // empty Mix stays empty and gives -1, and a full time passes through unchanged.
    for (const Case& c :
         {Case{"7", "00:07.000", 7000}, Case{"07", "00:07.000", 7000},
          Case{"45", "00:45.000", 45000}, Case{"", "", -1}, Case{"00:01.500", "00:01.500", 1500}}) {
        OpisType o;
        SygnalType s;
        o.Mix = c.mix;
        // OpisToTimes rewrites the text field as well as setting the millisecond member.
        OpisToTimes(o, s);
        EXPECT_EQ(o.Mix, c.widened) << c.mix;
        EXPECT_EQ(s.MixMs, c.ms) << c.mix;
    }
}

TEST(TimesToOpis, UnsetTimesBecomeEmptyTexts) {
    SygnalType s;
    for (CueTimeMember m : kCueTimeMembers) s.*m = -1;
    s.FrKMs = 1250;
    OpisType o;
    o.Tot = "junk";
    // FrK's 1250 ms becomes 00:01.250. Tot, unset at -1, replaces the junk text with an empty one
    // instead of leaving it.
    TimesToOpis(s, o);
    EXPECT_TRUE(o.Tot.empty());
    EXPECT_EQ(o.FrK, "00:01.250");
}

TEST_F(Sidecar, ReadWriteReadKeepsEverythingButTheReadOnlyKeys) {
    const std::string text =
        "Lit=\r\nTyt=T\x92ytu\r\nCrd=2001-02-03\r\nEng=Jan\r\nSft=Prog\r\nKey=klucz\r\n"
        "Pta=P\r\nWyk=W\r\nSol=S\r\nKom=K\r\nAut=A\r\nPro=Pr\r\nWyd=Wy\r\nRok=1999\r\n"
        "Kod=K1\r\nKtg=Jingiel\r\nBPM=128\r\nZak=C\r\nTmc=szybkie\r\nTmi=wolne\r\n"
        "Tmo=srednie\r\nGen=M\r\nEra=80s\r\nTyp=pop\r\nNas=wesoly\r\nOpe=1\r\nNar=POL\r\n"
        "Jak=A\r\nTot=03:20.000\r\nInt=00:10.000\r\nOut=03:00.000\r\nMix=00:05.000\r\n"
        "NwP=00:01.000\r\nNwK=03:19.000\r\nFIn=00:02.000\r\nFOu=03:10.000\r\n"
        "LpP=00:30.000\r\nLpK=01:00.000\r\nFrP=00:00.500\r\nFrK=00:01.500\r\n";
    put("A.DAT", text);
    SygnalType s = recording();
    OpisType first;
    ReadSidecar(s, first);
    // 200000 ms comes from Tot=03:20.000 and 1500 ms from FrK=00:01.500, which shows that reading
    // fills the SygnalType times.
    EXPECT_EQ(s.TotMs, 200000);
    EXPECT_EQ(s.FrKMs, 1500);
    WriteSidecar(s, first);
    SygnalType s2 = recording();
    OpisType second;
    ReadSidecar(s2, second);
    for (const OpisFieldInfo& f : kOpisFields) {
        const std::string name = f.Name;
        // The four read-only keys are filled by the first read but are not written out, so the
        // second read leaves them empty.
        if (name == "Crd" || name == "Eng" || name == "Sft" || name == "Key") {
            EXPECT_TRUE((second.*f.Member).empty()) << name;
            EXPECT_FALSE((first.*f.Member).empty()) << name;
        } else {
            EXPECT_EQ((second.*f.Member).str(), (first.*f.Member).str()) << name;
        }
    }
    // Every cue time survives the write and the second read exactly.
    for (CueTimeMember m : kCueTimeMembers) EXPECT_EQ(s2.*m, s.*m);
}

TEST_F(Sidecar, AControlCharacterInAValueNeverStartsALine) {
    // A value read from another program's chunk may hold anything.
    SygnalType s = recording();
    OpisType o;
    o.Kom = "ok\r\nWyk=PODMIANA";
    o.Wyk = "Jan";
    const std::string text = SidecarText(s, o);
    // Each control character in a value is written as a space, so the CR LF here becomes two
    // spaces and starts no new line. Wyk therefore reads back as Jan.
    EXPECT_NE(text.find("Kom=ok  Wyk=PODMIANA\r\n"), std::string::npos);
    OpisType back;
    ReadSidecarText(text, back);
    EXPECT_EQ(back.Wyk, "Jan");
    // The only control characters are the CR LF ending each of the 36 lines.
    const auto controls = std::count_if(text.begin(), text.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // 36 lines, each ending in one CR and one LF, give 72 control characters.
    EXPECT_EQ(controls, 72);
}

TEST_F(Sidecar, AnUnsetTimeIsWrittenEmptyAndReadBackUnset) {
    SygnalType s = recording();
    s.IntMs = 1000;
    WriteSidecar(s, OpisType{});
    // Out is unset at -1, so it is written with an empty value.
    EXPECT_NE(get("A.DAT").find("\r\nOut=\r\n"), std::string::npos);
    SygnalType back = recording();
    // OutMs starts at 5 so that the read can be seen resetting it to -1, while IntMs gets 1000
    // from the file.
    back.OutMs = 5;
    OpisType o;
    ReadSidecar(back, o);
    EXPECT_EQ(back.OutMs, -1);
    EXPECT_EQ(back.IntMs, 1000);
}

TEST_F(Sidecar, WithoutASidecarOnlyTheTitleChanges) {
    SygnalType s = recording();
    s.IntMs = 1234;
    OpisType o;
    o.Pta = "keep";
    ReadSidecar(s, o);
    // With no A.DAT, the reader sets only the title. Other fields and the cue times keep the
    // values they held.
    EXPECT_EQ(o.Tyt, "Nie ma opisu");
    EXPECT_EQ(o.Pta, "keep");
    EXPECT_EQ(s.IntMs, 1234);
}

TEST_F(Sidecar, AnUnreadableSidecarThrows) {
    // A directory in the sidecar's place makes the read fail, and the failure comes out as
    // EInOutError.
    drive.makeDir("A.DAT");
    SygnalType s = recording();
    OpisType o;
    EXPECT_THROW(ReadSidecar(s, o), services::EInOutError);
}

TEST_F(Sidecar, ReplacingKeepsTheExistingNameAndLeavesNoTemporaryFiles) {
    put("a.dat", "Tyt=old\r\n");
    SygnalType s = recording("A.WAV");
    OpisType o;
    o.Tyt = "new";
    WriteSidecar(s, o);
    EXPECT_EQ(get("a.dat"), SidecarText(s, o));
    // The sidecar already exists in lower case, so the write must land in that file rather than
    // create A.DAT beside it. The temporary A.DA$ and A.DA~ names must be gone afterwards.
    EXPECT_FALSE(drive.exists("A.DAT"));
    EXPECT_FALSE(drive.exists("A.DA$"));
    EXPECT_FALSE(drive.exists("A.DA~"));
}

TEST_F(Sidecar, AFailureAtAnyStepLeavesTheOldSidecarWhole) {
    const std::string old = "Tyt=old\r\nPta=album\r\n";
    SygnalType s = recording();
    OpisType o;
    o.Tyt = "new";
    const std::string fresh = SidecarText(s, o);
    bool completed = false;
    // The nth file operation is made to fail. Once WriteSidecar uses fewer than n operations, no
    // failure was hit and the loop stops; 100 bounds the search.
    for (int n = 1; n < 100 && !completed; ++n) {
        put("A.DAT", old);
        // The count is reset before arming, so n counts from the first operation of this write.
        platform::resetFileOperationCount();
        platform::failNthFileOperation(n);
        bool threw = false;
        try {
            WriteSidecar(s, o);
        } catch (const services::EInOutError& e) {
            threw = true;
            EXPECT_EQ(e.ErrorCode, 101);
        }
        completed = platform::fileOperationCount() < n;
        platform::failNthFileOperation(0);
        const std::string now = get("A.DAT");
        // After a throw, the old bytes must be intact and no A.DA$ may remain. A write that
        // returns normally must have stored the full new text.
        if (threw) {
            EXPECT_EQ(now, old) << "failing operation " << n;
            EXPECT_FALSE(drive.exists("A.DA$")) << n;
        } else {
            EXPECT_EQ(now, fresh) << "failing operation " << n;
        }
    }
    // Reaching an n past the last operation shows that every operation of the write was tried as
    // the failing one.
    EXPECT_TRUE(completed);
}

}  // namespace
