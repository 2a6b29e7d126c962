// Parsing the search terms.
#include "library/searchquery.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "descriptions/opis.h"
#include "library/searchfold.h"
#include "services/texthelpers.h"

namespace library {

// The names a range may give for a loudness figure. identify matches a user's name against them in
// any case, and ParseSearchTerms refuses "-Lufs" and the others, so a loudness term is only ever a
// range.
const char* const kLoudnessFields[4] = {"Lufs", "Lra", "TruePeak", "Peak"};

namespace {

// Both sides are upper-cased as ASCII before the compare, so "bpm", "BPM" and "Bpm" all name
// "Bpm"; bytes outside ASCII must match exactly as given.
bool sameIgnoringCase(const std::string& a, const char* b) {
    return services::UpperCasedAscii(a) == services::UpperCasedAscii(b);
}

// A plain decimal number ("-23", "120", "-1.5"); nothing for anything else.
std::optional<double> parseNumber(const std::string& text) {
    // Text over 32 characters is refused before strtod, and so is any character other than digits,
    // signs, dot and comma, so "12e3", "inf" and "nan" never reach strtod.
    if (text.empty() || text.size() > 32) return std::nullopt;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ',')) return {};
    }
    std::string t = text;
    for (char& c : t) {
        if (c == ',') c = '.';  // "-1,5" as a Polish user writes it
    }
    // errno is cleared so that only this call's ERANGE refuses the text. end must reach the
    // string's end, so "1.2.3" (strtod stops at the second dot) and "-" (no digits, end stays at
    // the start) give nothing.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (errno != 0 || end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The field a name gives, by the names `set` uses (any case).
bool identify(const std::string& name, SearchTerm& term) {
    // Description fields are tried first, then cue times, then loudness figures, so a name found
    // in more than one table takes the first. term.field is copied from the table's spelling, not
    // the user's, so the SQL column names come only from the program's tables.
    for (const descriptions::OpisFieldInfo& f : descriptions::kOpisFields) {
        if (sameIgnoringCase(name, f.Name)) {
            term.fieldKind = SearchTerm::Field::Description;
            term.field = f.Name;
            return true;
        }
    }
    for (const char* t : descriptions::kCueTimeNames) {
        if (sameIgnoringCase(name, t)) {
            term.fieldKind = SearchTerm::Field::Time;
            term.field = t;
            return true;
        }
    }
    for (const char* l : kLoudnessFields) {
        if (sameIgnoringCase(name, l)) {
            term.fieldKind = SearchTerm::Field::Loudness;
            term.field = l;
            return true;
        }
    }
    return false;
}

// One end of a range in the field's unit; nothing when it is not one.
std::optional<double> rangeEnd(const SearchTerm& term, const std::string& text) {
    // A time goes through ParseRangeTimeMs, so "15s" gives 15000. A description's number field or
    // a loudness figure takes a plain decimal.
    if (term.fieldKind == SearchTerm::Field::Time) {
        const std::optional<int64_t> ms = ParseRangeTimeMs(text);
        if (!ms) return std::nullopt;
        return static_cast<double>(*ms);
    }
    return parseNumber(text);
}

bool parseValue(const std::string& name, const std::string& value, SearchTerm& term,
                std::string& why) {
    const std::size_t dots = value.find("..");
    // A description field takes a range only when IsNumberField names it, so for "Tyt=a..b" the
    // dots stay part of the text searched. "Bpm=120.." sets only low = 120, "Bpm=..130" sets only
    // high, and "Bpm=.." is refused.
    const bool ranged = term.fieldKind != SearchTerm::Field::Description || IsNumberField(term.field);
    if (ranged && dots != std::string::npos) {
        term.kind = SearchTerm::Kind::Range;
        const std::string low = value.substr(0, dots);
        const std::string high = value.substr(dots + 2);
        if (!low.empty()) term.low = rangeEnd(term, low);
        if (!high.empty()) term.high = rangeEnd(term, high);
        // Each end that was written must parse. An end left out stays unset, and the SQL then
        // drops that bound.
        if ((!low.empty() && !term.low) || (!high.empty() && !term.high) ||
            (low.empty() && high.empty())) {
            why = name + "=" + value + ": to nie jest zakres (np. " +
                  (term.fieldKind == SearchTerm::Field::Time ? "IntMs=15s..25s albo TotMs=2:50..3:20"
                                                              : "Bpm=120..130") +
                  ")";
            return false;
        }
        return true;
    }
    if (term.fieldKind != SearchTerm::Field::Description) {
        // One value of a time or a figure: the range of that value alone.
        term.kind = SearchTerm::Kind::Range;
        // A single value, "Bpm=120", becomes the range [120, 120]; "IntMs=15s" becomes [15000,
        // 15000].
        term.low = term.high = rangeEnd(term, value);
        if (!term.low) {
            why = name + "=" + value + ": oczekiwano " +
                  (term.fieldKind == SearchTerm::Field::Time ? "czasu albo zakresu czasów"
                                                              : "liczby albo zakresu");
            return false;
        }
        return true;
    }
    // Contains keeps the whole folded value, blanks included, as one text, which the SQL finds
    // with instr in the field's folded column. An empty value is refused, and why points to the
    // -Field form.
    term.kind = SearchTerm::Kind::Contains;
    const std::string folded = FoldUtf8(value);
    if (value.empty()) {
        why = name + "=: pusta wartość (pole puste to -" + name + ")";
        return false;
    }
    term.words = {folded};
    return true;
}

}  // namespace

