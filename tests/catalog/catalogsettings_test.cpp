// The settings of section "Katalogi": parsing rules, defaults and the 14 presets.
#include "catalog/catalogsettings.h"

#include <gtest/gtest.h>

#include "catalogfixture.h"
#include "services/texthelpers.h"

using catalog::Settings;
using catalog::State;

namespace {

// Each case is text, default and expected result. Only a number whose low 16 bits equal 1 is true:
// "65537" (65536 + 1) qualifies, and so does "-65535", which also leaves 1 in its low 16 bits. Any
// other number, "2" included, is false, and so is non-numeric or overflowing text, whatever the
// default. Only empty text gives the default.
TEST(CatalogSettingsParsing, FlagsAreTrueOnlyForNumbersWhoseLow16BitsAreOne) {
    struct Case {
        const char* text;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"1", false, true},      {"0", true, false},           {"yes", true, false},
        {"", true, true},        {"", false, false},           {"65537", false, true},
        {"-65535", false, true}, {"2", true, false},           {"+1", false, true},
        {"1x", true, false},     {"99999999999", true, false}, {"-", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog::ParseIniFlag(c.text, c.defaultValue), c.expected) << c.text;
}

// Non-numeric or out-of-range modes give 1, not the default. "65540" reads as 4 because only its
// low 16 bits (65536 + 4) count. Empty text alone keeps the default.
TEST(CatalogSettingsParsing, ModesLimitsWordsAndLetters) {
    EXPECT_EQ(catalog::ParseIniMode("3", 1), 3);
    EXPECT_EQ(catalog::ParseIniMode("7", 2), 1);
    EXPECT_EQ(catalog::ParseIniMode("abc", 2), 1);
    EXPECT_EQ(catalog::ParseIniMode("65540", 1), 4);
    EXPECT_EQ(catalog::ParseIniMode("", 2), 2);

    // Limits: 1024 is taken, but 2000 and non-numbers become 0 rather than the default.
    EXPECT_EQ(catalog::ParseIniLimit("1024", 0), 1024);
    EXPECT_EQ(catalog::ParseIniLimit("2000", 5), 0);
    EXPECT_EQ(catalog::ParseIniLimit("x", 5), 0);
    EXPECT_EQ(catalog::ParseIniLimit("", 5), 5);

    // Words keep only 16 bits, so 70000 reads as 4464; trailing letters make the value 0.
    EXPECT_EQ(catalog::ParseIniWord("70000", 0), 70000 - 65536);
    EXPECT_EQ(catalog::ParseIniWord("12MB", 9), 0);
    EXPECT_EQ(catalog::ParseIniWord("", 9), 9);

    // A single letter is upper-cased, longer text falls back to the third argument, and empty text
    // takes the second.
    EXPECT_EQ(catalog::ParseIniLetter("d", 'Z', 'C'), 'D');
    EXPECT_EQ(catalog::ParseIniLetter("DE", 'Z', 'C'), 'C');
    EXPECT_EQ(catalog::ParseIniLetter("", 'Z', 'C'), 'Z');
    EXPECT_EQ(catalog::ParseIniLetter("xy", 'H', 'H'), 'H');
}

// StartDir points below T:, and the reset runs again after it is set, so the defaults are built
// with this start directory.
class ReadCatalogSettings : public catalogtest::CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        services::StartDir = "T:\\Start";
        catalog::ResetCatalogSettings();
    }
    // A preceding section with its own key comes before [Katalogi], so only keys under that
    // heading count. Lines end in CR LF, and the body is appended as given.
    std::string ini(const std::string& body) {
        file("SONVERA.INI", "[Nazwa programu]\r\nNazwa=SONVERA\r\n[Katalogi]\r\n" + body);
        return drive.winPath("SONVERA.INI");
    }
};

// With no file, every setting keeps its default, and each preset shows the caption "PROGRAM" with
// StartDir as its address.
TEST_F(ReadCatalogSettings, DefaultsWithoutAFile) {
    catalog::ReadCatalogSettings(drive.winPath("MISSING.INI"));
    EXPECT_FALSE(Settings.Czy14Katalogow);
    EXPECT_TRUE(Settings.CzyDyski);
    EXPECT_TRUE(Settings.CzyNadkatalog);
    EXPECT_TRUE(Settings.CzyPodkatalogi);
    EXPECT_EQ(Settings.Tryb, 1);
    EXPECT_EQ(Settings.Sortowanie, 1);
    EXPECT_TRUE(Settings.CzyKasZmien);
    EXPECT_FALSE(Settings.CzyKasZmienSiec);
    EXPECT_FALSE(Settings.CzyGranieSiec);
    EXPECT_EQ(Settings.MinRozm, 0);
    EXPECT_EQ(Settings.MaxNum, 0);
    EXPECT_EQ(Settings.MaxDni, 0);
    EXPECT_EQ(Settings.DyskOstatni, 'Z');
    EXPECT_EQ(Settings.KatSiecStart, 'H');
    for (int i = 1; i <= catalog::PresetCount; ++i) {
        EXPECT_EQ(State.PresetDirs[i].Opis, "PROGRAM");
        EXPECT_EQ(State.PresetDirs[i].Adres, "T:\\Start");
    }
}

