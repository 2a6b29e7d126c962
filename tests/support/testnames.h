// Readable names for the cases of a value-parameterised test, so that ctest lists
// "Keys/KeyMapTest.Translates.../CtrlPlusA" instead of ".../3", the same on every build.
//
//   INSTANTIATE_TEST_SUITE_P(Keys, KeyMapTest, ::testing::Values(KeyCase{"Ctrl+A", ...}, ...),
//                            testsupport::NameBy<&KeyCase::what>{});
//   ... or any lambda returning testsupport::caseName(<text that tells the case>).
//
// GoogleTest refuses two cases of one suite with the same name, so a clash shows at once.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// A GoogleTest name (letters, digits, '_') spelling out any text: words are joined with
// capitals ("key left of 1" -> "KeyLeftOf1"), signs are named ("Ctrl+A" -> "CtrlPlusA",
// "-7" -> "Minus7", "pad *" -> "PadStar"), Polish letters lose their marks ("Zmień" -> "Zmien"),
// and the empty text is "Empty".
inline std::string caseName(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> kSpelled[] = {
        {"+", "Plus"},  {"-", "Minus"},   {"*", "Star"},   {"/", "Slash"},     {"\\", "Backslash"},
        {".", "Dot"},   {",", "Comma"},   {":", "Colon"},  {";", "Semicolon"}, {"=", "Eq"},
        {"~", "Tilde"}, {"<", "Lt"},      {">", "Gt"},     {"?", "Query"},     {"!", "Bang"},
        {"#", "Hash"},  {"%", "Percent"}, {"&", "And"},    {"'", "Quote"},     {"\"", "Dquote"},
        {"(", "Lp"},    {")", "Rp"},      {"[", "Lb"},     {"]", "Rb"},        {"@", "At"},
        {"|", "Bar"},   {"^", "Caret"},   {"$", "Dollar"}, {"{", "Lc"},        {"}", "Rc"},
        {"ą", "a"},     {"ć", "c"},       {"ę", "e"},      {"ł", "l"},         {"ń", "n"},
        {"ó", "o"},     {"ś", "s"},       {"ź", "z"},      {"ż", "z"},         {"Ą", "A"},
        {"Ć", "C"},     {"Ę", "E"},       {"Ł", "L"},      {"Ń", "N"},         {"Ó", "O"},
        {"Ś", "S"},     {"Ź", "Z"},       {"Ż", "Z"}};
    std::string out;
    bool capital = true;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || c == '_') {
            out += capital ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
            capital = false;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t') {
            capital = true;
            ++i;
            continue;
        }
        bool named = false;
        for (const auto& [sign, word] : kSpelled) {
            if (text.substr(i, sign.size()) == sign) {
                std::string w(word);
                if (capital && !w.empty()) w[0] = static_cast<char>(std::toupper(w[0]));
                out += w;
                // A sign's word stands alone: the next letter starts a word of its own.
                capital = sign.size() == 1;
                i += sign.size();
                named = true;
                break;
            }
        }
        if (!named) {  // anything else: its byte in hex, still unique
            static const char kHex[] = "0123456789ABCDEF";
            out += 'x';
            out += kHex[c >> 4];
            out += kHex[c & 15];
            capital = true;
            ++i;
        }
    }
    return out.empty() ? "Empty" : out;
}

// A name generator taking the case's name from one of its fields (a text).
template <auto Field>
struct NameBy {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.*Field);
    }
};

}  // namespace testsupport
