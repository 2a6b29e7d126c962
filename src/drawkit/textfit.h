// How a text is made to fit a field: cut with ">" or shortened in the middle with "...".
// One character is reckoned at 8 pixels, whatever the font; only the first test measures.
#pragma once

#include <functional>
#include <string>

namespace drawkit {

// Width of a Windows-1250 text in pixels, measured in the font the text will be drawn in.
using TextMeasure = std::function<int(const std::string&)>;

// Unchanged when it is not wider than innerWidth. Otherwise n = Trunc(innerWidth / 8) (raised
// to 1 when atLeastOne); n >= 1 keeps the first n - 1 characters; then ">" is appended. The
// result is not measured again.
std::string CutWithMarker(const std::string& text, int innerWidth, const TextMeasure& width,
                          bool atLeastOne);

// Unchanged when it is not wider than innerWidth. Otherwise n = max(1, Trunc(innerWidth / 8))
// and h = Trunc((n - 3) / 2); when n is less than the length the text becomes its first h
// characters, "..." and its last h characters ("..." alone for h <= 0).
std::string MiddleEllipsis(const std::string& text, int innerWidth, const TextMeasure& width);

}  // namespace drawkit