// One key per parsing rule: "yes" gives false, MaxNum=2000 is over the limit and gives 0, and "HI"
// is two letters, so KatSiecStart falls back to 'H'.
TEST_F(ReadCatalogSettings, EveryKeyIsReadWithItsRule) {
    catalog::ReadCatalogSettings(
        ini("Czy14Katalogow=1\r\nCzyDyski=yes\r\nCzyNadkatalog=0\r\nCzyPodkatalogi=\r\n"
            "Tryb=4\r\nSortowanie=3\r\nCzyKasZmien=0\r\nCzyKasZmienSiec=1\r\nCzyGranieSiec=1\r\n"
            "MinRozm=500\r\nMaxNum=2000\r\nMaxDni=1024\r\nDyskOstatni=g\r\nKatSiecStart=HI\r\n"));
    EXPECT_TRUE(Settings.Czy14Katalogow);
    EXPECT_FALSE(Settings.CzyDyski);  // not a number
    EXPECT_FALSE(Settings.CzyNadkatalog);
    EXPECT_TRUE(Settings.CzyPodkatalogi);  // empty value keeps the default
    EXPECT_EQ(Settings.Tryb, 4);
    EXPECT_EQ(Settings.Sortowanie, 3);
    EXPECT_FALSE(Settings.CzyKasZmien);
    EXPECT_TRUE(Settings.CzyKasZmienSiec);
    EXPECT_TRUE(Settings.CzyGranieSiec);
    EXPECT_EQ(Settings.MinRozm, 500);
    EXPECT_EQ(Settings.MaxNum, 0);
    EXPECT_EQ(Settings.MaxDni, 1024);
    EXPECT_EQ(Settings.DyskOstatni, 'G');
    EXPECT_EQ(Settings.KatSiecStart, 'H');
}

// Addresses are checked against the disk: "t:\muzyka" exists and comes back upper-cased, while a
// missing directory leaves both fields of its preset at the default. enter("") makes T: current,
// so the relative "program" would resolve there.
TEST_F(ReadCatalogSettings, PresetsTakeExistingDirectoriesUpperCased) {
    dir("muzyka");
    dir("PROGRAM");
    const std::string body =
        "KatOpis3=Muzyka\r\nKatAdres3=t:\\muzyka\r\n"
        "KatOpis4=Brak\r\nKatAdres4=t:\\nie ma\r\n"
        "KatOpis5=Program\r\nKatAdres5=program\r\n"
        "KatOpis6=Bez adresu\r\n"
        "KatAdres7=T:\\MUZYKA\r\n";
    enter("");
    catalog::ReadCatalogSettings(ini(body));
    EXPECT_EQ(State.PresetDirs[3].Opis, "Muzyka");
    EXPECT_EQ(State.PresetDirs[3].Adres, "T:\\MUZYKA");
    EXPECT_EQ(State.PresetDirs[4].Opis, "PROGRAM");
    EXPECT_EQ(State.PresetDirs[4].Adres, "T:\\Start");
    // "PROGRAM" is never an address, even when such a directory exists here.
    EXPECT_EQ(State.PresetDirs[5].Opis, "PROGRAM");
    EXPECT_EQ(State.PresetDirs[5].Adres, "T:\\Start");
    EXPECT_EQ(State.PresetDirs[6].Opis, "PROGRAM");
    // An address without a caption keeps the empty caption.
    EXPECT_EQ(State.PresetDirs[7].Opis, "");
    EXPECT_EQ(State.PresetDirs[7].Adres, "T:\\MUZYKA");
    EXPECT_EQ(State.PresetDirs[1].Opis, "PROGRAM");
}

// A reset after a read must undo the values taken from the file.
TEST_F(ReadCatalogSettings, ResetBringsBackTheDefaults) {
    catalog::ReadCatalogSettings(ini("MaxNum=5\r\nCzyDyski=0\r\n"));
    EXPECT_EQ(Settings.MaxNum, 5);
    catalog::ResetCatalogSettings();
    EXPECT_EQ(Settings.MaxNum, 0);
    EXPECT_TRUE(Settings.CzyDyski);
}

}  // namespace
