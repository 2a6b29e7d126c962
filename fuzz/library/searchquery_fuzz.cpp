// Fuzzes the parsing of a search line (the words split, the terms parsed, the range ends) and
// the folding of text in both code pages. Crashes, sanitizer reports and broken promises are
// findings: a folded text is ASCII and folding it again changes nothing; a parsed query asks
// something; a range's ends are in order of what was typed and times are never negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/searchfold.h"
#include "library/searchquery.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkFolded(const std::string& folded) {
    for (const char c : folded) check(static_cast<unsigned char>(c) < 128);
    check(library::FoldUtf8(folded) == folded);
    check(library::FoldWin1250(folded) == folded);
    for (const std::string& w : library::FoldedWords(folded)) check(!w.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkFolded(library::FoldUtf8(bytes));
    checkFolded(library::FoldWin1250(bytes));

    if (const auto ms = library::ParseRangeTimeMs(std::string(bytes))) check(*ms >= 0);

    std::string why;
    const auto query = library::ParseSearchTerms(library::SplitSearchLine(std::string(bytes)), why);
    if (query) {
        check(!query->terms.empty());
        for (const library::SearchTerm& t : query->terms) {
            check(!t.field.empty() || t.kind == library::SearchTerm::Kind::Words);
            if (t.kind == library::SearchTerm::Kind::Range) check(t.low || t.high);
            for (const std::string& w : t.words) checkFolded(w);
        }
    } else {
        check(!why.empty());
    }
    return 0;
}
