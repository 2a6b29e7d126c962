// Log line, ASCII case, digit grouping, Mazovia letters, durations and cue times.
#include "services/texthelpers.h"

#include <charconv>
#include <climits>
#include <optional>
#include <vector>
#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/system.h"

namespace services {

std::string StartDir;
std::string LogFileName;

void InitStartDir() {
    StartDir = platform::currentDirectory();
    // "C:\" is kept as "C:" so that appending "\NAME" gives a proper path.
    if (StartDir.size() == 3) StartDir.pop_back();
}

void WriteLogLine(const std::string& text) {
    const std::string line = platform::formatNow(platform::longTimeFormat()) + "->  " +
                             platform::win1250ToUtf8(text) + "\n";
    if (LogFileName.empty()) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return;
    }
    platform::File log;
    if (platform::fileExists(LogFileName)) {
        if (log.open(LogFileName, platform::FileAccess::ReadWrite) != 0) return;
        int64_t size = 0;
        if (log.size(size) != 0 || log.seek(size) != 0) return;
    } else if (log.create(LogFileName) != 0) {
        return;
    }
    // A log line that cannot be written is lost: the log never stops the program.
    (void)log.write(line.data(), line.size());
    (void)log.close();
}

void UpperCaseAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

std::string UpperCasedAscii(std::string text) {
    UpperCaseAscii(text);
    return text;
}

void GroupThousands(std::string& text) {
    const std::size_t length = text.size();
    if (length <= 3) return;
    const std::size_t first = length % 3 == 0 ? 3 : length % 3;
    std::string out = text.substr(0, first);
    for (std::size_t pos = first; pos < length; pos += 3) {
        out += '.';
        out += text.substr(pos, 3);
    }
    text = out;
}

namespace {

struct LetterPair {
    unsigned char mazovia;
    unsigned char win1250;
};

constexpr LetterPair kPolishLetters[] = {
    {0x86, 0xB9},  // ą
    {0x8D, 0xE6},  // ć
    {0x8F, 0xA5},  // Ą
    {0x90, 0xCA},  // Ę
    {0x91, 0xEA},  // ę
    {0x92, 0xB3},  // ł
    {0x95, 0xC6},  // Ć
    {0x98, 0x8C},  // Ś
    {0x9C, 0xA3},  // Ł
    {0x9E, 0x9C},  // ś
    {0xA0, 0x8F},  // Ź
    {0xA1, 0xAF},  // Ż
    {0xA2, 0xF3},  // ó
    {0xA3, 0xD3},  // Ó
    {0xA4, 0xF1},  // ń
    {0xA5, 0xD1},  // Ń
    {0xA6, 0x9F},  // ź
    {0xA7, 0xBF},  // ż
};

struct ByteTable {
    unsigned char map[256];
};

constexpr ByteTable makeTable(bool toWin1250) {
    ByteTable table{};
    for (int i = 0; i < 256; ++i) table.map[i] = static_cast<unsigned char>(i);
    for (const LetterPair& pair : kPolishLetters) {
        if (toWin1250) {
            table.map[pair.mazovia] = pair.win1250;
        } else {
            table.map[pair.win1250] = pair.mazovia;
        }
    }
    return table;
}

constexpr ByteTable kToWin1250 = makeTable(true);
constexpr ByteTable kToMazovia = makeTable(false);

std::string translate(std::string_view text, const ByteTable& table) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(table.map[static_cast<unsigned char>(c)]);
    return out;
}

// Decimal digits of |value|, at least minDigits of them, after a "-" for negative values.
// (Built in place: the catalog asks for a duration on every row it draws.)
std::string zeroPadded(int64_t value, int minDigits) {
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[24];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr -
                                   digits);
    std::string out;
    if (value < 0) out += '-';
    if (n < minDigits) out.append(static_cast<std::size_t>(minDigits - n), '0');
    out.append(digits, static_cast<std::size_t>(n));
    return out;
}

// value right-aligned in width characters (spaces on the left), never cut.
std::string rightAligned(int64_t value, int width) {
    char digits[24];
    const int n =
        static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    std::string out;
    if (n < width) out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(digits, static_cast<std::size_t>(n));
    return out;
}

// The 1-based substring of Pascal's Copy: whatever of [index, index+count) exists.
std::string_view copy(std::string_view text, std::size_t index, std::size_t count) {
    if (index < 1 || index > text.size()) return {};
    return text.substr(index - 1, count);
}

