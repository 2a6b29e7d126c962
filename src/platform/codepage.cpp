// Windows-1250 <-> UTF-8: the full code page table and the name case folding.
#include "platform/codepage.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

// Marks the table slots that have no character and is also what decodeUtf8 returns on failure;
// byteOf gives it no byte, so both end up as '?'.
constexpr char32_t kUndefined = 0xFFFD;

// Unicode code points of the bytes 0x80..0xFF; bytes below 0x80 are ASCII.
constexpr std::array<char32_t, 128> kHighHalf = {
    // 0x80
    0x20AC, kUndefined, 0x201A, kUndefined, 0x201E, 0x2026, 0x2020, 0x2021,  //
    kUndefined, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,      //
    // 0x90
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    kUndefined, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  //
    // 0xA0
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  //
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  //
    // 0xB0
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  //
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  //
    // 0xC0
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  //
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  //
    // 0xD0
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  //
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  //
    // 0xE0
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  //
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  //
    // 0xF0
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  //
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  //
};

// Writes one code point as one to three UTF-8 bytes from its bit groups; for example 0x20AC
// becomes 0xE2 (0xE0 | 0x2), 0x82 (0x80 | 0x02) and 0xAC (0x80 | 0x2C).
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Every code point of the table lies in the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Byte of a code point, or -1 when Windows-1250 has none.
int byteOf(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    // The table holds kUndefined at every undefined slot, so without this check the search below
    // would return the byte of the first such slot instead of -1.
    if (c == kUndefined) return -1;
    // Linear search over the 128 high entries for each non-ASCII character; the first match wins.
    for (int i = 0; i < 128; ++i) {
        if (kHighHalf[i] == c) return 0x80 + i;
    }
    return -1;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns kUndefined with ok=false for a
// malformed sequence (which then consumes one byte).
char32_t decodeUtf8(std::string_view text, std::size_t& i, bool& ok) {
    // Precondition: i < text.size(); the caller's loop keeps it.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    // min is the smallest code point that needs this length, so an overlong form (one that a
    // shorter sequence could spell) is rejected below.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        ok = false;
        return kUndefined;
    }
    // A sequence cut short by the end of the text.
    if (i + len > text.size()) {
        ++i;
        ok = false;
        return kUndefined;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Every following byte must have the form 10xxxxxx.
        if ((b & 0xC0) != 0x80) {
            ++i;
            ok = false;
            return kUndefined;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, below min 0x80, so it is overlong; ED A0 80 gives the surrogate 0xD800;
    // F4 90 80 80 gives 0x110000. Each failure consumes only the lead byte, so the bytes after it
    // are decoded afresh and each may yield its own '?'. ok is only ever cleared here, never set.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        ok = false;
        return kUndefined;
    }
    i += len;
    return c;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    // Narrowing this range for some lead bytes rejects overlong forms and surrogates without
    // decoding the value.
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After 0xE0 a second byte below 0xA0 would give a value below 0x800; after 0xED one above
        // 0x9F would give a surrogate.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // After 0xF0 a second byte below 0x90 is overlong; after 0xF4 one above 0x8F goes past
        // U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, 0xC0, 0xC1 and 0xF5..0xFF.
        return 0;
    }
    // Example: E2 82 AC with two bytes available after i gives n = 3, 0x82 is within 0x80..0xBF,
    // 0xAC passes the loop, so 3.
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

std::string win1250ToUtf8(std::string_view text) {
    // Names are mostly ASCII, which stays as it is.
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    // Text that is all ASCII is returned as it is, with no decoding.
    if (ascii == text.size()) return std::string(text);
    std::string out;
    // A guess: each high byte becomes two or three bytes, so the string may still grow.
    out.reserve(text.size() + text.size() / 4);
    out.append(text.data(), ascii);
    for (char ch : text.substr(ascii)) {
        const auto b = static_cast<unsigned char>(ch);
        // An undefined byte becomes U+FFFD, written as EF BF BD.
        appendUtf8(out, b < 0x80 ? char32_t{b} : kHighHalf[b - 0x80]);
    }
    return out;
}

std::string utf8ToWin1250(std::string_view text, bool* ok) {
    std::string out;
    out.reserve(text.size());
    bool allOk = true;
    std::size_t i = 0;
    while (i < text.size()) {
        // A malformed byte returns kUndefined, which byteOf maps to -1 and the branch below writes
        // as one '?'.
        const char32_t c = decodeUtf8(text, i, allOk);
        const int b = byteOf(c);
        // A valid character outside the code page, such as a four-byte sequence, gives a single
        // '?' for the whole sequence.
        if (b < 0) {
            allOk = false;
            out += '?';
        } else {
            out += static_cast<char>(b);
        }
    }
    if (ok) *ok = allOk;
    return out;
}

// Works byte by byte, so the result has the same length as the name; any byte that is neither an
// ASCII small letter nor one of the nine listed is kept as it is.
std::string foldNameCase(std::string_view win1250Name) {
    std::string out(win1250Name);
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        unsigned char u = b;
        if (b >= 'a' && b <= 'z') {
            u = b - 'a' + 'A';
        } else {
            switch (b) {
                case 0xB9:
                    u = 0xA5;
                    break;  // ą Ą
                case 0xE6:
                    u = 0xC6;
                    break;  // ć Ć
                case 0xEA:
                    u = 0xCA;
                    break;  // ę Ę
                case 0xB3:
                    u = 0xA3;
                    break;  // ł Ł
                case 0xF1:
                    u = 0xD1;
                    break;  // ń Ń
                case 0xF3:
                    u = 0xD3;
                    break;  // ó Ó
                case 0x9C:
                    u = 0x8C;
                    break;  // ś Ś
                case 0x9F:
                    u = 0x8F;
                    break;  // ź Ź
                case 0xBF:
                    u = 0xAF;
                    break;  // ż Ż
                default:
                    break;
            }
        }
        ch = static_cast<char>(u);
    }
    return out;
}

}  // namespace platform
