// The description chunk: exact bytes of the writer, and what the reader takes back.
#include "descriptions/infochunk.h"

#include <gtest/gtest.h>

#include "descfixture.h"
#include "descriptions/riffchunks.h"
#include "testnames.h"

using namespace descriptions;
using namespace testwave;

namespace {

class InfoChunk : public desctest::DescriptionsTest {
protected:
    // A wave of 1000 audio units with no description; it serves as both the input and the expected
    // file.
    std::string plainWave() { return CanonicalWave(Audio(1000)); }
};

// Every field filled with a distinct text of its full capacity.
OpisType FullOpis() {
    // Each field gets its name plus a running number, padded with letters to its full capacity.
    // Every value is distinct, so any swap or cut shows.
    OpisType o;
    int n = 0;
    for (const OpisFieldInfo& f : kOpisFields) {
        ShortText& t = o.*f.Member;
        std::string v = std::string(f.Name) + std::to_string(n++);
        while (v.size() < t.capacity()) v += static_cast<char>('a' + v.size() % 26);
        t = v;
    }
    return o;
}

// 72 items in all, and 18 of them are written but never read back.
TEST(InfoItems, SeventyTwoInTheFixedOrderWithTheAPairsInterleaved) {
    ASSERT_EQ(kInfoItems.size(), 72u);
    EXPECT_STREQ(kInfoItems[0].Id, "IARL");
    EXPECT_STREQ(kInfoItems[3].Id, "ICMT");
    EXPECT_STREQ(kInfoItems[23].Id, "ipta");
    EXPECT_STREQ(kInfoItems[35].Id, "itot");
    EXPECT_STREQ(kInfoItems[47].Id, "iprg");
    EXPECT_STREQ(kInfoItems[60].Id, "iA1z");
    EXPECT_STREQ(kInfoItems[61].Id, "iA1t");
    EXPECT_STREQ(kInfoItems[71].Id, "iA6t");
    int read = 0;
    for (const InfoItemInfo& i : kInfoItems) read += i.Read ? 1 : 0;
    EXPECT_EQ(read, 72 - 18);
}

// One row of the expected table: the item id, the field name passed to FindOpisField, and whether
// ReadInfoChunk takes the item back.
struct ItemRow {
    const char* id;
    const char* field;
    bool read;
};

// Every item the writer writes, in its order, with its field and whether the reader takes it.
const ItemRow kItemTable[] = {
    {"IARL", "Iarl", false}, {"IART", "Iart", false}, {"ICMS", "Icms", false},
    {"ICMT", "Tyt", true},   {"ICOP", "Icop", false}, {"ICRD", "Crd", true},
    {"ICRP", "Icrp", false}, {"IDIM", "Idim", false}, {"IDPI", "Idpi", false},
    {"IENG", "Eng", true},   {"IGNR", "Ignr", false}, {"IKEY", "Key", true},
    {"ILGT", "Ilgt", false}, {"IMED", "Imed", false}, {"INAM", "Inam", false},
    {"IPLT", "Iplt", false}, {"IPRD", "Iprd", false}, {"ISBJ", "Isbj", false},
    {"ISFT", "Sft", true},   {"ISHP", "Ishp", false}, {"ISRC", "Isrc", false},
    {"ISRF", "Isrf", false}, {"ITCH", "Itch", false}, {"ipta", "Pta", true},
    {"iwyk", "Wyk", true},   {"isol", "Sol", true},   {"ikom", "Kom", true},
    {"iaut", "Aut", true},   {"izak", "Zak", true},   {"ipro", "Pro", true},
    {"iwyd", "Wyd", true},   {"irok", "Rok", true},   {"ikod", "Kod", true},
    {"ibpm", "Bpm", true},   {"iktg", "Ktg", true},   {"itot", "Tot", true},
    {"itin", "Int", true},   {"itou", "Out", true},   {"itmx", "Mix", true},
    {"itnp", "NwP", true},   {"itnk", "NwK", true},   {"itfi", "FIn", true},
    {"itfo", "FOu", true},   {"itlp", "LpP", true},   {"itlk", "LpK", true},
    {"itfp", "FrP", true},   {"itfk", "FrK", true},   {"iprg", "Prg", true},
    {"iobw", "Obw", true},   {"idah", "Dah", true},   {"iarh", "Arh", true},
    {"idyr", "Dyr", true},   {"iork", "Ork", true},   {"icho", "Cho", true},
    {"iwy2", "Wy2", true},   {"iwy3", "Wy3", true},   {"incd", "Ncd", true},
    {"icas", "Cas", true},   {"ikat", "Kat", true},   {"inad", "Nad", true},
    {"iA1z", "A1z", true},   {"iA1t", "A1t", true},   {"iA2z", "A2z", true},
    {"iA2t", "A2t", true},   {"iA3z", "A3z", true},   {"iA3t", "A3t", true},
    {"iA4z", "A4z", true},   {"iA4t", "A4t", true},   {"iA5z", "A5z", true},
    {"iA5t", "A5t", true},   {"iA6z", "A6z", true},   {"iA6t", "A6t", true},
};

// The table must match kInfoItems row by row. Each field is compared by its member pointer, found
// through the field's name.
TEST(InfoItems, EveryItemCarriesItsFieldAndIsReadAsTheTableSays) {
    ASSERT_EQ(std::size(kItemTable), kInfoItemCount);
    for (std::size_t i = 0; i < kInfoItemCount; ++i) {
        const ItemRow& row = kItemTable[i];
        EXPECT_STREQ(kInfoItems[i].Id, row.id) << i;
        const OpisFieldInfo* field = FindOpisField(row.field);
        ASSERT_NE(field, nullptr) << row.field;
        EXPECT_TRUE(kInfoItems[i].Member == field->Member) << row.id << " " << row.field;
        EXPECT_EQ(kInfoItems[i].Read, row.read) << row.id;
    }
}

// Each item is the id, a size of value length plus 1, the value, a zero, and a pad byte when the
// size is odd. The LIST size adds 4 for "INFO". Summing InfoItemSize must give the same byte
// count, so it includes the header and the pad.
TEST_F(InfoChunk, TheWriterPutsEveryFieldUnderItsIdInTableOrder) {
    const OpisType o = FullOpis();
    std::string expected;
    for (const ItemRow& row : kItemTable) {
        const std::string value = o.*FindOpisField(row.field)->Member;
        const uint32_t n = static_cast<uint32_t>(value.size() + 1);
        expected += std::string(row.id) + le32(n) + value + '\0' + std::string(n & 1, '\0');
    }
    EXPECT_EQ(BuildInfoChunk(o),
              "LIST" + le32(static_cast<uint32_t>(expected.size() + 4)) + "INFO" + expected);
    int b = 0;
    for (const ItemRow& row : kItemTable) b += InfoItemSize(o.*FindOpisField(row.field)->Member);
    EXPECT_EQ(static_cast<std::size_t>(b), expected.size());
}

// An 8-byte LIST header, 4 for "INFO", and a 12-byte item (id, size, "Abc" with its zero) make 24.
// The first 8 bytes are skipped because the RIFF size changes; it is checked against the file size
// minus 8.
TEST_F(InfoChunk, ThreeLetterTitleGivesTheTwentyFourByteChunk) {
    const std::string path = put("A.WAV", plainWave());
    OpisType o;
    o.Tyt = "Abc";
    ASSERT_EQ(WriteInfoChunk(path, o), platform::errNone);
    const std::string after = get("A.WAV");
    const std::string chunk = "LIST" + le32(16) + "INFO" + "ICMT" + le32(4) + "Abc" + '\0';
    EXPECT_EQ(chunk.size(), 24u);
    EXPECT_EQ(after.substr(8), (plainWave() + chunk).substr(8));
    EXPECT_EQ(getLe32(after, 4), after.size() - 8);
}

// "Ab" plus its zero is 3 bytes, an odd count, so a pad byte follows. The item takes 12 bytes and
// the LIST size is 4 + 12 = 16.
TEST_F(InfoChunk, TwoLetterTitleGetsAPadByte) {
    OpisType o;
    o.Tyt = "Ab";
    EXPECT_EQ(BuildInfoChunk(o),
              "LIST" + le32(16) + "INFO" + "ICMT" + le32(3) + "Ab" + '\0' + '\0');
}

// Writing all-empty fields must delete the existing description and leave exactly the plain wave,
// including its RIFF header.
TEST_F(InfoChunk, AllFieldsEmptyRemovesTheChunkAndAddsNone) {
    const std::string path = put(
        "A.WAV", WaveBuilder().fmt(2, 44100, 16).data(Audio(1000)).info({{"ICMT", "x"}}).build());
    ASSERT_EQ(WriteInfoChunk(path, OpisType{}), platform::errNone);
    EXPECT_EQ(get("A.WAV"), plainWave());
}

// A second write must replace the chunk instead of appending another one.
TEST_F(InfoChunk, WritingTwiceEqualsWritingOnce) {
    const OpisType o = FullOpis();
    const std::string path = put("A.WAV", plainWave());
    ASSERT_EQ(WriteInfoChunk(path, o), platform::errNone);
    const std::string once = get("A.WAV");
    ASSERT_EQ(WriteInfoChunk(path, o), platform::errNone);
    EXPECT_EQ(get("A.WAV"), once);
    EXPECT_EQ(once.substr(8), (plainWave() + BuildInfoChunk(o)).substr(8));
}

// The data chunk has an odd length and is stored without its pad byte. The writer must insert that
// zero before the LIST and count it in the RIFF size.
TEST_F(InfoChunk, OddDataGetsItsPadByteBeforeTheList) {
    const std::string unpadded = WaveBuilder().fmt(1, 8000, 8).data(Audio(99), false).build();
    const std::string path = put("A.WAV", unpadded);
    OpisType o;
    o.Tyt = "T";
    ASSERT_EQ(WriteInfoChunk(path, o), platform::errNone);
    const std::string after = get("A.WAV");
    EXPECT_EQ(after.substr(8), unpadded.substr(8) + '\0' + BuildInfoChunk(o));
    EXPECT_EQ(getLe32(after, 4), after.size() - 8);
}

// Iarl is preset to "Q"; since the reader skips unread items, "Q" must survive. Every other unread
// field stays empty.
TEST_F(InfoChunk, ReadingBackRestoresEveryReadFieldAndLeavesTheOthers) {
    const OpisType written = FullOpis();
    const std::string path = put("A.WAV", plainWave());
    ASSERT_EQ(WriteInfoChunk(path, written), platform::errNone);
    OpisType back;
    back.Iarl = "Q";  // a standard item the reader never takes back
    ReadInfoChunk(path, back);
    EXPECT_EQ(LastIoError, 0);
    for (const InfoItemInfo& item : kInfoItems) {
        if (item.Read) {
            EXPECT_EQ((back.*item.Member).str(), (written.*item.Member).str()) << item.Id;
        } else if (item.Member != &OpisType::Iarl) {
            EXPECT_TRUE((back.*item.Member).empty()) << item.Id;
        }
    }
    EXPECT_EQ(back.Iarl, "Q");
    EXPECT_EQ(back.Sol, written.Sol.str());
    // Sidecar-only fields have no item.
    EXPECT_TRUE(back.Tmc.empty());
}

// Mazovia in memory becomes Windows-1250 in the file, and reading converts it back to the same
// bytes.
TEST_F(InfoChunk, PolishLettersAreWindows1250InTheFileAndMazoviaInMemory) {
    OpisType o;
    o.Tyt = "\x86\x8D\x92\xA2\x9E";  // ąćłóś in Mazovia
    const std::string path = put("A.WAV", plainWave());
    ASSERT_EQ(WriteInfoChunk(path, o), platform::errNone);
    EXPECT_NE(get("A.WAV").find("\xB9\xE6\xB3\xF3\x9C"), std::string::npos);
    OpisType back;
    ReadInfoChunk(path, back);
    EXPECT_EQ(back.Tyt, o.Tyt.str());
}

struct LegacyCase {
    std::string value;
    std::string expected;  // Int after reading; "" = unchanged
};

class LegacySeconds : public InfoChunk, public ::testing::WithParamInterface<LegacyCase> {};

// The old item intr holds whole seconds and becomes Int. A value under 10 gets a "0" before its
// text as written, 60 or more gives "01:00.000", and text that is not a number leaves Int
// unchanged. The result is cut to 9 characters: "05" gives "00:" + "005" + ".000", cut to
// "00:005.00".
TEST_P(LegacySeconds, IntrBecomesACueTimeText) {
    const LegacyCase& c = GetParam();
    const std::string path = put("A.WAV", WaveBuilder()
                                              .fmt(2, 44100, 16)
                                              .data(Audio(10))
                                              .info({{"intr", c.value}, {"ipta", "after"}})
                                              .build());
    OpisType o;
    ReadInfoChunk(path, o);
    EXPECT_EQ(o.Int, c.expected);
    EXPECT_EQ(o.Pta, "after");
}

INSTANTIATE_TEST_SUITE_P(
    Values, LegacySeconds,
    ::testing::Values(LegacyCase{"5", "00:05.000"}, LegacyCase{"45", "00:45.000"},
                      LegacyCase{"75", "01:00.000"}, LegacyCase{"4x", ""},
                      LegacyCase{"9", "00:09.000"}, LegacyCase{"10", "00:10.000"},
                      LegacyCase{"59", "00:59.000"}, LegacyCase{"60", "01:00.000"},
                      // the text as it stands, then cut to 9
                      LegacyCase{"05", "00:005.00"}),
    [](const ::testing::TestParamInfo<LegacyCase>& info) {
        // Each instance is named after its input value.
        return "Intr" + testsupport::caseName(info.param.value);
    });

// imix follows the intr rule but fills Mix and is cut to 11 characters. "0007" gives
// "00:00007.000", cut to "00:00007.00", and "1.5" leaves Mix unchanged. Int must stay untouched.
TEST_F(InfoChunk, ImixFillsMixAndIsCutToElevenCharacters) {
    struct Case {
        std::string value;
        std::string mix;  // "" = unchanged
    };
    for (const Case& c :
         {Case{"7", "00:07.000"}, Case{"33", "00:33.000"}, Case{"120", "01:00.000"},
          Case{"007", "00:0007.000"}, Case{"0007", "00:00007.00"}, Case{"1.5", ""}}) {
        const std::string path = put("A.WAV", WaveBuilder()
                                                  .fmt(2, 44100, 16)
                                                  .data(Audio(10))
                                                  .info({{"imix", c.value}, {"iwyk", "next"}})
                                                  .build());
        OpisType o;
        ReadInfoChunk(path, o);
        EXPECT_EQ(o.Mix, c.mix) << c.value;
        EXPECT_EQ(o.Wyk, "next") << c.value;
        EXPECT_TRUE(o.Int.empty()) << c.value;
    }
}

// itin and intr both fill Int, and imix and itmx both fill Mix. Whichever item comes later in the
// chunk decides the value.
TEST_F(InfoChunk, TheLaterOfItinAndImixWins) {
    const std::string path = put(
        "A.WAV",
        WaveBuilder()
            .fmt(2, 44100, 16)
            .data(Audio(10))
            .info({{"itin", "00:01.000"}, {"intr", "9"}, {"imix", "12"}, {"itmx", "00:03.500 F"}})
            .build());
    OpisType o;
    ReadInfoChunk(path, o);
    EXPECT_EQ(o.Int, "00:09.000");
    EXPECT_EQ(o.Mix, "00:03.500 F");
}

// The limit counts the closing zero. 100 letters plus the zero is 101, so that item is skipped and
// the old value stays. 99 letters plus the zero is exactly 100, so it is read and then cut to
// Tyt's 62 characters. The item after the skipped one is still read.
TEST_F(InfoChunk, AnItemOfMoreThanAHundredBytesIsSkipped) {
    const std::string path = put("A.WAV", WaveBuilder()
                                              .fmt(2, 44100, 16)
                                              .data(Audio(10))
                                              .info({{"iwyk", std::string(100, 'w')},
                                                     {"ikom", "Kompozytor"},
                                                     {"ICMT", std::string(99, 't')}})
                                              .build());
    OpisType o;
    o.Wyk = "stays";
    ReadInfoChunk(path, o);
    EXPECT_EQ(o.Wyk, "stays");  // n = 101
    EXPECT_EQ(o.Kom, "Kompozytor");
    EXPECT_EQ(o.Tyt, std::string(62, 't'));  // n = 100 is read, then cut
}

// 70 characters are cut to Pta's capacity of 50.
TEST_F(InfoChunk, ALongValueIsCutToTheFieldCapacity) {
    const std::string path = put("A.WAV", WaveBuilder()
                                              .fmt(2, 44100, 16)
                                              .data(Audio(10))
                                              .info({{"ipta", std::string(70, 'p')}})
                                              .build());
    OpisType o;
    ReadInfoChunk(path, o);
    EXPECT_EQ(o.Pta, std::string(50, 'p'));
}

// Ids are compared case-sensitively, so "icmt" and "IPTA" fill nothing.
TEST_F(InfoChunk, IdsCompareWithTheirLetterCase) {
    const std::string path = put("A.WAV", WaveBuilder()
                                              .fmt(2, 44100, 16)
                                              .data(Audio(10))
                                              .info({{"icmt", "lower"}, {"IPTA", "upper"}})
                                              .build());
    OpisType o;
    ReadInfoChunk(path, o);
    EXPECT_TRUE(o.Tyt.empty());
    EXPECT_TRUE(o.Pta.empty());
}

// A LIST of type adtl comes before the INFO list; the reader must not stop at the first LIST.
TEST_F(InfoChunk, AnEarlierListOfAnotherTypeDoesNotHideTheDescription) {
    const std::string adtl = "labl" + le32(8) + le32(1) + "abc" + '\0';
    const std::string path = put("A.WAV", WaveBuilder()
                                              .fmt(2, 44100, 16)
                                              .data(Audio(10))
                                              .list("adtl", adtl)
                                              .info({{"ICMT", "Tytul"}, {"iA6t", "A6"}})
                                              .build());
    OpisType o;
    ReadInfoChunk(path, o);
    EXPECT_EQ(o.Tyt, "Tytul");
    EXPECT_EQ(o.A6t, "A6");
}

// A list typed "RIFF" holds bytes that do not form sub-chunks. The writer must still succeed, and
// the reader must find the description written behind it.
TEST_F(InfoChunk, AListWithBrokenContentsDoesNotHideTheDescriptionWrittenBehindIt) {
    // Found by fuzzing: a list of another type whose contents are not sub-chunks.
    const std::string path = put("A.WAV", WaveBuilder()
                                              .fmt(2, 44100, 16)
                                              .data(Audio(64))
                                              .list("RIFF", "\xE2\x01\x02\x03WAVExxxxINFO")
                                              .build());
    OpisType o;
    o.Tyt = "Fuzz";
    EXPECT_EQ(WriteInfoChunk(path, o), 0);
    OpisType back;
    ReadInfoChunk(path, back);
    EXPECT_EQ(back.Tyt, "Fuzz");
}

// Items are taken only within the list's declared size. A top-level chunk that happens to be named
// "ipta" must not fill Pta.
TEST_F(InfoChunk, ItemsAreReadOnlyInsideTheirChunk) {
    // An INFO list in front of the data: the chunk behind it is not read as an item.
    const std::string path = put("A.WAV", WaveBuilder()
                                              .fmt(2, 44100, 16)
                                              .info({{"ICMT", "Front"}})
                                              .chunk("ipta", "bad")
                                              .data(Audio(10))
                                              .build());
    OpisType o;
    ReadInfoChunk(path, o);
    EXPECT_EQ(o.Tyt, "Front");
    EXPECT_TRUE(o.Pta.empty());
}

// Dropping 4 bytes cuts the ICMT item, so it yields no title. A cut file is not an I/O error, but
// a missing file must set LastIoError to 2.
TEST_F(InfoChunk, ACutItemGivesNoValueAndAMissingFileItsError) {
    std::string bytes =
        WaveBuilder().fmt(2, 44100, 16).data(Audio(10)).info({{"ICMT", "Whole title"}}).build();
    bytes.resize(bytes.size() - 4);
    OpisType o;
    ReadInfoChunk(put("A.WAV", bytes), o);
    EXPECT_TRUE(o.Tyt.empty());
    EXPECT_EQ(LastIoError, 0);
    ReadInfoChunk(win("NONE.WAV"), o);
    EXPECT_EQ(LastIoError, 2);
}

// After rewriting a description that sat in front of the data, the old ISFT must be gone. The INFO
// list must now be the last chunk, the layout must stay writable, and the audio bytes must be
// unchanged at the data body's offset.
TEST_F(InfoChunk, AReplacedDescriptionInFrontOfDataReadsBackNew) {
    const std::string audio = Audio(3000);
    const std::string bytes = WaveBuilder()
                                  .fmt(2, 44100, 16)
                                  .info({{"ICMT", "Old"}, {"ISFT", "Lavf"}})
                                  .data(audio)
                                  .build();
    const std::string path = put("A.WAV", bytes);
    OpisType o;
    o.Tyt = "New";
    ASSERT_EQ(WriteInfoChunk(path, o), platform::errNone);
    OpisType back;
    ReadInfoChunk(path, back);
    EXPECT_EQ(back.Tyt, "New");
    EXPECT_TRUE(back.Sft.empty());
    const RiffLayout L = ScanRiffLayout(path);
    EXPECT_TRUE(L.writable());
    EXPECT_TRUE(L.Chunks.back().IsInfoList());
    EXPECT_EQ(get("A.WAV").substr(L.data()->BodyOffset(), audio.size()), audio);
}

}  // namespace