// True when any term names an analysis figure; querySql joins the analysis table only then.
bool SearchQuery::HasLoudness() const {
    return std::any_of(terms.begin(), terms.end(), [](const SearchTerm& t) {
        return t.fieldKind == SearchTerm::Field::Loudness;
    });
}

// Only the single combined Words term built by ParseSearchTerms has this kind, so this tells
// querySql whether to join the full-text table and rank by it.
bool SearchQuery::HasWords() const {
    for (const SearchTerm& t : terms) {
        if (t.kind == SearchTerm::Kind::Words) return true;
    }
    return false;
}

bool IsNumberField(const std::string& name) {
    // Names are compared exactly as the tables spell them, which holds because identify copies the
    // table's spelling into term.field.
    return name == "Bpm" || name == "Rok" || name == "Obw";
}

std::optional<int64_t> ParseRangeTimeMs(const std::string& text) {
    // Negative times are refused, so a range end for a time is never below 0. ParseTimeArgument's
    // grammar decides everything else.
    const std::optional<int32_t> ms = services::ParseTimeArgument(text);
    if (!ms || *ms < 0) return std::nullopt;
    return *ms;
}

std::optional<SearchQuery> ParseSearchTerms(const std::vector<std::string>& terms,
                                            std::string& why) {
    // The bare words of all terms gather into this one Words term, appended after every field
    // term, so "lodz Bpm=120 chopin" gives a Bpm range, then one Words term holding "lodz" and
    // "chopin".
    SearchQuery q;
    SearchTerm words;
    words.kind = SearchTerm::Kind::Words;
    std::size_t given = 0;
    for (const std::string& raw : terms) {
        // Empty terms are skipped and not counted against kMaxSearchTerms.
        if (raw.empty()) continue;
        // Each term is a few conditions of one statement; SQLite takes some hundreds of them
        // at most, and no librarian asks for more than a few.
        if (++given > kMaxSearchTerms) {
            why = "za dużo warunków: " + std::to_string(terms.size()) + ", najwyżej " +
                  std::to_string(kMaxSearchTerms);
            return std::nullopt;
        }
        const std::size_t eq = raw.find('=');
        // An '=' at position 0 makes no field term. "=x" falls through to the bare-word path,
        // where folding and splitting leave only "x".
        if (eq != std::string::npos && eq > 0) {
            SearchTerm term;
            const std::string name = raw.substr(0, eq);
            if (!identify(name, term)) {
                why = "nieznane pole: " + name;
                return std::nullopt;
            }
            if (!parseValue(name, raw.substr(eq + 1), term, why)) return std::nullopt;
            q.terms.push_back(std::move(term));
            continue;
        }
        // A lone "-" is too short for the empty form and becomes bare words, of which it has none.
        if (raw.size() > 1 && raw[0] == '-') {
            SearchTerm term;
            if (!identify(raw.substr(1), term) || term.fieldKind == SearchTerm::Field::Loudness) {
                why = "nieznane pole: " + raw.substr(1);
                return std::nullopt;
            }
            term.kind = SearchTerm::Kind::Empty;
            q.terms.push_back(std::move(term));
            continue;
        }
        // Each bare term is folded, then split, so "Łódź-Kaliska" adds "lodz" and "kaliska" as two
        // words.
        for (std::string& w : FoldedWords(FoldUtf8(raw))) words.words.push_back(std::move(w));
    }
    if (!words.words.empty()) q.terms.push_back(std::move(words));
    // A query made only of empty strings, or of bare words with no letters or digits, asks nothing
    // and is refused.
    if (q.terms.empty()) {
        why = "nie podano, czego szukać";
        return std::nullopt;
    }
    return q;
}

std::vector<std::string> SplitSearchLine(const std::string& line) {
    std::vector<std::string> terms;
    std::string term;
    // `any` marks that a term has begun. A quoted empty pair "" therefore still gives an empty
    // term, which ParseSearchTerms skips, while a run of blanks gives none. Quotes are dropped
    // wherever they stand: Tyt="Dla Elizy" becomes the one term Tyt=Dla Elizy. An unclosed quote
    // keeps the rest of the line in one term.
    bool quoted = false, any = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) terms.push_back(std::move(term));
            term.clear();
            any = false;
        } else {
            term += c;
            any = true;
        }
    }
    if (any) terms.push_back(std::move(term));
    return terms;
}

}  // namespace library