struct Converted {
    int64_t value = 0;
    bool problem = false;
};

// Leading spaces, an optional sign, digits. Stops at the first other character and keeps
// what was read; that, a field without digits and a value beyond 32 bits are problems.
Converted toInteger(std::string_view field) {
    Converted result;
    std::size_t pos = 0;
    while (pos < field.size() && field[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
        negative = field[pos] == '-';
        ++pos;
    }
    const std::size_t firstDigit = pos;
    while (pos < field.size() && field[pos] >= '0' && field[pos] <= '9') {
        result.value = result.value * 10 + (field[pos] - '0');
        ++pos;
        if (result.value > INT32_MAX) {
            result.problem = true;
            break;
        }
    }
    if (pos == firstDigit || pos < field.size()) result.problem = true;
    if (negative) result.value = -result.value;
    return result;
}

}  // namespace

std::string MazoviaToWin1250(std::string_view text) {
    return translate(text, kToWin1250);
}

std::string Win1250ToMazovia(std::string_view text) {
    return translate(text, kToMazovia);
}

TypedText TypedDescriptionText(std::string_view win1250) {
    TypedText out;
    std::string kept;
    for (const char ch : win1250) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out.Refused = ch;
            return out;
        }
        const std::string one(1, ch);
        if (MazoviaToWin1250(Win1250ToMazovia(one)) == one) {
            kept.push_back(ch);
            continue;
        }
        // It would come back as a Polish letter (’ as ł, ‘ as ę): a typographic quote or
        // dash is stored as its ASCII form, anything else is refused.
        switch (c) {
            case 0x82:  // ‚
            case 0x91:  // ‘
            case 0x92:  // ’
                kept.push_back('\'');
                break;
            case 0x84:  // „
            case 0x93:  // “
            case 0x94:  // ”
                kept.push_back('"');
                break;
            case 0x96:  // –
            case 0x97:  // —
                kept.push_back('-');
                break;
            default:
                out.Refused = ch;
                return out;
        }
    }
    out.Ok = true;
    out.Mazovia = Win1250ToMazovia(kept);
    return out;
}

void SplitDuration(int32_t ms, std::string& minutes, std::string& seconds, std::string& millis) {
    // Truncating division as the displays always had it; a negative duration keeps its
    // sign in each field.
    const int64_t f = ms % 1000;
    const int64_t t = ms / 1000;
    const int64_t s = t % 60;
    const int64_t m = t / 60;
    if (m <= 99) {
        minutes = rightAligned(m, 2);
        seconds = zeroPadded(s, 2);
        millis = zeroPadded(f, 3);
    } else {
        minutes = rightAligned(m, 3).substr(0, 3);
        seconds = rightAligned(s, 2);
        millis = rightAligned(f, 2).substr(0, 2);
    }
}

namespace {

// A clock time as this program writes and the operator types it: [H:]MM:SS[.f], minutes of
// any number where no hour is given (61:00.000, 125:00.000), two-digit minutes below 60 after
// an hour (1:01:00.000), a fraction of one to three digits ("5" is 500 ms). Anything else is
// read by the old shape rules below.
std::optional<int64_t> clockTime(std::string_view text) {
    std::vector<int64_t> groups;
    std::vector<std::size_t> widths;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t first = pos;
        int64_t v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            v = v * 10 + (text[pos] - '0');
            if (v > INT32_MAX) return std::nullopt;
            ++pos;
        }
        if (pos == first) return std::nullopt;
        groups.push_back(v);
        widths.push_back(pos - first);
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            continue;
        }
        break;
    }
    if (groups.size() < 2 || groups.size() > 3) return std::nullopt;
    if (widths.back() != 2 || groups.back() > 59) return std::nullopt;
    if (groups.size() == 3 && (widths[1] != 2 || groups[1] > 59)) return std::nullopt;
    int64_t millis = 0;
    if (pos < text.size()) {
        if (text[pos] != '.' && text[pos] != ',') return std::nullopt;
        const std::size_t first = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        const std::size_t digits = pos - first;
        if (digits < 1 || digits > 3 || pos != text.size()) return std::nullopt;
        std::string f(text.substr(first, digits));
        f.append(3 - digits, '0');
        millis = std::stoi(f);
    }
    const int64_t hours = groups.size() == 3 ? groups[0] : 0;
    const int64_t minutes = groups[groups.size() - 2];
    const int64_t ms = ((hours * 60 + minutes) * 60 + groups.back()) * 1000 + millis;
    if (ms > INT32_MAX) return std::nullopt;
    return ms;
}

