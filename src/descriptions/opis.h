// The records that carry a recording's description through the program: SygnalType (one
// recording: file, kind, format, audio position, cue times), SygnalWAVType (the canonical WAVE
// header) and OpisType (82 short texts, Mazovia code page), with the shared CurrentOpis and
// LastIoError.
#pragma once

#include <array>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/doserror.h"
#include "services/cappedtext.h"

namespace descriptions {

// ---- Kind codes ---------------------------------------------------------------------------
constexpr uint8_t kindSig = 11;  // placeholder for a missing signal file (".SIG")
constexpr uint8_t kindWav = 12;  // WAVE file
constexpr uint8_t kindMp2 = 21;  // MPEG layer II
constexpr uint8_t kindMp3 = 31;  // MPEG layer III

// Kinds 21 to 24 and 31 count as MPEG wherever MPEG is told from the rest.
constexpr bool IsMpegKind(uint8_t kind) {
    return (kind >= 21 && kind <= 24) || kind == 31;
}

// The description fields are capped texts (services/cappedtext.h): a longer value is cut on
// assignment, never refused, to the capacity of the field it is assigned to.
using ShortText = services::CappedText;

// ---- SygnalType ----------------------------------------------------------------------------
// One recording as the program handles it. Positions and lengths of the audio data are in
// 16-bit words (byte offset / 2); the twelve cue times are milliseconds, -1 when unset.
struct SygnalType {
    std::string Name;      // the recording's name as the catalog passes it
    std::string FileName;  // full path (Windows-1250)
    uint8_t Kind = 0;
    uint16_t FormatTag = 0;
    uint32_t FmtSize = 0;
    ShortText Title{62};
    uint16_t PlayRate = 0;    // the rate raised into its 32000/44100/48000 family
    uint8_t RateFactor = 0;   // PlayRate / SampleRate: 1, 2 or 4
    uint16_t SampleRate = 0;  // Hz; durations are computed from it
    uint16_t Channels = 0;
    uint16_t BitsPerSample = 0;
    int32_t DataStart = 0;   // words
    int32_t DataLength = 0;  // words
    int32_t DataEnd = 0;     // words
    int32_t Position = 0;    // words
    uint16_t BitRate = 0;    // MPEG kbit/s; 1 for WAVE and placeholders
    uint8_t Changed = 0;
    int32_t TotMs = 0;
    int32_t IntMs = 0;
    int32_t OutMs = 0;
    int32_t MixMs = 0;
    int32_t NwPMs = 0;
    int32_t NwKMs = 0;
    int32_t FInMs = 0;
    int32_t FOuMs = 0;
    int32_t LpPMs = 0;
    int32_t LpKMs = 0;
    int32_t FrPMs = 0;
    int32_t FrKMs = 0;
    // Our addition: the duration a variable bit rate MPEG file's "Xing" or "VBRI" header gives
    // through its frame count, or -1. Such a file has no single bit rate to divide by; a
    // constant bit rate file (also one with a CBR "Info" header) is timed by its bit rate.
    int32_t FrameCountMs = -1;
    // Our additions: what the file itself says, for the technical data and the duration. The
    // rate fields above hold the rate family (a 96 kHz file counts as 44100 there); the
    // 16-bit word counts stop at 4 GB and assume 16-bit samples.
    uint32_t FileSampleRate = 0;  // Hz as stored in the file (WAVE "fmt ", MPEG header)
    uint16_t BlockAlign = 0;      // WAVE: bytes per sample frame, all channels
    int64_t DataBytes = 0;        // bytes of audio data
};

// The twelve cue times in their fixed order (TotMs ... FrKMs), for code that treats them alike.
constexpr std::size_t kCueTimeCount = 12;
using CueTimeMember = int32_t SygnalType::*;
extern const std::array<CueTimeMember, kCueTimeCount> kCueTimeMembers;
extern const std::array<const char*, kCueTimeCount> kCueTimeNames;  // "TotMs", ...

constexpr int32_t kNoExactCueTime = INT32_MIN;
constexpr std::array<int32_t, kCueTimeCount> kNoExactCueTimes = {
    kNoExactCueTime, kNoExactCueTime, kNoExactCueTime, kNoExactCueTime,
    kNoExactCueTime, kNoExactCueTime, kNoExactCueTime, kNoExactCueTime,
    kNoExactCueTime, kNoExactCueTime, kNoExactCueTime, kNoExactCueTime};

// ---- SygnalWAVType -------------------------------------------------------------------------
constexpr std::size_t kWaveHeaderSize = 44;
struct SygnalWAVType {
    std::string Name;
    std::string FileName;
    std::array<uint8_t, kWaveHeaderSize> Header{};
};

// ---- OpisType ------------------------------------------------------------------------------
// All descriptive texts of a recording, in the Mazovia code page. Capacities are bytes.
// What a description chunk held when it was read (our addition). The Mazovia and
// Windows-1250 tables are not one-to-one beyond the Polish letters, so a field nobody changed
// is written back with the bytes it was read with; items of other programs are carried.
struct InfoChunkOrigin {
    // Items the description takes back: id and value bytes (Windows-1250, no final zero).
    std::vector<std::pair<std::string, std::string>> Values;
    // Items of other programs: id and the whole item (id, size, value, pad), in file order.
    std::vector<std::pair<std::string, std::string>> Foreign;
};

struct OpisType {
    ShortText Iarl{1}, Iart{1}, Icms{1};
    ShortText Tyt{62};
    ShortText Icop{15};
    ShortText Crd{10};
    ShortText Icrp{1}, Idim{1}, Idpi{1};
    ShortText Eng{20};
    ShortText Ignr{1};
    ShortText Key{62};
    ShortText Ilgt{1}, Imed{1}, Inam{1}, Iplt{1}, Iprd{1}, Isbj{1};
    ShortText Sft{20};
    ShortText Ishp{1}, Isrc{1}, Isrf{1}, Itch{1};
    ShortText Pta{50}, Wyk{50}, Sol{40}, Kom{60}, Aut{60};
    ShortText Zak{1};
    ShortText Pro{60}, Wyd{60};
    ShortText Rok{4}, Kod{11}, Bpm{3}, Ktg{9};
    ShortText Tmc{20}, Tmi{20}, Tmo{20}, Gen{20}, Era{20}, Typ{20}, Nas{20};
    ShortText Ope{1}, Nar{3}, Jak{2};
    ShortText Tot{9}, Int{9}, Out{9}, Mix{11}, NwP{9}, NwK{9}, FIn{9}, FOu{9}, LpP{9}, LpK{9},
        FrP{9}, FrK{9};
    ShortText Prg{60}, Obw{2}, Dah{1}, Arh{1};
    ShortText Dyr{50}, Ork{50}, Cho{50}, Wy2{50}, Wy3{50};
    ShortText Ncd{1}, Cas{8}, Kat{8}, Nad{8};
    ShortText A1z{9}, A2z{9}, A3z{9}, A4z{9}, A5z{9}, A6z{9};
    ShortText A1t{8}, A2t{8}, A3t{8}, A4t{8}, A5t{8}, A6t{8};
    // The exact milliseconds of cue times of an hour and more (our addition), in the order of
    // kCueTimeMembers, kNoExactCueTime where the cue text alone tells the time. The cue texts
    // hold the form the old workstation reads (services::FormatStoredCueTime); a text that
    // still is what the exact value gives means that value, one changed since means itself.
    std::array<int32_t, kCueTimeCount> ExactCueMs = kNoExactCueTimes;
    InfoChunkOrigin Origin;
    // Tyt holds the placeholder a recording without any description is shown with (our
    // addition): a display state, never stored as the title.
    bool PlaceholderTitle = false;
};

// The title shown for a recording with neither a sidecar nor a title item.
constexpr const char* kNoDescriptionTitle = "Nie ma opisu";
// What a save stores of opis: the placeholder title, left as it was shown, becomes empty.
OpisType StoredOpis(const OpisType& opis);

using OpisMember = ShortText OpisType::*;

// One field of OpisType by name, in declaration order; used by the tool and the tests.
struct OpisFieldInfo {
    const char* Name;  // "Tyt"
    OpisMember Member;
};
constexpr std::size_t kOpisFieldCount = 82;
extern const std::array<OpisFieldInfo, kOpisFieldCount> kOpisFields;

// The field of that name (exact case), or nullptr.
const OpisFieldInfo* FindOpisField(std::string_view name);

// ---- Shared state --------------------------------------------------------------------------
// The single shared description: every load fills it, every save writes it. One per thread,
// so that a batch can load recordings on several threads at once (the program's forms all
// work on one).
extern thread_local OpisType CurrentOpis;

// Result of the last file operation that records one on this thread: errNone, the
// platform's DOS-style error number, or errBadFormat for a file whose format is not
// acceptable.
extern thread_local platform::DosError LastIoError;

// Empties all 82 fields and forgets the chunk they came from.
void ClearOpis(OpisType& rec);

}  // namespace descriptions
