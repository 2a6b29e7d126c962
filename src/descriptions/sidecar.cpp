// Writer and reader of the ".DAT" sidecar, and the cue times <-> cue texts conversions.
#include "descriptions/sidecar.h"

#include <array>
#include <climits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "descriptions/savetransaction.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "services/inifile.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace descriptions {

namespace {

constexpr int kNoTime = -1;

// The cue texts of OpisType in the order of kCueTimeMembers.
const std::array<OpisMember, kCueTimeCount> kCueTextMembers = {
    &OpisType::Tot, &OpisType::Int, &OpisType::Out, &OpisType::Mix, &OpisType::NwP, &OpisType::NwK,
    &OpisType::FIn, &OpisType::FOu, &OpisType::LpP, &OpisType::LpK, &OpisType::FrP, &OpisType::FrK,
};

// Keys the reader accepts; each is its field's name upper-cased.
const std::array<OpisMember, 39> kReadFields = {
    &OpisType::Tyt, &OpisType::Crd, &OpisType::Eng, &OpisType::Sft, &OpisType::Key, &OpisType::Pta,
    &OpisType::Wyk, &OpisType::Sol, &OpisType::Kom, &OpisType::Aut, &OpisType::Zak, &OpisType::Pro,
    &OpisType::Wyd, &OpisType::Rok, &OpisType::Kod, &OpisType::Bpm, &OpisType::Ktg, &OpisType::Tmc,
    &OpisType::Tmi, &OpisType::Tmo, &OpisType::Gen, &OpisType::Era, &OpisType::Typ, &OpisType::Nas,
    &OpisType::Ope, &OpisType::Nar, &OpisType::Jak, &OpisType::Tot, &OpisType::Int, &OpisType::Out,
    &OpisType::Mix, &OpisType::NwP, &OpisType::NwK, &OpisType::FIn, &OpisType::FOu, &OpisType::LpP,
    &OpisType::LpK, &OpisType::FrP, &OpisType::FrK,
};

const std::string& readKeyOf(OpisMember member) {
    static const std::vector<std::pair<OpisMember, std::string>> keys = [] {
        std::vector<std::pair<OpisMember, std::string>> k;
        for (const OpisFieldInfo& f : kOpisFields) {
            k.emplace_back(f.Member, services::UpperCasedAscii(f.Name));
        }
        return k;
    }();
    for (const auto& [m, key] : keys) {
        if (m == member) return key;
    }
    static const std::string none;
    return none;
}

OpisMember fieldOfKey(const std::string& key) {
    // Every line of every sidecar asks: the keys are looked up in a table made once.
    static const std::unordered_map<std::string, OpisMember> byKey = [] {
        std::unordered_map<std::string, OpisMember> m;
        for (OpisMember f : kReadFields) m.try_emplace(readKeyOf(f), f);  // the first wins
        return m;
    }();
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second;
}

// Whether a byte is a Polish letter in Windows-1250 or in Mazovia, by the one letter table.
// Four bytes (0x8F, 0x9C, 0xA3, 0xA5) are a letter in both and tell nothing.
// Both are asked for every byte of every value, so they are answered from tables made once.
struct LetterTables {
    std::array<bool, 256> win1250{}, mazovia{};
    LetterTables() {
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            win1250[b] = services::Win1250ToMazovia(std::string_view(&c, 1))[0] != c;
            mazovia[b] = services::MazoviaToWin1250(std::string_view(&c, 1))[0] != c;
        }
    }
};
const LetterTables& letterTables() {
    static const LetterTables tables;
    return tables;
}
bool isWin1250Letter(char c) {
    return letterTables().win1250[static_cast<unsigned char>(c)];
}
bool isMazoviaLetter(char c) {
    return letterTables().mazovia[static_cast<unsigned char>(c)];
}

// The cue time an exact line ("TOTMS" upper-cased) belongs to, or -1.
int exactLineOfKey(const std::string& key) {
    if (key.size() != 5) return -1;
    for (std::size_t i = 0; i < kCueTimeCount; ++i) {
        if (services::UpperCasedAscii(kCueTimeNames[i]) == key) return static_cast<int>(i);
    }
    return -1;
}

bool hasEndingLetter(const std::string& mix) {
    return mix.find_first_of("CFcf") != std::string::npos;
}

}  // namespace

