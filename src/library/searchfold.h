// Text as the library search compares it: lower case, the Polish letters (and the other
// accented letters of Windows-1250) without their marks, so that "zazolc" finds "Zażółć" and
// "LODZ" finds "Łódź". SQLite's own diacritics folding leaves "ł" alone, so the index stores
// this folded copy instead of relying on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace library {

// Windows-1250 text folded: ASCII letters lowered, accented letters to their plain lower
// letter ("ß" to "ss"); other bytes above 127 (signs, quotes) become spaces. The result is
// ASCII.
std::string FoldWin1250(std::string_view win1250);

// UTF-8 text folded the same way (a character outside Windows-1250 becomes '?', which
// separates words like any other sign).
std::string FoldUtf8(std::string_view utf8);

// The words of folded text: runs of letters and digits.
std::vector<std::string> FoldedWords(std::string_view folded);

}  // namespace library
