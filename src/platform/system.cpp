// Clock, command line, platform family, the locale's date and time formats, and DOS times.
#include "platform/system.h"

#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/internal.h"

namespace platform {

namespace {

// Guards gArgs, which the setCommandLine overloads replace whole while paramCount and paramStr
// read it, possibly from other threads.
std::mutex gArgsMutex;
std::vector<std::string> gArgs;

// The program's users are Polish: without a locale of their own (the "C" or "POSIX" locale,
// or one we cannot read) the catalog shows dates and times the way Polish Windows did.
constexpr const char* kDefaultDate = "dd.mm.yyyy";
// Both defaults are already in the Delphi notation that formatParts reads, so localeFormat can
// return them as they are.
constexpr const char* kDefaultTime = "hh:nn:ss";

// strftime notation -> Delphi notation; empty when the format uses something the catalog's
// numeric dates cannot show (names of months or days, week numbers, ...).
std::string convertFormat(const std::string& fmt) {
    std::string out;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c != '%') {
            // A plain letter is refused because formatParts would read it as a field code. For
            // example, the "h" in "%Hh" would turn into a second hour.
            if (std::isalpha(static_cast<unsigned char>(c))) return {};  // would read as a code
            out += c;
            continue;
        }
        if (++i >= fmt.size()) return {};
        char f = fmt[i];
        // With the E or O modifier, the next character is mapped like the plain code. An E or O at
        // the very end stays as the code and falls to the default case, which refuses it.
        if ((f == 'E' || f == 'O') && i + 1 < fmt.size()) f = fmt[++i];  // alternative forms
        switch (f) {
            case 'd':
                out += "dd";
                break;
            case 'e':
                out += "d";
                break;
            case 'm':
                out += "mm";
                break;
            case 'y':
                out += "yy";
                break;
            case 'Y':
                out += "yyyy";
                break;
            case 'H':
                out += "hh";
                break;
            case 'k':
                out += "h";
                break;
            case 'M':
                out += "nn";
                break;
            case 'S':
                out += "ss";
                break;
            case 'D':
                out += "mm/dd/yy";
                break;
            case 'F':
                out += "yyyy-mm-dd";
                break;
            case 'T':
                out += "hh:nn:ss";
                break;
            case 'R':
                out += "hh:nn";
                break;
            case 'I':
                out += "hh";
                break;
            case 'l':
                out += "h";
                break;
            case 'p':
                out += "ampm";
                break;
            case 'r':
                out += "hh:nn:ss ampm";
                break;
            case '%':
                out += '%';
                break;
            case 'n':
            case 't':
                out += ' ';
                break;
            default:
                return {};
        }
    }
    return out;
}

std::string localeFormat(nl_item item, const char* fallback) {
    // An empty name makes newlocale take LC_TIME from the environment. When the environment names
    // no usable locale, the call fails and the fallback is used.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return fallback;
    // Both answers are copied into strings before freelocale, because the pointers nl_langinfo_l
    // returns belong to the locale being freed.
    const std::string name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), loc);
    const std::string fmt = nl_langinfo_l(item, loc);
    freelocale(loc);
    // The prefix test treats "C.UTF-8" and similar names like "C", so those locales also get the
    // Polish defaults.
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return fallback;
    std::string out = convertFormat(fmt);
    return out.empty() ? fallback : out;
}

struct DateTimeParts {
    // The defaults describe 1980-01-01 00:00:00.000, which is what a caller gets for any field it
    // leaves unset.
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
};