const std::array<SidecarLine, kSidecarLineCount> kSidecarLines = {{
    {"Lit=", nullptr, kNoTime, 0},
    {"Tyt=", &OpisType::Tyt, kNoTime, 62},
    {"Pta=", &OpisType::Pta, kNoTime, 50},
    {"Wyk=", &OpisType::Wyk, kNoTime, 50},
    {"Sol=", &OpisType::Sol, kNoTime, 40},
    {"Kom=", &OpisType::Kom, kNoTime, 60},
    {"Aut=", &OpisType::Aut, kNoTime, 60},
    {"Pro=", &OpisType::Pro, kNoTime, 60},
    {"Wyd=", &OpisType::Wyd, kNoTime, 60},
    {"Rok=", &OpisType::Rok, kNoTime, 4},
    {"Kod=", &OpisType::Kod, kNoTime, 11},
    {"Ktg=", &OpisType::Ktg, kNoTime, 9},
    {"BPM=", &OpisType::Bpm, kNoTime, 3},
    {"Zak=", &OpisType::Zak, kNoTime, 1},
    {"Tmc=", &OpisType::Tmc, kNoTime, 20},
    {"Tmi=", &OpisType::Tmi, kNoTime, 20},
    {"Tmo=", &OpisType::Tmo, kNoTime, 20},
    {"Gen=", &OpisType::Gen, kNoTime, 20},
    {"Era=", &OpisType::Era, kNoTime, 20},
    {"Typ=", &OpisType::Typ, kNoTime, 20},
    {"Nas=", &OpisType::Nas, kNoTime, 20},
    {"Ope=", &OpisType::Ope, kNoTime, 1},
    {"Nar=", &OpisType::Nar, kNoTime, 3},
    {"Jak=", &OpisType::Jak, kNoTime, 2},
    {"Tot=", nullptr, 0, 9},
    {"Int=", nullptr, 1, 9},
    {"Out=", nullptr, 2, 9},
    {"Mix=", nullptr, 3, 11},
    {"NwP=", nullptr, 4, 9},
    {"NwK=", nullptr, 5, 9},
    {"FIn=", nullptr, 6, 9},
    {"FOu=", nullptr, 7, 9},
    {"LpP=", nullptr, 8, 9},
    {"LpK=", nullptr, 9, 9},
    {"FrP=", nullptr, 10, 9},
    {"FrK=", nullptr, 11, 9},
}};

std::string SidecarPathOf(const std::string& recordingPath) {
    return services::CompanionPathOf(recordingPath, ".DAT");
}

std::string SidecarText(const SygnalType& sygnal, const OpisType& opis) {
    std::string text;
    for (const SidecarLine& line : kSidecarLines) {
        std::string value;
        if (line.Member != nullptr) {
            value = opis.*line.Member;
        } else if (line.TimeIndex >= 0) {
            value = services::FormatStoredCueTime(sygnal.*kCueTimeMembers[line.TimeIndex]);
        }
        // A line break or any other control character in a value would start a line of its
        // own (a field the description never had): the sidecar never holds one.
        for (char& c : value) {
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        }
        const std::string key = line.Key;
        text += (key + value).substr(0, key.size() + line.Capacity);
        text += "\r\n";
    }
    // The exact milliseconds of the times the old text form cannot hold, after its lines.
    for (std::size_t i = 0; i < kCueTimeCount; ++i) {
        const int32_t ms = sygnal.*kCueTimeMembers[i];
        if (HasExactCueLine(ms)) {
            text += std::string(kCueTimeNames[i]) + "=" + std::to_string(ms) + "\r\n";
        }
    }
    return text;
}

OpisMember CueTextMember(std::size_t index) {
    return kCueTextMembers[index];
}

bool HasExactCueLine(int32_t ms) {
    return ms >= services::kHourMs;
}

