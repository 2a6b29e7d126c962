// Clock, command line, platform family and the date and time formats.
#include "platform/system.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "platform/filesystem.h"

namespace {

// Reads CLOCK_MONOTONIC in milliseconds and keeps only the low 32 bits, so it wraps the way the
// tick count is expected to; the seconds are widened to 64 bits first so that seconds times 1000
// cannot overflow before the truncation. For example, 5 s and 250000000 ns give 5250.
uint32_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

TEST(System, TickCountIsTheMonotonicClockInMilliseconds) {
    // The tick is read between two clock readings, so it must lie in [before, after]; a tick
    // earlier than before would wrap to a huge difference and fail the check.
    const uint32_t before = monotonicMs();
    const uint32_t tick = platform::tickCount();
    const uint32_t after = monotonicMs();
    // Unsigned differences stay right across the 32-bit wrap.
    EXPECT_LE(static_cast<uint32_t>(tick - before), static_cast<uint32_t>(after - before));
}

// The arguments are UTF-8 source text and come back as Windows-1250. paramCount leaves out the
// program name, and indexes past the end or below zero give an empty string.
TEST(System, CommandLineIsKeptInWindows1250) {
    std::string prog = "sonvera", a1 = "Żółw.ini", a2 = "-x";
    char* argv[] = {prog.data(), a1.data(), a2.data()};
    platform::setCommandLine(3, argv);
    EXPECT_EQ(platform::paramCount(), 2);
    EXPECT_EQ(platform::paramStr(1), platform::utf8ToWin1250("Żółw.ini"));
    EXPECT_EQ(platform::paramStr(2), "-x");
    EXPECT_EQ(platform::paramStr(3), "");
    EXPECT_EQ(platform::paramStr(-1), "");
    // The program itself, as a Windows path on drive C (the host root by default).
    EXPECT_EQ(platform::paramStr(0).rfind("C:\\", 0), 0u) << platform::paramStr(0);

    // The vector form returns the program name exactly as given, unlike the argv form above, which
    // turns it into a drive C path.
    platform::setCommandLine(std::vector<std::string>{"prog"});
    EXPECT_EQ(platform::paramCount(), 0);
    EXPECT_EQ(platform::paramStr(0), "prog");
    EXPECT_EQ(platform::paramStr(1), "");
}

TEST(System, ThisBuildIsNotOfTheNtFamily) {
    EXPECT_FALSE(platform::isNtFamily());
}

// setenv overwrites any LC_ALL already set, and the variable is removed afterwards so that later
// tests see the process's own locale.
TEST(System, CLocaleGivesThePolishFormats) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_EQ(platform::shortDateFormat(), "dd.mm.yyyy") << locale;
        EXPECT_EQ(platform::longTimeFormat(), "hh:nn:ss") << locale;
    }
    unsetenv("LC_ALL");
}

// An empty result means the strftime format has no Delphi equivalent that the catalog may use.
TEST(System, StrftimeFormatsInDelphiNotation) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"%d.%m.%Y", "dd.mm.yyyy"},  // pl_PL
        {"%m/%d/%Y", "mm/dd/yyyy"},  // en_US
        {"%Y-%m-%d", "yyyy-mm-dd"},
        {"%F", "yyyy-mm-dd"},
        {"%e.%m.%y", "d.mm.yy"},
        {"%T", "hh:nn:ss"},
        {"%H:%M:%S", "hh:nn:ss"},
        {"%r", "hh:nn:ss ampm"},
        {"%I:%M:%S %p", "hh:nn:ss ampm"},
        {"%Ey", "yy"},
        {"%a %d %b %Y", ""},  // names of days and months: not for the catalog
        {"%d de %m", ""},     // letters outside conversions would read as codes
        {"%", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::delphiFormatFromStrftime(c.in), c.out) << c.in;
    }
}

// Packs a DOS date and time. Bits 25 and up hold years since 1980, then month from bit 21, day
// from bit 16, hour from bit 11, minute from bit 5, and seconds halved in bits 0 to 4, so odd
// seconds lose one. The year is shifted as unsigned because 2107 gives 127 << 25 = 0xFE000000,
// which sets the sign bit of the int32.
int32_t pack(int y, int mo, int d, int h, int mi, int s) {
    return static_cast<int32_t>((static_cast<uint32_t>(y - 1980) << 25) | (mo << 21) | (d << 16) |
                                (h << 11) | (mi << 5) | (s / 2));
}

TEST(System, FormatDosTimeInDelphiNotation) {
    const int32_t morning = pack(2021, 3, 4, 5, 6, 8);
    // 2107 is 1980 + 127, the largest year the 7-bit field holds, so this value is negative as an
    // int32.
    const int32_t evening = pack(2107, 12, 31, 17, 59, 58);
    const struct {
        const char* format;
        int32_t time;
        const char* out;
    } cases[] = {
        {"dd.mm.yyyy", morning, "04.03.2021"},
        {"hh:nn:ss", morning, "05:06:08"},
        {"d.m.yy", morning, "4.3.21"},
        {"DD.MM.YYYY", morning, "04.03.2021"},
        {"hh:mm", morning, "05:06"},  // m after h is minutes
        {"yyyy-mm-dd hh:nn", morning, "2021-03-04 05:06"},
        {"h:nn ampm", evening, "5:59 PM"},
        {"h:nn am/pm", morning, "5:06 am"},
        {"'d' dd", morning, "d 04"},
        {"dd.mm.yyyy hh:nn:ss", evening, "31.12.2107 17:59:58"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::formatDosTime(c.format, c.time), c.out) << c.format;
    }
}

TEST(System, FormatNowShowsTheLocalDate) {
    // Up to three tries, because the hour or the date can change between the C library reading and
    // formatNow.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char expected[16];
        // "dd.mm.yyyy hh" expands to 13 characters, so 16 bytes leave room for the terminator.
        std::strftime(expected, sizeof expected, "%d.%m.%Y %H", &tm);
        const std::string got = platform::formatNow("dd.mm.yyyy hh");
        if (got == expected) return;  // else the hour turned meanwhile: try again
    }
    ADD_FAILURE() << "formatNow never agreed with the C library's local time";
}

TEST(System, PackDosTimeIsTheLocalTimeClampedTo1980) {
    std::tm tm{};
    tm.tm_year = 2000 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    // A tm_isdst of -1 lets mktime decide daylight saving itself, so the local wall time
    // round-trips in any zone. The 59 seconds are stored as 58 by the halving.
    tm.tm_isdst = -1;
    EXPECT_EQ(platform::packDosTime(std::mktime(&tm)), pack(2000, 1, 2, 23, 59, 58));
    EXPECT_EQ(platform::formatDosTime("dd.mm.yyyy hh:nn:ss", platform::packDosTime(0)),
              "01.01.1980 00:00:00");
}

}  // namespace