// Zero-pads to at least width digits, so pad(7, 2) gives "07" and pad(2024, 2) gives "2024".
std::string pad(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

// Only s is lowered before the compare, so word must be lowercase. A word that runs past the end
// of s never matches.
bool startsWithNoCase(const std::string& s, std::size_t i, const char* word) {
    for (std::size_t k = 0; word[k]; ++k) {
        if (i + k >= s.size() || std::tolower(static_cast<unsigned char>(s[i + k])) !=
                                     static_cast<unsigned char>(word[k])) {
            return false;
        }
    }
    return true;
}

// Reads the format left to right in runs of one letter, regardless of case. The run length picks
// padding, so "d" gives 5 and "dd" gives 05, and "y" or "yy" give two digits while three or more
// give four. Quoted text is copied as it is.
std::string formatParts(const std::string& format, const DateTimeParts& t) {
    // A 12-hour clock when the format names the half of the day, as Delphi does.
    const bool twelveHour = [&] {
        for (std::size_t i = 0; i < format.size(); ++i) {
            if (startsWithNoCase(format, i, "ampm") || startsWithNoCase(format, i, "am/pm")) {
                return true;
            }
        }
        return false;
    }();
    std::string out;
    // Only letters change afterHour, so in "hh:mm" the colon keeps it set and the "mm" prints
    // minutes. In "hh dd mm", the "dd" clears it and the "mm" prints the month.
    bool afterHour = false;  // 'm' right after an hour means minutes
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\'' || c == '"') {
            const std::size_t end = format.find(c, i + 1);
            // An unmatched quote copies the rest of the format literally.
            const std::size_t stop = end == std::string::npos ? format.size() : end;
            out += format.substr(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (startsWithNoCase(format, i, "ampm")) {
            out += t.hour < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        if (startsWithNoCase(format, i, "am/pm")) {
            const bool upper = std::isupper(static_cast<unsigned char>(c));
            out += t.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() &&
               std::tolower(static_cast<unsigned char>(format[i + run])) == lc) {
            ++run;
        }
        int hour = t.hour;
        // On the 12-hour clock, hour 0 becomes 12 and hour 13 becomes 1. For example, 13:05 with
        // "h:nn ampm" gives "1:05 PM".
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        switch (lc) {
            case 'd':
                out += run >= 2 ? pad(t.day, 2) : std::to_string(t.day);
                break;
            case 'm':
                if (afterHour) {
                    out += run >= 2 ? pad(t.minute, 2) : std::to_string(t.minute);
                } else {
                    out += run >= 2 ? pad(t.month, 2) : std::to_string(t.month);
                }
                break;
            case 'y':
                out += run <= 2 ? pad(t.year % 100, 2) : pad(t.year, 4);
                break;
            case 'h':
                out += run >= 2 ? pad(hour, 2) : std::to_string(hour);
                break;
            case 'n':
                out += run >= 2 ? pad(t.minute, 2) : std::to_string(t.minute);
                break;
            case 's':
                out += run >= 2 ? pad(t.second, 2) : std::to_string(t.second);
                break;
            case 'z':
                out += run >= 3 ? pad(t.msec, 3) : std::to_string(t.msec);
                break;
            default:
                // Characters that are not field codes are copied, repeated as many times as the
                // run was long.
                out.append(run, c);
                break;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) afterHour = lc == 'h';
        i += run;
    }
    return out;
}

}  // namespace

uint32_t tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps after 49.7 days, like GetTickCount
}

void setCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    // A null argv entry becomes an empty argument rather than being skipped, so the indexes still
    // match argv.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    setCommandLine(args);
    char exe[PATH_MAX];
    // readlink does not add a terminator, so one byte is kept free for the one written below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        // Argument 0 becomes the Windows form of the running executable's path when windowsPathOf
        // gives one. Otherwise it stays as argv[0] converted.
        if (auto win = windowsPathOf(exe)) {
            std::lock_guard lock(gArgsMutex);
            if (gArgs.empty()) gArgs.emplace_back();
            gArgs[0] = *win;
        }
    }
}

void setCommandLine(const std::vector<std::string>& args) {
    std::vector<std::string> converted;
    // Arguments are stored in Windows-1250, the encoding that paramStr hands back.
    for (const std::string& a : args) converted.push_back(utf8ToWin1250(a));
    std::lock_guard lock(gArgsMutex);
    gArgs = std::move(converted);
}

int paramCount() {
    std::lock_guard lock(gArgsMutex);
    // Argument 0 is the program itself, so it is not counted. An empty list also gives 0.
    return gArgs.empty() ? 0 : static_cast<int>(gArgs.size()) - 1;
}

std::string paramStr(int index) {
    std::lock_guard lock(gArgsMutex);
    // An index outside the list gives an empty string, not an error.
    if (index < 0 || index >= static_cast<int>(gArgs.size())) return {};
    return gArgs[static_cast<std::size_t>(index)];
}

bool isNtFamily() {
    return false;
}

std::string delphiFormatFromStrftime(const std::string& strftimeFormat) {
    return convertFormat(strftimeFormat);
}

std::string shortDateFormat() {
    return localeFormat(D_FMT, kDefaultDate);
}
std::string longTimeFormat() {
    return localeFormat(T_FMT, kDefaultTime);
}

std::string formatDosTime(const std::string& format, int32_t dosTime) {
    const auto t = static_cast<uint32_t>(dosTime);
    DateTimeParts p;
    // The fields are unpacked from the DOS layout, where seconds are stored halved. For example,
    // 0x00210000 gives 1980-01-01 00:00:00.
    p.second = static_cast<int>(t & 31u) * 2;
    p.minute = static_cast<int>((t >> 5) & 63u);
    p.hour = static_cast<int>((t >> 11) & 31u);
    p.day = static_cast<int>((t >> 16) & 31u);
    p.month = static_cast<int>((t >> 21) & 15u);
    p.year = static_cast<int>((t >> 25) & 127u) + 1980;
    return formatParts(format, p);
}