// The form the old workstation wrote: MM:SS.mmm with the hours dropped.
std::string minutesForm(int64_t v) {
    const int64_t m = (v % 3600000) / 60000;
    const int64_t s = (v % 60000) / 1000;
    const int64_t f = v % 1000;
    return zeroPadded(m, 2) + ":" + zeroPadded(s, 2) + "." + zeroPadded(f, 3);
}

}  // namespace

int32_t ParseCueTime(std::string_view text) {
    if (text.empty()) return -1;
    if (const std::optional<int64_t> exact = clockTime(text)) return static_cast<int32_t>(*exact);
    int sign = 1;
    std::string_view minutesField;
    std::string_view secondsField;
    std::string fraction;
    bool padFraction = true;
    if (text[0] == '-') {
        sign = -1;
        minutesField = copy(text, 2, 2);
        secondsField = copy(text, 5, 2);
        fraction = copy(text, 8, 3);
        padFraction = false;
    } else if (text[0] == ':') {
        minutesField = "00";
        secondsField = copy(text, 2, 2);
        fraction = copy(text, 5, text.size());
    } else if (text.size() >= 2 && text[1] == ':') {
        minutesField = copy(text, 1, 1);
        secondsField = copy(text, 3, 2);
        fraction = copy(text, 6, text.size());
    } else {
        minutesField = copy(text, 1, 2);
        secondsField = copy(text, 4, 2);
        fraction = copy(text, 7, text.size());
    }
    // "5" after the point means 500 ms and "05" 50 ms.
    if (padFraction && fraction.size() < 3) fraction.append(3 - fraction.size(), '0');

    int64_t minutes = toInteger(minutesField).value;
    int64_t seconds = toInteger(secondsField).value;
    const Converted millis = toInteger(fraction);
    // Only a text of no clock shape gets here (a hand-made one): its minutes of 60 or more
    // are read as the old reader read them.
    if (minutes >= 60) {
        minutes = 59;
        seconds = 59;
    }
    if (millis.problem) seconds = 0;
    if (minutes < 0 || seconds < 0 || seconds > 59 || millis.value < 0 || millis.value > 999) {
        return -1;
    }
    return static_cast<int32_t>(sign * ((minutes * 60 + seconds) * 1000 + millis.value));
}

std::string FormatCueTime(int32_t ms) {
    if (ms == -1) return {};
    const int64_t v = ms < 0 ? -static_cast<int64_t>(ms) : ms;
    return (ms < 0 ? "-" : "") + zeroPadded(v / 60000, 2) + ":" + zeroPadded((v % 60000) / 1000, 2) +
           "." + zeroPadded(v % 1000, 3);
}

std::optional<int32_t> ParseTimeArgument(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.find(':') != std::string_view::npos) {
        const std::optional<int64_t> ms = clockTime(text);
        if (!ms) return std::nullopt;
        return static_cast<int32_t>(*ms);
    }
    const bool seconds = text.back() == 's' || text.back() == 'S';
    if (seconds) text.remove_suffix(1);
    const bool negative = !seconds && !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t point = text.find_first_of(".,");
    if (!seconds && point != std::string_view::npos) return std::nullopt;  // ms are whole
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || whole.size() > 10 || fraction.size() > 3 ||
        (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    int64_t v = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    int64_t f = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        f = f * 10 + (c - '0');
    }
    const int64_t ms = seconds ? v * 1000 + f : (negative ? -v : v);
    if (ms > INT32_MAX || ms < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(ms);
}

std::string FormatRoundedTime(int32_t ms) {
    const int64_t s = ms < 0 ? 0 : (static_cast<int64_t>(ms) + 500) / 1000;
    return zeroPadded(s / 60, 2) + ":" + zeroPadded(s % 60, 2);
}

std::string FormatStoredCueTime(int32_t ms) {
    if (ms == -1) return {};
    if (ms < 0) return "-" + minutesForm(-static_cast<int64_t>(ms));
    if (ms < kHourMs) return minutesForm(ms);
    // The old reader takes two digits of minutes and reads 60 and more as 59:59 with the
    // fraction kept: up to 99 minutes the text holds the time whole for us and the old
    // workstation reads its nearest value; beyond, the nearest value is all the text holds.
    if (ms < kStoredMinutesLimitMs) return FormatCueTime(ms);
    return "99:59.999";
}

}  // namespace services
