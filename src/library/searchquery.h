// What a librarian asks the library search, parsed from the words of "Szukaj" or of
// `sonvera-tool find`. Every term must hold (they are ANDed):
//   word          any text field holds a word starting with it (folded: "lodz" finds "Łódź")
//   Pole=tekst    that description field contains the text (folded)
//   Pole=A..B     a range of a number field (Bpm, Rok, Obw), a cue time (TotMs, IntMs...: in
//                 seconds or MM:SS[.mmm]) or a loudness figure (Lufs, Lra, TruePeak, Peak);
//                 either end may be empty; a cue time not set is in no range
//   -Pole         that field is empty (a cue time: not set, which loads as 0)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace library {

struct SearchTerm {
    enum class Kind {
        Words,      // bare words: every folded word is a prefix of a word of the texts
        Contains,   // field holds folded text
        Range,      // field's number lies in [low, high]
        Empty,      // field is empty
    };
    enum class Field {
        Description,  // one of the 82 description fields
        Time,         // one of the twelve cue times (ms; TotMs is the duration)
        Loudness,     // a figure of the stored analysis
    };
    Kind kind = Kind::Words;
    Field fieldKind = Field::Description;
    std::string field;                // its name as the tables spell it ("Tyt", "IntMs", "Lufs")
    std::vector<std::string> words;   // Words: folded words; Contains: one folded text
    std::optional<double> low, high;  // Range: ms for times, else the field's own unit
};

// The figures of the analysis a range may name.
extern const char* const kLoudnessFields[4];  // "Lufs", "Lra", "TruePeak", "Peak"
// The description fields that hold numbers and take ranges.
bool IsNumberField(const std::string& name);

struct SearchQuery {
    std::vector<SearchTerm> terms;
    bool HasWords() const;
    bool HasLoudness() const;  // a term on a figure of the stored analysis
};

// The most terms a query takes.
constexpr std::size_t kMaxSearchTerms = 64;

// Parses the terms (UTF-8). Nothing, with why (Polish, UTF-8), for an unknown field, a range
// that is no range, more than kMaxSearchTerms terms, or a query that asks nothing.
std::optional<SearchQuery> ParseSearchTerms(const std::vector<std::string>& terms,
                                            std::string& why);

// Splits a line typed into the search box into terms at blanks; "..." keeps blanks in one
// term (Tyt="Dla Elizy").
std::vector<std::string> SplitSearchLine(const std::string& line);

// A time as a range end, in the one grammar of times (services::ParseTimeArgument): a bare
// number is milliseconds, "15s" seconds, "2:50" or "1:02:50.5" a clock time; in ms.
std::optional<int64_t> ParseRangeTimeMs(const std::string& text);

}  // namespace library