std::string formatNow(const std::string& format) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    DateTimeParts p;
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec;
    // The milliseconds come from the same clock reading as the seconds, so both describe one
    // instant.
    p.msec = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    return formatParts(format, p);
}

namespace internal {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int& year, int& month, int& day) {
    // Works on a count of days, shifted and split into eras, day of era, year of era and day of
    // year. For example, z = 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which yields
    // day 1, month 1 and year 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // With mp counting from a year that begins in March, January and February belong to the next
    // civil year, so 1 is added to the year.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// localtime_r for the many times of one directory listing: within a day of UTC whose
// start and end have the same offset from UTC the local time is UTC plus that offset, so
// the time zone is asked about each day a few times instead of once per file. Checked
// against localtime_r when a day is first seen (a zone that counts leap seconds is then
// always asked).
bool localTimeOf(std::time_t t, std::tm& out) {
    struct Day {
        int64_t day = INT64_MIN;
        const char* zone[2] = {nullptr, nullptr};  // which zone (tzset changes these)
        long offset = 0;
        bool usable = false;
    };
    // There are 1024 slots per thread, chosen by day number. A day that shares a slot with another
    // simply overwrites the other's entry.
    thread_local std::vector<Day> days(1024);  // a day's slot: its number modulo 1024
    // The division rounds toward minus infinity, so t = -1 falls on day -1 and not day 0.
    const int64_t day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    auto split = [&](long offset, std::tm& tm) {
        const int64_t local = static_cast<int64_t>(t) + offset;
        const int64_t ld = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        const int64_t secs = local - ld * 86400;
        int y, m, d;
        civilFromDays(ld, y, m, d);
        tm = std::tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_hour = static_cast<int>(secs / 3600);
        tm.tm_min = static_cast<int>(secs / 60 % 60);
        tm.tm_sec = static_cast<int>(secs % 60);
    };
    Day& slot = days[static_cast<std::size_t>(day) & 1023];
    // The slot is reused only for the same day and the same tzname pointers. After tzset changes
    // the zone, the day is worked out again.
    if (slot.day == day && slot.zone[0] == tzname[0] && slot.zone[1] == tzname[1]) {
        // A day found unusable is still answered, but always by localtime_r.
        if (!slot.usable) return localtime_r(&t, &out) != nullptr;
        split(slot.offset, out);
        return true;
    }
    slot = Day{};
    slot.day = day;
    slot.zone[0] = tzname[0];
    slot.zone[1] = tzname[1];
    if (localtime_r(&t, &out) == nullptr) return false;
    std::tm a{}, b{};
    const std::time_t start = static_cast<std::time_t>(day * 86400);
    const std::time_t end = start + 86399;
    // The shortcut is allowed only when the day's first second, its last second and t share one
    // offset, so no offset change falls within the day. The check against localtime_r below then
    // decides whether the slot is usable.
    if (localtime_r(&start, &a) != nullptr && localtime_r(&end, &b) != nullptr &&
        a.tm_gmtoff == b.tm_gmtoff && a.tm_gmtoff == out.tm_gmtoff) {
        std::tm mine{};
        split(out.tm_gmtoff, mine);
        slot.offset = out.tm_gmtoff;
        slot.usable = mine.tm_year == out.tm_year && mine.tm_mon == out.tm_mon &&
                      mine.tm_mday == out.tm_mday && mine.tm_hour == out.tm_hour &&
                      mine.tm_min == out.tm_min && mine.tm_sec == out.tm_sec;
    }
    return true;
}

}  // namespace

int32_t dosTimeOf(std::time_t t) {
    std::tm tm{};
    // A time that cannot be converted, or one before 1980, is clamped to the earliest DOS time.
    if (!localTimeOf(t, tm) || tm.tm_year < 80) {
        return (1 << 21) | (1 << 16);  // 1980-01-01 00:00:00, the earliest DOS time
    }
    // Years after 2107 do not fit the 7-bit year field. They are clamped to 2107-12-31 23:59:58,
    // the largest value the fields can hold.
    if (tm.tm_year > 207) {
        return static_cast<int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                    (59u << 5) | 29u);
    }
    const uint32_t packed =
        (static_cast<uint32_t>(tm.tm_year - 80) << 25) |
        (static_cast<uint32_t>(tm.tm_mon + 1) << 21) | (static_cast<uint32_t>(tm.tm_mday) << 16) |
        (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
        static_cast<uint32_t>(std::min(tm.tm_sec, 59) / 2);
    return static_cast<int32_t>(packed);
}

}  // namespace internal

int32_t packDosTime(int64_t unixTime) {
    return internal::dosTimeOf(static_cast<std::time_t>(unixTime));
}

}  // namespace platform
