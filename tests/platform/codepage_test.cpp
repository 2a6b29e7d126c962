// Windows-1250 table, conversions both ways and name case folding.
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// Bytes the code page gives no character: one of them converts to the replacement character,
// U+FFFD, and comes back from UTF-8 as '?'. The later tests list the same five bytes again on
// their own.
bool isUndefined(int b) {
    return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

// glibc's own CP1250 converter serves as the reference table.
std::string iconvToUtf8(unsigned char byte, bool& ok) {
    // A fresh converter is opened for each byte and closed before returning. If glibc has no
    // CP1250 converter, ok is false and the result is empty.
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ok = false;
        return {};
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    // Eight bytes of output leave room for the longest UTF-8 sequence a single byte can become.
    size_t inLeft = 1, outLeft = sizeof out;
    // On failure iconv returns (size_t)-1. ok then turns false, and whatever was written so far is
    // still returned.
    ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // The length actually written is the buffer size minus what iconv left unused.
    return std::string(out, sizeof out - outLeft);
}

TEST(Codepage, EveryByteAgreesWithTheSystemCp1250Table) {
    for (int b = 0; b < 256; ++b) {
        bool ok = false;
        const std::string expected = iconvToUtf8(static_cast<unsigned char>(b), ok);
        const std::string got = platform::win1250ToUtf8(std::string(1, static_cast<char>(b)));
        if (isUndefined(b)) {
            EXPECT_EQ(got, "\xEF\xBF\xBD") << "byte " << b;
        } else {
            // Stops here rather than comparing against an empty reference when glibc lacks a
            // mapping that the program has.
            ASSERT_TRUE(ok) << "iconv has no CP1250 mapping for byte " << b;
            EXPECT_EQ(got, expected) << "byte " << b;
        }
    }
}

TEST(Codepage, EveryDefinedByteSurvivesTheRoundTrip) {
    // All 251 defined bytes in ascending order, so one call checks the whole table both ways.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        if (!isUndefined(b)) all += static_cast<char>(b);
    }
    bool ok = false;
    EXPECT_EQ(platform::utf8ToWin1250(platform::win1250ToUtf8(all), &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Codepage, UndefinedBytesComeBackAsQuestionMarks) {
    for (int b : {0x81, 0x83, 0x88, 0x90, 0x98}) {
        // ok starts true, so the expectation below proves that the conversion itself set it to
        // false.
        bool ok = true;
        const std::string back = platform::utf8ToWin1250(
            platform::win1250ToUtf8(std::string(1, static_cast<char>(b))), &ok);
        EXPECT_EQ(back, "?") << "byte " << b;
        EXPECT_FALSE(ok);
    }
}

struct PolishLetter {
    const char* utf8;
    unsigned char byte;
};

TEST(Codepage, PolishLettersHaveTheirWindows1250Codes) {
    const PolishLetter letters[] = {
        {"ą", 0xB9}, {"ć", 0xE6}, {"ę", 0xEA}, {"ł", 0xB3}, {"ń", 0xF1}, {"ó", 0xF3},
        {"ś", 0x9C}, {"ź", 0x9F}, {"ż", 0xBF}, {"Ą", 0xA5}, {"Ć", 0xC6}, {"Ę", 0xCA},
        {"Ł", 0xA3}, {"Ń", 0xD1}, {"Ó", 0xD3}, {"Ś", 0x8C}, {"Ź", 0x8F}, {"Ż", 0xAF},
    };
    for (const auto& l : letters) {
        const std::string win(1, static_cast<char>(l.byte));
        EXPECT_EQ(platform::utf8ToWin1250(l.utf8), win) << l.utf8;
        EXPECT_EQ(platform::win1250ToUtf8(win), l.utf8) << l.utf8;
    }
    // A whole phrase, spaces and ASCII letters included, converts byte for byte with the same
    // codes as the table above.
    EXPECT_EQ(platform::utf8ToWin1250("Zażółć gęślą jaźń"),
              "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1");
}

struct BadInput {
    const char* name;
    std::string utf8;
    std::string expected;
};

TEST(Codepage, WhatHasNoCodeBecomesQuestionMarkAndIsReported) {
    const BadInput cases[] = {
        {"cyrillic", "\xD0\x96x", "?x"},  // Ж
        {"emoji",
         "a\xF0\x9F\x8E\xB5"
         "b",
         "a?b"},                          // 4-byte sequence
        {"C1 control", "\xC2\x85", "?"},  // U+0085 has no byte in CP1250
        {"truncated", "ab\xC5", "ab?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"stray continuation", "\x80z", "?z"},
        {"replacement char", "\xEF\xBF\xBD", "?"},
    };
    for (const auto& c : cases) {
        bool ok = true;
        EXPECT_EQ(platform::utf8ToWin1250(c.utf8, &ok), c.expected) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
    bool ok = false;
    EXPECT_EQ(platform::utf8ToWin1250("plain ASCII", &ok), "plain ASCII");
    EXPECT_TRUE(ok);
}

// foldNameCase works on CP1250 bytes, so the Polish cases are converted before the call.
// Lower-case Polish letters become their capitals, and capitals stay as they are.
TEST(Codepage, FoldNameCaseUpperCasesAsciiAndPolishLettersOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"take1.wav", "TAKE1.WAV"},
        {"Mixed_Case-09.Mp3", "MIXED_CASE-09.MP3"},
        {platform::utf8ToWin1250("ąćęłńóśźż"), platform::utf8ToWin1250("ĄĆĘŁŃÓŚŹŻ")},
        {platform::utf8ToWin1250("ĄĆĘŁŃÓŚŹŻ"), platform::utf8ToWin1250("ĄĆĘŁŃÓŚŹŻ")},
        {platform::utf8ToWin1250("éšž"), platform::utf8ToWin1250("éšž")},  // not Polish
        {"{}[]@`~", "{}[]@`~"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::foldNameCase(c.in), c.out) << c.in;
}

}  // namespace
