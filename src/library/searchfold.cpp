// The folding table of Windows-1250.
#include "library/searchfold.h"

#include <array>

#include "platform/codepage.h"

namespace library {

namespace {

// What each byte from 0x80 on folds to: a plain lower letter, or 0 for a space. 0xDF is
// "ß", handled on its own.
constexpr std::array<char, 128> kHigh = [] {
    std::array<char, 128> t{};
    auto set = [&t](unsigned char code, char to) { t[code - 0x80] = to; };
    // Š Ś Ť Ž Ź and š ś ť ž ź
    set(0x8A, 's'), set(0x8C, 's'), set(0x8D, 't'), set(0x8E, 'z'), set(0x8F, 'z');
    set(0x9A, 's'), set(0x9C, 's'), set(0x9D, 't'), set(0x9E, 'z'), set(0x9F, 'z');
    // Ł Ą Ş Ż ł ą ş Ľ ľ ż
    set(0xA3, 'l'), set(0xA5, 'a'), set(0xAA, 's'), set(0xAF, 'z');
    set(0xB3, 'l'), set(0xB9, 'a'), set(0xBA, 's'), set(0xBC, 'l'), set(0xBE, 'l'), set(0xBF, 'z');
    // 0xC0..0xDE are the capitals of 0xE0..0xFE (0xD7 "×" and 0xF7 "÷" are signs).
    constexpr char kRow[32] = {'r', 'a', 'a', 'a', 'a', 'l', 'c', 'c', 'c', 'e', 'e',
                               'e', 'e', 'i', 'i', 'd', 'd', 'n', 'n', 'o', 'o', 'o',
                               'o', 0,   'r', 'u', 'u', 'u', 'u', 'y', 't', 0};
    for (int i = 0; i < 32; ++i) {
        set(static_cast<unsigned char>(0xC0 + i), kRow[i]);
        set(static_cast<unsigned char>(0xE0 + i), kRow[i]);
    }
    return t;
}();

}  // namespace

std::string FoldWin1250(std::string_view win1250) {
    std::string out;
    out.reserve(win1250.size());
    for (const char ch : win1250) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : ch;
        } else if (c == 0xDF) {
            out += "ss";
        } else {
            const char to = kHigh[c - 0x80];
            out += to != 0 ? to : ' ';
        }
    }
    return out;
}

std::string FoldUtf8(std::string_view utf8) {
    // Characters outside Windows-1250 come back as '?', which folds to itself and then
    // separates words like any other sign.
    return FoldWin1250(platform::utf8ToWin1250(utf8));
}

std::vector<std::string> FoldedWords(std::string_view folded) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : folded) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace library
