// The search's folding of Polish text and its reading of terms, ranges and times.
#include "library/searchquery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/searchfold.h"

namespace {

using library::SearchTerm;

// FoldUtf8 lowercases and drops the marks of Polish and other Latin letters, turns the sharp s
// into ss, turns the curly apostrophe and the dash into spaces, and gives one ? for each character
// it cannot map.
TEST(SearchFolding, PolishAndOtherLettersLoseTheirMarks) {
    const struct {
        const char* name;
        const char* utf8;
        const char* folded;
    } cases[] = {
        {"AllPolishSmall", "ąćęłńóśźż", "acelnoszz"},
        {"AllPolishCapitals", "ĄĆĘŁŃÓŚŹŻ", "acelnoszz"},
        {"Sentence", "Zażółć gęślą jaźń", "zazolc gesla jazn"},
        {"CityWithLStroke", "Łódź", "lodz"},
        {"CzechAndGerman", "Dvořák Müller Straße", "dvorak muller strasse"},
        {"SignsSeparate", "Rock’n’roll – 1999", "rock n roll   1999"},
        {"OutsideTheCodePage", "日本", "??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library::FoldUtf8(c.utf8), c.folded) << c.name;
    }
    // FoldedWords splits on runs of spaces, so the three spaces of the dash case yield no empty
    // words.
    EXPECT_EQ(library::FoldedWords("rock n roll   1999"),
              (std::vector<std::string>{"rock", "n", "roll", "1999"}));
}

TEST(SearchTerms, RangeTimesInTheOneGrammarOfTimes) {
    // A bare number is milliseconds, as in set; seconds carry an "s".
    const struct {
        const char* text;
        long long ms;  // -1: refused
    } cases[] = {
        {"15", 15},           {"15s", 15000},      {"15.5s", 15500},    {"15,25s", 15250},
        {"2:50", 170000},     {"02:50.5", 170500}, {"3:20.125", 200125}, {"0:06.05", 6050},
        {"61:00", 3660000},   {"125:00.000", 7500000}, {"1:01:00", 3660000},
        {"2:05:00.5", 7500500}, {"2:60", -1},      {"2:5x", -1},        {"-3", -1},
        {"1:60:00", -1},      {"", -1},            {"0:00.1234", -1},   {"15.5", -1},
        {"1:2:3", -1},        {"s", -1},           {"9999999:00", -1},
    };
    // Traced: 2:50 is 2×60000+50000=170000; 1:01:00 equals 61:00, 3660000; 0:06.05 is 6050, so the
    // fraction is decimal seconds; 15.5 without the s is refused.
    for (const auto& c : cases) {
        const auto ms = library::ParseRangeTimeMs(c.text);
        EXPECT_EQ(ms ? *ms : -1, c.ms) << "\"" << c.text << "\"";
    }
}

TEST(SearchTerms, TermsBecomeWhatTheyAsk) {
    std::string why;
    const auto q = library::ParseSearchTerms(
        {"Zażółć", "wyk=Kowal", "Bpm=120..", "intms=0:15..25s", "-Wyk", "Lufs=-25..-21"}, why);
    ASSERT_TRUE(q) << why;
    ASSERT_EQ(q->terms.size(), 6u);  // the bare words are one term, last
    EXPECT_EQ(q->terms[0].kind, SearchTerm::Kind::Contains);
    // Field names match without regard to case and come back in one spelling, as wyk becomes Wyk
    // and intms becomes IntMs; the value is folded like other text.
    EXPECT_EQ(q->terms[0].field, "Wyk");
    EXPECT_EQ(q->terms[0].words, std::vector<std::string>{"kowal"});
    EXPECT_EQ(q->terms[1].kind, SearchTerm::Kind::Range);
    EXPECT_EQ(*q->terms[1].low, 120.0);
    // An open upper end, as in 120.., leaves high unset.
    EXPECT_FALSE(q->terms[1].high);
    EXPECT_EQ(q->terms[2].field, "IntMs");
    EXPECT_EQ(*q->terms[2].low, 15000.0);
    EXPECT_EQ(*q->terms[2].high, 25000.0);
    // A field name behind a minus asks for that field to be empty.
    EXPECT_EQ(q->terms[3].kind, SearchTerm::Kind::Empty);
    EXPECT_EQ(q->terms[4].fieldKind, SearchTerm::Field::Loudness);
    EXPECT_EQ(*q->terms[4].low, -25.0);
    EXPECT_EQ(*q->terms[4].high, -21.0);
    EXPECT_EQ(q->terms[5].kind, SearchTerm::Kind::Words);
    EXPECT_EQ(q->terms[5].words, std::vector<std::string>{"zazolc"});
    const auto words = library::ParseSearchTerms({"Zażółć", "gęślą"}, why);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->terms.back().words, (std::vector<std::string>{"zazolc", "gesla"}));
    // A text field takes ".." as text.
    const auto text = library::ParseSearchTerms({"Tyt=a..b"}, why);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->terms[0].kind, SearchTerm::Kind::Contains);
}

// Blanks outside quotes separate arguments and runs of them count as one; the quotes are dropped
// from the argument; an empty line gives no arguments.
TEST(SearchTerms, TheSearchBoxSplitsAtBlanksOutsideQuotes) {
    EXPECT_EQ(library::SplitSearchLine("  zazolc  Tyt=\"Dla Elizy\" -Wyk "),
              (std::vector<std::string>{"zazolc", "Tyt=Dla Elizy", "-Wyk"}));
    EXPECT_EQ(library::SplitSearchLine(""), std::vector<std::string>{});
}

}  // namespace
