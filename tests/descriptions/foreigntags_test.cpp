// Other programs' tags: ID3v2.2/2.3/2.4, ID3v1 and LIST/INFO items, as the import reads them.
#include "descriptions/foreigntags.h"

#include <gtest/gtest.h>

#include <string>

#include "descfixture.h"
#include "id3builder.h"

using namespace descriptions;
using namespace id3builder;

namespace {

// The same title as UTF-16 code units for building frames and as UTF-8 for comparing results.
const std::u16string kPolishTitle = u"Zażółć gęślą jaźń";
const std::string kPolishTitleUtf8 = "Zażółć gęślą jaźń";

// Encoding byte 1 means UTF-16 with a byte order mark. The title's trailing double zero must not
// appear in the result. Of the two COMM frames, only the one with an empty description becomes
// Comment, and the "opis" frame is ignored.
TEST(Id3v2, Version23Utf16TextsAndTheUndescribedComment) {
    ForeignTags t;
    ParseId3v2(
        id3(3, frame23("TIT2", "\x01" + utf16le(kPolishTitle) + std::string(2, '\0')) +
                   frame23("TPE1", "\x01" + utf16le(u"Józef Ćwik")) +
                   frame23("TYER", latin1("1999")) +
                   frame23("COMM",
                           "\x01"
                           "pol" +
                               utf16le(u"opis") + std::string(2, '\0') + utf16le(u"nie ten")) +
                   frame23("COMM",
                           "\x01"
                           "pol" +
                               utf16le(u"") + std::string(2, '\0') + utf16le(u"Uwaga: głośno"))),
        t);
    EXPECT_EQ(t.Title, kPolishTitleUtf8);
    EXPECT_EQ(t.Performer, "Józef Ćwik");
    EXPECT_EQ(t.Year, "1999");
    EXPECT_EQ(t.Comment, "Uwaga: głośno");
    EXPECT_EQ(t.Album, "");
}

// Flag 0x0008 marks the compressed TALB, which is skipped. Flag 0x0001 puts four syncsafe bytes
// before TCOM's encoding byte, and these must be stepped over. After a zero only the first text
// counts. "2019-05-01" gives the year "2019". The Latin-1 0xE9 comes out as é in UTF-8.
TEST(Id3v2, Version24Utf8WithFramesWeSkip) {
    ForeignTags t;
    ParseId3v2(id3(4, frame24("TALB", utf8("Płyta"), 0x0008) +  // compressed: not for us
                          frame24("TIT2", utf8(kPolishTitleUtf8) + std::string(1, '\0') + "drugi") +
                          frame24("TDRC", utf8("2019-05-01")) +
                          // With a data length indicator: four bytes before the text.
                          frame24("TCOM", syncsafe(7) + utf8("Chopin"), 0x0001) +
                          frame24("TPE1", latin1("Caf\xE9"))),
               t);
    EXPECT_EQ(t.Title, kPolishTitleUtf8);  // the first of several texts
    EXPECT_EQ(t.Album, "");
    EXPECT_EQ(t.Year, "2019");
    EXPECT_EQ(t.Composer, "Chopin");
    EXPECT_EQ(t.Performer, "Café");  // Latin-1
}

// Version 2.2 uses three-letter ids and three-byte sizes. Tag flag 0x80 is unsynchronisation: of
// the 8 bytes stored, the 00 after FF is dropped. The declared size of 7 covers what remains:
// encoding, FF FE, then "A\0B\0", which reads as "AB".
TEST(Id3v2, Version22AndUnsynchronisedVersion23) {
    ForeignTags a;
    ParseId3v2(id3(2, frame22("TT2", latin1("Stary")) + frame22("TP1", latin1("Ktos"))), a);
    EXPECT_EQ(a.Title, "Stary");
    EXPECT_EQ(a.Performer, "Ktos");
    // 0xFF 0x00 in an unsynchronised tag is 0xFF (here in the UTF-16 byte order mark); the
    // frame's size counts the bytes after that.
    ForeignTags b;
    const std::string data = std::string("\x01\xFF\x00\xFE", 4) + "A" + '\0' + "B" + '\0';
    ParseId3v2(id3(3, "TIT2" + be32(7) + std::string(2, '\0') + data, 0x80), b);
    EXPECT_EQ(b.Title, "AB");
}

// With no padding, the TPE1 frame claims 100000 bytes in a far shorter tag, so the walk stops
// there but keeps the title. A 3-byte input and a version-9 header must both return without
// crashing.
TEST(Id3v2, AFrameLongerThanTheTagEndsTheWalkAndKeepsWhatCameBefore) {
    ForeignTags t;
    std::string tag = id3(
        3, frame23("TIT2", latin1("Dobry")) + "TPE1" + be32(100000) + std::string(2, '\0') + "x", 0,
        0);
    ParseId3v2(tag, t);
    EXPECT_EQ(t.Title, "Dobry");
    EXPECT_EQ(t.Performer, "");
    ParseId3v2("ID3", t);                                            // too short: nothing, no crash
    ParseId3v2(std::string("ID3\x09\x00\x00", 6) + syncsafe(0), t);  // unknown version
}

// Track 5 puts a zero at comment byte 28 and the track at byte 29, so Comment ends at "Koment".
// The performer's trailing spaces are trimmed. 128 bytes with no "TAG" set nothing.
TEST(Id3v1, FieldsLatin1AndTheTrackInTheComment) {
    ForeignTags t;
    ParseId3v1(id3v1("Tytu\xB3 stary", "Wykonawca  ", "1987", "Koment", 5), t);
    EXPECT_EQ(t.Title, "Tytu³ stary");  // Latin-1: 0xB3 is ³, not the Windows ł
    EXPECT_EQ(t.Performer, "Wykonawca");
    EXPECT_EQ(t.Album, "Album");
    EXPECT_EQ(t.Year, "1987");
    EXPECT_EQ(t.Comment, "Koment");
    ForeignTags none;
    ParseId3v1(std::string(128, 'x'), none);
    EXPECT_EQ(none.Title, "");
}

// Builds one INFO item: the id, a little-endian size that counts the closing zero, the value, then
// a pad byte when that size is odd.
std::string infoItem(const std::string& id, const std::string& v) {
    std::string body = v + '\0';
    std::string out = id + testwave::le32(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1) out += '\0';
    return out;
}

// Standard items alone mark the chunk as another program's. INAM gives the title, ICMT the
// comment, and ICRD's first four characters the year. Text that is not valid UTF-8 is decoded as
// Windows-1250.
TEST(InfoItems, AnotherProgramsChunkGivesTitleFromInamAndTheCommentFromIcmt) {
    ForeignTags t;
    ParseInfoItems(infoItem("INAM", kPolishTitleUtf8) + infoItem("IART", "Zesp\xF3\xB3") +
                       infoItem("ICRD", "2020-01-02") + infoItem("ICMT", "z archiwum") +
                       infoItem("ISFT", "Lavf59.27.100"),
                   t);
    EXPECT_TRUE(t.ForeignInfoChunk);
    EXPECT_EQ(t.Title, kPolishTitleUtf8);  // UTF-8 as ffmpeg writes it
    EXPECT_EQ(t.Performer, "Zespół");      // not UTF-8: Windows-1250
    EXPECT_EQ(t.Year, "2020");
    EXPECT_EQ(t.Comment, "z archiwum");
}

// Our own lowercase item iwyk marks the chunk as ours, even though it comes after ICMT. ICMT then
// gives no comment, and the title ends up as INAM's value.
TEST(InfoItems, InOurOwnChunkIcmtIsTheTitleNotAComment) {
    ForeignTags t;
    ParseInfoItems(
        infoItem("ICMT", "Nasz tytul") + infoItem("iwyk", "Nasz") + infoItem("INAM", "Cudzy"), t);
    EXPECT_FALSE(t.ForeignInfoChunk);
    EXPECT_EQ(t.Comment, "");
    EXPECT_EQ(t.Title, "Cudzy");
}

class ForeignTagFiles : public desctest::DescriptionsTest {};

// The MP3 carries a v2 tag, audio starting with a frame sync, and a v1 tag at the end. The title
// comes from v2, while performer and year, which v2 lacks, come from v1.
TEST_F(ForeignTagFiles, AnMp3GivesId3v2FieldsFirstAndId3v1ForTheRest) {
    const std::string frames = std::string("\xFF\xFB\x90\x64", 4) + std::string(2000, '\0');
    put("A.MP3", id3(3, frame23("TIT2", latin1("Nowy"))) + frames +
                     id3v1("Stary", "Ze starego", "1990", ""));
    const ForeignTags t = ReadForeignTags(win("A.MP3"));
    EXPECT_EQ(t.Error, 0);
    EXPECT_EQ(t.Title, "Nowy");
    EXPECT_EQ(t.Performer, "Ze starego");
    EXPECT_EQ(t.Year, "1990");
}

// The INFO list is placed before the data chunk. A missing file is expected to report Error 2.
TEST_F(ForeignTagFiles, AWaveGivesItsInfoChunkWhereverItLies) {
    put("A.WAV", testwave::WaveBuilder()
                     .fmt(1, 8000, 16)
                     .list("INFO", infoItem("INAM", "Przed danymi") + infoItem("IART", "Ktoś"))
                     .data(testwave::Audio(100))
                     .build());
    const ForeignTags t = ReadForeignTags(win("A.WAV"));
    EXPECT_EQ(t.Title, "Przed danymi");
    EXPECT_EQ(t.Performer, "Ktoś");
    EXPECT_EQ(ReadForeignTags(win("B.WAV")).Error, 2);
}

}  // namespace
