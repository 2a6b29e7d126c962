// The old workstation's reader of a cue text, as the old program reads the time fields of a
// sidecar and a description chunk: two digits of minutes (60 and more become 59:59), two of
// seconds, the fraction after them. For the tests that show what the old workstation makes
// of what this program stores. Negative and other shapes are not needed: -2.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline int64_t OldWorkstationReadsCueText(const std::string& t) {
    auto field = [&](std::size_t from, std::size_t n) {
        return from - 1 < t.size() ? t.substr(from - 1, n) : std::string();
    };
    auto number = [](const std::string& f, bool& problem) {
        std::size_t i = 0;
        while (i < f.size() && f[i] == ' ') ++i;
        const std::size_t first = i;
        int64_t v = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') v = v * 10 + (f[i++] - '0');
        problem = i == first || i < f.size();
        return v;
    };
    if (t.empty() || t[0] == '-' || t[0] == ':' || (t.size() >= 2 && t[1] == ':')) return -2;
    std::string fraction = field(7, t.size());
    if (fraction.size() < 3) fraction.append(3 - fraction.size(), '0');
    bool minutesProblem = false, secondsProblem = false, fractionProblem = false;
    int64_t m = number(field(1, 2), minutesProblem);
    int64_t s = number(field(4, 2), secondsProblem);
    const int64_t f = number(fraction, fractionProblem);
    if (m >= 60) {
        m = 59;
        s = 59;
    }
    if (fractionProblem) s = 0;
    if (s > 59 || f > 999) return -1;
    return (m * 60 + s) * 1000 + f;
}

}  // namespace testsupport
