// The factor of the self-drawn forms and how the start-up chooses it.
#include "drawkit/formscale.h"

#include <algorithm>
#include <cmath>

namespace drawkit {

namespace {

// Process-wide factor, 1 until SetFormScale is called.
int gScale = 1;

// "1".."4" (spaces around allowed), else 0.
int factorOf(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    // Exactly one non-space character is accepted: "12", an empty string or only spaces give 0.
    if (first == std::string::npos || first != last) return 0;
    const char c = text[first];
    // '0' + kMaxFormScale is '4', so only '1'..'4' pass.
    return c >= '1' && c <= '0' + kMaxFormScale ? c - '0' : 0;
}

}  // namespace

int FormScale() {
    return gScale;
}

void SetFormScale(int factor) {
    // Out-of-range values are clamped, 0 becoming 1 and 7 becoming 4.
    gScale = std::clamp(factor, 1, kMaxFormScale);
}

int RequestedFormScale(const char* environment, const std::string& iniValue) {
    if (environment != nullptr) {
        if (const int f = factorOf(environment)) return f;
    }
    return factorOf(iniValue);
}

int ChooseFormScale(const char* environment, const std::string& iniValue, double screenDpi) {
    if (environment != nullptr) {
        if (const int f = factorOf(environment)) return f;
    }
    if (const int f = factorOf(iniValue)) return f;
    // The negated test also sends NaN to 1.
    if (!(screenDpi > 0)) return 1;
    // 144 dpi gives 1.5 + 0.5 = 2 and 2; 120 dpi gives 1.75, floored to 1.
    return std::clamp(static_cast<int>(std::floor(screenDpi / 96.0 + 0.5)), 1, kMaxFormScale);
}

}  // namespace drawkit
