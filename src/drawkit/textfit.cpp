// Fitting texts into fields.
#include "drawkit/textfit.h"

namespace drawkit {

// With innerWidth 60, n = 7: the first 6 characters are kept and ">" is appended, giving 7
// characters.
std::string CutWithMarker(const std::string& text, int innerWidth, const TextMeasure& width,
                          bool atLeastOne) {
    if (width(text) <= innerWidth) return text;
    int n = innerWidth / 8;  // C++ division truncates toward zero, as Trunc does
    if (atLeastOne && n < 1) n = 1;
    std::string result = text;
    // When n is 0 or less, the whole text is kept and ">" is appended to it.
    if (n >= 1 && static_cast<std::size_t>(n - 1) < result.size()) result.resize(n - 1);
    result += '>';
    return result;
}

std::string MiddleEllipsis(const std::string& text, int innerWidth, const TextMeasure& width) {
    if (width(text) <= innerWidth) return text;
    int n = innerWidth / 8;
    if (n < 1) n = 1;
    if (static_cast<std::size_t>(n) >= text.size()) return text;
    // With n = 10, h = 3, so "abcdefghijklmnop" becomes "abc...nop".
    const int h = (n - 3) / 2;
    if (h <= 0) return "...";
    return text.substr(0, h) + "..." + text.substr(text.size() - h);
}

}  // namespace drawkit