std::optional<int32_t> ExactCueValue(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

int32_t CueTimeOf(const OpisType& opis, std::size_t index) {
    const std::string& text = (opis.*kCueTextMembers[index]).str();
    const int32_t exact = opis.ExactCueMs[index];
    // The exact value holds while the text is still the one written with it; a text changed
    // since (by the old workstation, or typed) means what it says.
    if (exact != kNoExactCueTime && services::FormatStoredCueTime(exact) == text) return exact;
    return services::ParseCueTime(text);
}

void WriteSidecar(const SygnalType& sygnal, const OpisType& opis) {
    DescriptionFiles files;
    files.RecordingPath = sygnal.FileName;
    files.SidecarText = SidecarText(sygnal, StoredOpis(opis));
    if (platform::DosError e = SaveDescriptionFiles(files)) throw services::EInOutError(e);
}

std::string SidecarValueAsMazovia(std::string_view value) {
    bool win1250 = false;
    for (const char c : value) {
        const bool inWin1250 = isWin1250Letter(c);
        const bool inMazovia = isMazoviaLetter(c);
        if (inMazovia && !inWin1250) return std::string(value);
        if (inWin1250 && !inMazovia) win1250 = true;
    }
    return win1250 ? services::Win1250ToMazovia(value) : std::string(value);
}

void ReadSidecarText(const std::string& text, OpisType& opis) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(i, std::min(end - i, kMaxSidecarLine));
        i = end;
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;

        if (!line.empty() && line.back() == '\0') line.pop_back();
        const std::string key = services::IniKeyOf(line);
        if (OpisMember m = fieldOfKey(key); m != nullptr && !key.empty()) {
            opis.*m = SidecarValueAsMazovia(services::IniValueOf(line));
        } else if (const int t = exactLineOfKey(key); t >= 0) {
            const std::optional<int32_t> ms = ExactCueValue(services::IniValueOf(line));
            opis.ExactCueMs[static_cast<std::size_t>(t)] = ms ? *ms : kNoExactCueTime;
        }
        // An old mix value carries the ending letter behind the time.
        if (hasEndingLetter(opis.Mix)) {
            const std::string mix = opis.Mix;
            opis.Zak = mix.substr(mix.size() - 1);
            opis.Mix = mix.substr(0, mix.size() >= 2 ? mix.size() - 2 : 0);
        }
    }
}

void ReadSidecar(SygnalType& sygnal, OpisType& opis, bool recordingSpeltExactly) {
    platform::File f;
    // Not opened yet: the exact spelling is tried first only where the recording has it.
    platform::DosError err = platform::errFileNotFound;
    if (recordingSpeltExactly) {
        err = f.openExact(services::ExactCompanionPathOf(sygnal.FileName, ".DAT"));
    }
    if (err != 0) {
        // The recording's own sidecar only: beside a case twin (take.wav beside TAKE.WAV) the
        // twin's TAKE.DAT is never read as this recording's description.
        const std::string own = services::OwnCompanionPath(sygnal.FileName, ".DAT");
        err = own.empty() ? platform::errFileNotFound
                          : f.open(own, platform::FileAccess::ReadOnly);
    }
    if (err == platform::errFileNotFound || err == platform::errPathNotFound) {
        opis.Tyt = kNoDescriptionTitle;
        opis.PlaceholderTitle = true;
        return;
    }
    std::string text;
    if (err == 0) {
        f.setReadAhead(true);  // size and text in one read
        int64_t size = 0;
        err = f.size(size);
        if (err == 0) {
            text.resize(static_cast<std::size_t>(
                std::min<int64_t>(size, static_cast<int64_t>(kMaxSidecarRead))));
            err = f.readExact(text.data(), text.size());
        }
        const platform::DosError closeErr = f.close();
        if (err == 0) err = closeErr;
    }
    if (err != 0) throw services::EInOutError(err);
    ReadSidecarText(text, opis);
    LastIoError = platform::errNone;
    OpisToTimes(opis, sygnal);
}

void TimesToOpis(const SygnalType& sygnal, OpisType& opis) {
    for (std::size_t i = 0; i < kCueTimeCount; ++i) {
        // The ShortText capacity (9, or 11 for Mix) does the cut.
        const int32_t ms = sygnal.*kCueTimeMembers[i];
        opis.*kCueTextMembers[i] = services::FormatStoredCueTime(ms);
        opis.ExactCueMs[i] = HasExactCueLine(ms) ? ms : kNoExactCueTime;
    }
}

void OpisToTimes(OpisType& opis, SygnalType& sygnal) {
    if (opis.Mix.size() == 1) {
        opis.Mix = "00:0" + opis.Mix.str() + ".000";
    } else if (opis.Mix.size() == 2) {
        opis.Mix = "00:" + opis.Mix.str() + ".000";
    }
    for (std::size_t i = 0; i < kCueTimeCount; ++i) {
        sygnal.*kCueTimeMembers[i] = CueTimeOf(opis, i);
    }
}

}  // namespace descriptions
