// Recordings of an hour and more: every cue time survives every save exactly, the stored texts
// are what the old workstation reads as its nearest value, and the exact milliseconds beside
// them (sidecar lines, description chunk items) count only while their text is unchanged.
#include <gtest/gtest.h>

#include <filesystem>

#include "descfixture.h"
#include "descriptions/accept.h"
#include "descriptions/infochunk.h"
#include "descriptions/libraryhealth.h"
#include "descriptions/recording.h"
#include "descriptions/sidecar.h"
#include "oldcuereader.h"
#include "services/inifile.h"
#include "services/texthelpers.h"

using namespace descriptions;
using namespace testwave;

namespace {

constexpr int32_t kMinute = 60000;

class LongProgramme : public desctest::DescriptionsTest {
protected:
    // A sparse 8 kHz mono WAVE of the given length.
    std::string wave(const std::string& name, int32_t ms) {
        const uint32_t bytes = static_cast<uint32_t>(int64_t{ms} * 16);  // 8000 Hz, 16 bit
        const std::string head =
            WaveBuilder().fmt(1, 8000, 16).chunkWithSize("data", bytes, "").build(36 + bytes);
        drive.writeFile(name, head);
        std::filesystem::resize_file(drive.hostPath(name), head.size() + bytes);
        return win(name);
    }
    // A sparse MP3 at 128 kbit/s of the given length (timed by its bit rate).
    std::string mp3(const std::string& name, int32_t ms) {
        drive.writeFile(name, "\xFF\xFB\x90\x64");
        std::filesystem::resize_file(drive.hostPath(name), int64_t{ms} * 16);
        return win(name);
    }
    SygnalType load(const std::string& winPath) {
        SygnalType s;
        s.FileName = winPath;
        LoadRecording(s, true);
        EXPECT_EQ(LastIoError, 0) << winPath;
        return s;
    }
    static std::vector<int32_t> times(const SygnalType& s) {
        std::vector<int32_t> t;
        for (CueTimeMember m : kCueTimeMembers) t.push_back(s.*m);
        return t;
    }
    void saveTitle(const std::string& winPath, const std::string& title) {
        SygnalType s = load(winPath);
        DescriptionEdit edit;
        edit.Texts.emplace_back(&OpisType::Tyt, title);
        AcceptDescription(s, edit);
    }
    // The value of a sidecar line ("NwK=") or nothing.
    std::optional<std::string> line(const std::string& sidecar, const std::string& key) {
        const std::string text = get(sidecar);
        const std::size_t at = text.find("\r\n" + key);
        if (at == std::string::npos) return std::nullopt;
        const std::size_t from = at + 2 + key.size();
        return text.substr(from, text.find("\r\n", from) - from);
    }
};

TEST_F(LongProgramme, ATitleOnlySaveKeepsEveryCueTime) {
    struct Case {
        const char* name;
        bool mpeg;
        int32_t ms;
    } cases[] = {
        {"A61.WAV", false, 61 * kMinute},
        {"A125.WAV", false, 125 * kMinute},
        {"A70.MP3", true, 70 * kMinute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.mpeg ? mp3(c.name, c.ms) : wave(c.name, c.ms);
        const std::vector<int32_t> before = times(load(path));
        ASSERT_EQ(before[0], c.ms);
        saveTitle(path, "Audycja");
        const std::vector<int32_t> after = times(load(path));
        EXPECT_EQ(after, before);
        EXPECT_EQ(CurrentOpis.Tyt, "Audycja");
        saveTitle(path, "Audycja 2");  // a second save reads what the first wrote
        EXPECT_EQ(times(load(path)), before);
    }
}

TEST_F(LongProgramme, TimesPastTheHourReadBackExactlyAndTheOldWorkstationReadsTheirNearestValue) {
    const std::string path = wave("A.WAV", 125 * kMinute);
    SygnalType s = load(path);
    DescriptionEdit edit;
    edit.Times = {{&SygnalType::IntMs, 3630000},
                  {&SygnalType::OutMs, 7000000},
                  {&SygnalType::NwKMs, 7499000},
                  {&SygnalType::FOuMs, 6000000}};
    AcceptDescription(s, edit);

    const SygnalType back = load(path);
    EXPECT_EQ(back.IntMs, 3630000);
    EXPECT_EQ(back.OutMs, 7000000);
    EXPECT_EQ(back.NwKMs, 7499000);
    EXPECT_EQ(back.FOuMs, 6000000);
    EXPECT_EQ(back.TotMs, 7500000);

    // What the sidecar holds, and what the old workstation reads of it.
    const struct {
        const char* key;
        const char* text;
        const char* exact;
    } lines[] = {
        {"Tot=", "99:59.999", "7500000"}, {"Int=", "60:30.000", "3630000"},
        {"Out=", "99:59.999", "7000000"}, {"NwK=", "99:59.999", "7499000"},
        {"FOu=", "99:59.999", "6000000"}, {"NwP=", "00:00.000", nullptr},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.key);
        ASSERT_EQ(line("A.DAT", l.key), l.text);
        const std::string exactKey = std::string(l.key, 3) + "Ms=";
        if (l.exact == nullptr) {
            EXPECT_FALSE(line("A.DAT", exactKey));
        } else {
            EXPECT_EQ(line("A.DAT", exactKey), l.exact);
            const int64_t old = testsupport::OldWorkstationReadsCueText(l.text);
            EXPECT_GE(old, 3599000);
            EXPECT_LE(old, 3599999);
        }
    }
    // The description chunk carries the same pairs.
    OpisType chunk;
    ReadInfoChunk(path, chunk);
    EXPECT_EQ(chunk.NwK, "99:59.999");
    EXPECT_EQ(chunk.ExactCueMs[5], 7499000);
    EXPECT_EQ(chunk.Int, "60:30.000");
    EXPECT_EQ(chunk.ExactCueMs[1], 3630000);
}

TEST_F(LongProgramme, AShortRecordingsSidecarIsWrittenAsBeforeWithoutExactLines) {
    const std::string path = wave("A.WAV", 3 * kMinute);
    saveTitle(path, "Piosenka");
    const std::string text = get("A.DAT");
    EXPECT_EQ(text.find("Ms="), std::string::npos);
    EXPECT_EQ(line("A.DAT", "Tot="), "03:00.000");
    EXPECT_EQ(text.substr(text.size() - 6), "FrK=\r\n");  // the 36th line is the last
}

TEST_F(LongProgramme, WhatTheOldWorkstationWroteReadsAsItAlwaysDid) {
    wave("A.WAV", 75 * kMinute);
    struct Case {
        const char* name;
        std::string sidecar;
        int32_t intro;
    } cases[] = {
        // The old workstation's own text: clamped at 59:59, hours dropped.
        {"Clamped", "Int=59:59.000\r\n", 3599000},
        {"HourDropped", "Int=01:00.000\r\n", 60000},
        // An exact line whose time line the old workstation changed since: the text wins.
        {"TextChangedSince", "Int=30:00.000\r\nIntMs=3630000\r\n", 1800000},
        // An exact line with its own text: the exact value.
        {"ExactWithItsText", "Int=60:30.000\r\nIntMs=3630000\r\n", 3630000},
        // An exact line that is no number counts for nothing.
        {"ExactNotANumber", "Int=60:30.000\r\nIntMs=36x0000\r\n", 3630000},
        {"ExactTooLarge", "Int=70:00.000\r\nIntMs=99999999999\r\n", 70 * kMinute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.writeFile("A.DAT", c.sidecar);
        EXPECT_EQ(load(win("A.WAV")).IntMs, c.intro);
    }
}

TEST_F(LongProgramme, ScanNamesAndMendHoursFindsTheEndsAnOldWriterCut) {
    const std::string path = wave("A.WAV", 61 * kMinute);
    // As the old workstation saved it: every end at the length without its hour.
    drive.writeFile("A.DAT",
                    "Tyt=Audycja\r\nTot=01:00.000\r\nInt=00:30.000\r\nOut=01:00.000\r\n"
                    "NwP=00:00.000\r\nNwK=01:00.000\r\nFIn=00:00.000\r\nFOu=01:00.000\r\n");
    load(path);
    bool dropped = false;
    std::vector<std::size_t> ends = HourDroppedEnds(CurrentOpis, 61 * kMinute, dropped);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(ends, (std::vector<std::size_t>{5, 7, 2}));
    const auto findings = CheckRecordingHealth(path);
    bool named = false;
    for (const HealthFinding& f : findings) {
        if (f.Kind != HealthKind::HoursDropped) continue;
        named = true;
        EXPECT_EQ(f.Field, "NwKMs, FOuMs, OutMs");
        EXPECT_EQ(f.Ms, 60000);
        EXPECT_EQ(f.LimitMs, 61 * kMinute);
    }
    EXPECT_TRUE(named);

    // A description this program wrote shows no such writer.
    saveTitle(path, "Audycja");
    load(path);
    ends = HourDroppedEnds(CurrentOpis, 61 * kMinute, dropped);
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(ends.empty());
    // Nor does a short recording, whatever its times.
    EXPECT_TRUE(HourDroppedEnds(CurrentOpis, 59 * kMinute, dropped).empty());
    EXPECT_FALSE(dropped);
}

}  // namespace
