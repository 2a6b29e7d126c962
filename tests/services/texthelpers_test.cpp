// Cue times, durations, digit grouping, code pages, the log line and the start directory.
#include "services/texthelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>

#include "oldcuereader.h"
#include "platform/filesystem.h"
#include "tempdrive.h"

namespace {

using namespace services;

TEST(ParseCueTime, ReadsEveryShapeOfTheText) {
    // One case per row; -1 in ms means the text is refused, and it is also the value that
    // FormatCueTime writes as an empty string.
    struct {
        std::string text;
        int32_t ms;
    } cases[] = {
        {"01:23.456", 83456},
        {"1:23.4", 83400},
        {":05.5", 5500},
        {":05.05", 5050},
        {"-00:01.250", -1250},
        {"-01:23.456", -83456},
        {"75:10.000", 4510000},  // minutes of 60 and more are whole: an hour and more
        {"60:00.000", 3600000},
        {"125:00.000", 7500000},
        {"99:59.999", 5999999},
        {"1:01:00.000", 3660000},  // with the hour written apart
        {"2:05:00.5", 7500500},
        {"1:60:00.000", 60000},  // no clock: the old shape rules (M:SS, a bad fraction)
        {"75:1x.000", 3599000},
        {"59:59.999", 3599999},
        {"12:61.000", -1},
        {"12:60.000", -1},
        {"", -1},
        {"-01:02", -60000},  // no fraction after a minus: seconds dropped
        {"01:02", 62000},    // without a minus the missing fraction is 000
        {"00:00.000", 0},
        {"01:23.4x", 60004},  // a bad fraction zeroes the seconds
        {"01:23.1000", -1},
        {"01:-5.000", -1},
        {"ab:cd.efg", 0},
        {"01:23.99999999999", -1},
        {"-00:01.25", -1025},  // after a minus the fraction is taken as found
        {"-00:01.2509", -1250},
    };
    for (const auto& c : cases) {
        // Worked numbers from the table: "1:23.4" is 60000 + 23000 + 400 = 83400, so a short
        // fraction counts as tenths; "-00:01.25" gives -1025 because after a minus "25" is taken
        // as 25 ms; "01:23.4x" gives 60004, one minute plus 4, with the seconds dropped. The
        // brackets make an empty input visible in a failure.
        EXPECT_EQ(ParseCueTime(c.text), c.ms) << "[" << c.text << "]";
    }
}

// -1 is written as an empty string but -2 as a signed time; minutes are never capped, so 3723000
// gives "62:03.000"; INT32_MIN traces as 35791 × 60000 = 2147460000 plus 23648 ms.
TEST(FormatCueTime, WritesMinutesSecondsAndMillisWithTheMinutesWhole) {
    struct {
        int32_t ms;
        std::string text;
    } cases[] = {
        {0, "00:00.000"},          {-1, ""},
        {-2, "-00:00.002"},        {83456, "01:23.456"},
        {-83456, "-01:23.456"},    {3723000, "62:03.000"},
        {3599999, "59:59.999"},    {7500000, "125:00.000"},
        {INT32_MAX, "35791:23.647"}, {INT32_MIN, "-35791:23.648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCueTime(c.ms), c.text) << c.ms;
    }
}

TEST(CueTime, FormattedTimesReadBackTheSameWhateverTheirLength) {
    for (int32_t ms : {-1, 0, 1, 999, 1000, 83456, 3599999, 3600000, 3630000, 7500000,
                       INT32_MAX, -2, -1250, -3599999}) {
        // The list includes -1, which round-trips through the empty string, and INT32_MAX, whose
        // minutes field has five digits.
        EXPECT_EQ(ParseCueTime(FormatCueTime(ms)), ms) << ms;
    }
}

// FormatStoredCueTime caps every time from 6000000 ms (100 minutes) at "99:59.999", so the text
// always fits the 9-character time line.
TEST(FormatStoredCueTime, TheOldWorkstationReadsALongTimeAsItsNearestValueNeverAWrappedOne) {
    struct {
        int32_t ms;
        std::string text;
    } cases[] = {
        {-1, ""},
        {0, "00:00.000"},
        {83456, "01:23.456"},
        {3599999, "59:59.999"},
        {3600000, "60:00.000"},
        {3660000, "61:00.000"},
        {5999999, "99:59.999"},
        {6000000, "99:59.999"},  // from 100 minutes the text holds the nearest value only
        {7500000, "99:59.999"},
        {INT32_MAX, "99:59.999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        const std::string text = FormatStoredCueTime(c.ms);
        EXPECT_EQ(text, c.text);
        EXPECT_LE(text.size(), 9u);  // the sidecar's time lines hold 9 characters
        // A negative time gives an empty string, which there is no point feeding to the old
        // reader.
        if (c.ms < 0) continue;
        const int64_t old = testsupport::OldWorkstationReadsCueText(text);
        // Below an hour the old reader must see the exact time; from an hour on it must land
        // within the last second before the hour rather than wrapping around to a small time.
        if (c.ms < kHourMs) {
            EXPECT_EQ(old, c.ms);
        } else {
            EXPECT_GE(old, 3599000);
            EXPECT_LE(old, 3599999);
        }
        // This program reads the text whole while it can hold the time.
        if (c.ms < kStoredMinutesLimitMs) {
            EXPECT_EQ(ParseCueTime(text), c.ms);
        }
    }
}

// A bare number is milliseconds, an "s" suffix means seconds with '.' or ',' as the decimal mark,
// and colon forms follow the cue times. The limit is INT32_MAX: 596 × 3600000 + 31 × 60000 + 23647
// = 2147483647, and one millisecond more is refused.
TEST(ParseTimeArgument, OneGrammarOfTimesForCommandsAndSearches) {
    struct {
        const char* text;
        int64_t ms;  // INT64_MIN: refused
    } cases[] = {
        {"15", 15},
        {"3630000", 3630000},
        {"-1", -1},
        {"15s", 15000},
        {"1.5s", 1500},
        {"1,25s", 1250},
        {"00:15", 15000},
        {"01:23.456", 83456},
        {"75:00", 4500000},
        {"1:01:00.000", 3660000},
        {"2:05:00", 7500000},
        {"596:31:23.647", INT32_MAX},
        {"596:31:23.648", INT64_MIN},
        {"9999999999", INT64_MIN},
        {"1:60:00", INT64_MIN},
        {"12:61", INT64_MIN},
        {"1.5", INT64_MIN},  // a fraction of a millisecond
        {"15 s", INT64_MIN},
        {"s", INT64_MIN},
        {"-5s", INT64_MIN},
        {"", INT64_MIN},
        {"abc", INT64_MIN},
        {"1:2:3", INT64_MIN},
    };
    for (const auto& c : cases) {
        const std::optional<int32_t> ms = ParseTimeArgument(c.text);
        // A refused text is mapped to INT64_MIN so that both outcomes compare in one column, and
        // int64_t lets the table hold values that do not fit in int32_t.
        EXPECT_EQ(ms ? static_cast<int64_t>(*ms) : INT64_MIN, c.ms) << "[" << c.text << "]";
    }
}

// Below 100 minutes the fields are a space-padded 2-character minute, a zero-padded 2-digit second
// and a 3-digit fraction. From 100 minutes the seconds are space-padded and the fraction is cut to
// 2 characters, as 6000123 giving "12" shows; INT32_MAX gives "357", the first 3 characters of
// 35791.
TEST(SplitDuration, FieldsForShortAndLongDurations) {
    struct {
        int32_t ms;
        std::string m, s, f;
    } cases[] = {
        {185120, " 3", "05", "120"},    {0, " 0", "00", "000"},        {5999999, "99", "59", "999"},
        {6000000, "100", " 0", " 0"},   {6000123, "100", " 0", "12"},  {6005005, "100", " 5", " 5"},
        {60000000, "100", " 0", " 0"},   // 1000 minutes: cut to the first 3 characters
        {INT32_MAX, "357", "23", "64"},  // 35791 min 23 s 647 ms
        {-1, " 0", "00", "-001"},       {-61500, "-1", "-01", "-500"},
    };
    for (const auto& c : cases) {
        std::string m, s, f;
        SplitDuration(c.ms, m, s, f);
        EXPECT_EQ(m, c.m) << c.ms;
        EXPECT_EQ(s, c.s) << c.ms;
        EXPECT_EQ(f, c.f) << c.ms;
    }
}

// The grouping is done in place, and no dot is added while 3 digits or fewer remain.
TEST(GroupThousands, DotsBetweenGroupsOfThreeFromTheRight) {
    struct {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"1", "1"},
                 {"123", "123"},
                 {"1234", "1.234"},
                 {"12345", "12.345"},
                 {"123456", "123.456"},
                 {"1234567", "1.234.567"},
                 {"123456789", "123.456.789"},
                 {"1234567890", "1.234.567.890"}};
    for (auto& c : cases) {
        std::string text = c.in;
        GroupThousands(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// The input covers high bytes, spaces and brackets, which must stay as they are.
TEST(UpperCaseAscii, OnlyLettersAToZChange) {
    std::string text = "za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 [x]";  // zażółć gęślą jaźń
    UpperCaseAscii(text);
    EXPECT_EQ(text, "ZA\xBF\xF3\xB3\xE6 G\xEA\x9CL\xB9 JA\x9F\xF1 [X]");
    // '`', '@', '{' and '}' sit next to the letter ranges in ASCII and prove that the range ends
    // are exact; UpperCasedAscii returns a changed copy instead of changing its argument.
    EXPECT_EQ(UpperCasedAscii("abc{}`@"), "ABC{}`@");
}

// kMazovia and kWin1250 are parallel tables: entry i of one is the same letter as entry i of the
// other, so both must keep the same order and length.
const unsigned char kMazovia[] = {0x86, 0x8D, 0x8F, 0x90, 0x91, 0x92, 0x95, 0x98, 0x9C,
                                  0x9E, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
const unsigned char kWin1250[] = {0xB9, 0xE6, 0xA5, 0xCA, 0xEA, 0xB3, 0xC6, 0x8C, 0xA3,
                                  0x9C, 0x8F, 0xAF, 0xF3, 0xD3, 0xF1, 0xD1, 0x9F, 0xBF};

TEST(CodePages, EachPolishLetterMapsBothWays) {
    for (std::size_t i = 0; i < sizeof kMazovia; ++i) {
        const std::string maz(1, static_cast<char>(kMazovia[i]));
        const std::string win(1, static_cast<char>(kWin1250[i]));
        EXPECT_EQ(MazoviaToWin1250(maz), win) << i;
        EXPECT_EQ(Win1250ToMazovia(win), maz) << i;
    }
}

TEST(CodePages, PolishMazoviaTextsSurviveTheRoundTripWithTheirLength) {
    std::string text;
    // All 128 ASCII bytes come first and must pass through unchanged, and each byte converts to
    // exactly one byte, so the length is kept.
    for (int b = 0; b < 128; ++b) text += static_cast<char>(b);
    for (unsigned char letter : kMazovia) text += static_cast<char>(letter);
    const std::string there = MazoviaToWin1250(text);
    EXPECT_EQ(there.size(), text.size());
    EXPECT_EQ(there.substr(0, 128), text.substr(0, 128));
    EXPECT_EQ(Win1250ToMazovia(there), text);
}

TEST(CodePages, OtherHighBytesPassUnchangedOneWay) {
    // Mazovia 0x8C is not a Polish letter; it passes, and coming back it is read as the
    // Windows-1250 "Ś" (0x8C): the conversion does not know which code page it is given.
    EXPECT_EQ(MazoviaToWin1250("\x8C\xFF\x80"), "\x8C\xFF\x80");
    EXPECT_EQ(Win1250ToMazovia("\xFF\x80"), "\xFF\x80");
}

TEST(CodePages, Windows1250SmallSGoesToCapitalLBecauseTheInputIsTakenAsMazovia) {
    EXPECT_EQ(MazoviaToWin1250("\x9C"), "\xA3");
    EXPECT_EQ(Win1250ToMazovia("\xA3"), "\x9C");
    // An embedded NUL does not end the conversion: all 3 bytes come back.
    EXPECT_EQ(MazoviaToWin1250(std::string("a\0b", 3)), std::string("a\0b", 3));
}

struct TypedCase {
    const char* name;
    std::string win1250;
    bool ok;
    std::string result;  // Windows-1250 of the stored text when ok, else the refused character
};

// gtest prints the case name instead of dumping the bytes of the struct.
void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedByTheOperator : public ::testing::TestWithParam<TypedCase> {};

// What is typed is stored as the same letters or refused; never as other letters.
TEST_P(TypedByTheOperator, IsStoredAsTypedOrRefused) {
    const TypedCase& c = GetParam();
    const services::TypedText t = TypedDescriptionText(c.win1250);
    // ASSERT stops a wrong verdict before reading the field that has meaning only for the other
    // verdict.
    ASSERT_EQ(t.Ok, c.ok);
    if (c.ok) {
        // The stored text is in Mazovia, so it is converted back before being compared with the
        // Windows-1250 expectation.
        EXPECT_EQ(MazoviaToWin1250(t.Mazovia), c.result);
    } else {
        EXPECT_EQ(std::string(1, t.Refused), c.result);
    }
}

// Each case is named by its name field; for the line break, the first refused character, '\r', is
// the one reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedByTheOperator,
    ::testing::Values(
        TypedCase{"PolishLettersStay", "Za\xBF\xF3\xB3\xE6 \xA3\xD3\x8C\xAF", true,
                  "Za\xBF\xF3\xB3\xE6 \xA3\xD3\x8C\xAF"},
        TypedCase{"QuotesThatWouldBecomeLettersBecomeAscii", "Don\x92t \x91y\x92", true,
                  "Don't 'y'"},
        TypedCase{"QuotesAndDashesThatSurviveStay", "\x84Nowy\x94 \x93x\x94 \x82z a\x96" "b\x97" "c",
                  true, "\x84Nowy\x94 \x93x\x94 \x82z a\x96" "b\x97" "c"},
        TypedCase{"BulletIsRefused", "a \x95 b", false, "\x95"},
        TypedCase{"DaggerIsRefused", "\x86", false, "\x86"},
        TypedCase{"SmallZCaronIsRefused", "\x9E", false, "\x9E"},
        TypedCase{"LineBreakIsRefused", "ok\r\nWyk=X", false, "\r"},
        TypedCase{"NulIsRefused", std::string("a\0b", 3), false, std::string(1, '\0')}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST(WriteLogLine, StandardOutputGetsTimeArrowAndUtf8Text) {
    // With no log file name set, the line goes only to standard output.
    LogFileName.clear();
    ::testing::internal::CaptureStdout();
    // The input is in Windows-1250 and the regex expects UTF-8 "Łą"; the hour may have one or two
    // digits.
    WriteLogLine("Zbior konfiguracyjny: C:\\\xA3\xB9KA.INI");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex("[0-9]{1,2}:[0-9]{2}:[0-9]{2}->  Zbior "
                                                 "konfiguracyjny: C:\\\\ŁąKA\\.INI\n")))
        << out;
}

class LogFile : public testsupport::TempDriveTest {
protected:
    // Clearing LogFileName keeps later tests from writing into a temporary drive that has already
    // been removed.
    void TearDown() override {
        LogFileName.clear();
        testsupport::TempDriveTest::TearDown();
    }
};

TEST_F(LogFile, LinesAreAppendedToAnExistingFileOrANewOne) {
    LogFileName = drive.winPath("SONVERA.LOG");
    WriteLogLine("pierwsza");
    WriteLogLine("druga");
    const std::string text = drive.readFile("SONVERA.LOG");
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9:]+->  pierwsza\n[0-9:]+->  druga\n")))
        << text;

    LogFileName = drive.winPath("BRAK\\SONVERA.LOG");  // unwritable: ignored
    WriteLogLine("nic");
    // The missing directory is not created, so WriteLogLine never makes directories for the log.
    EXPECT_FALSE(drive.exists("BRAK"));
}

// After changing into the drive root, StartDir is "X:" with no trailing backslash; in a
// subdirectory it is the full path.
TEST_F(LogFile, StartDirOfADriveRootHasNoBackslash) {
    drive.makeDir("NAGR");
    const std::string root(1, drive.letter());
    ASSERT_EQ(platform::changeDirectory(root + ":\\"), 0);
    ASSERT_EQ(platform::changeDirectory(root + ":"), 0);
    InitStartDir();
    EXPECT_EQ(StartDir, root + ":");
    ASSERT_EQ(platform::changeDirectory(root + ":\\NAGR"), 0);
    InitStartDir();
    EXPECT_EQ(StartDir, root + ":\\NAGR");
    // The current drive is set back to C: so that later tests do not resolve drive-less paths on
    // the temporary drive.
    EXPECT_EQ(platform::changeDirectory("C:"), 0);
}

}  // namespace
