// Writer and reader of the "LIST"/"INFO" description chunk.
#include "descriptions/infochunk.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "descriptions/wavewriter.h"
#include "platform/file.h"
#include "services/texthelpers.h"

namespace descriptions {

// Each entry pairs a four-character id with the OpisType member it carries. BuildInfoChunk writes
// non-empty fields in this order. readItems takes back only entries with Read true; an item whose
// entry has Read false is kept whole in Origin.Foreign.
const std::array<InfoItemInfo, kInfoItemCount> kInfoItems = {{
    {"IARL", &OpisType::Iarl, false}, {"IART", &OpisType::Iart, false},
    {"ICMS", &OpisType::Icms, false}, {"ICMT", &OpisType::Tyt, true},
    {"ICOP", &OpisType::Icop, false}, {"ICRD", &OpisType::Crd, true},
    {"ICRP", &OpisType::Icrp, false}, {"IDIM", &OpisType::Idim, false},
    {"IDPI", &OpisType::Idpi, false}, {"IENG", &OpisType::Eng, true},
    {"IGNR", &OpisType::Ignr, false}, {"IKEY", &OpisType::Key, true},
    {"ILGT", &OpisType::Ilgt, false}, {"IMED", &OpisType::Imed, false},
    {"INAM", &OpisType::Inam, false}, {"IPLT", &OpisType::Iplt, false},
    {"IPRD", &OpisType::Iprd, false}, {"ISBJ", &OpisType::Isbj, false},
    {"ISFT", &OpisType::Sft, true},   {"ISHP", &OpisType::Ishp, false},
    {"ISRC", &OpisType::Isrc, false}, {"ISRF", &OpisType::Isrf, false},
    {"ITCH", &OpisType::Itch, false}, {"ipta", &OpisType::Pta, true},
    {"iwyk", &OpisType::Wyk, true},   {"isol", &OpisType::Sol, true},
    {"ikom", &OpisType::Kom, true},   {"iaut", &OpisType::Aut, true},
    {"izak", &OpisType::Zak, true},   {"ipro", &OpisType::Pro, true},
    {"iwyd", &OpisType::Wyd, true},   {"irok", &OpisType::Rok, true},
    {"ikod", &OpisType::Kod, true},   {"ibpm", &OpisType::Bpm, true},
    {"iktg", &OpisType::Ktg, true},   {"itot", &OpisType::Tot, true},
    {"itin", &OpisType::Int, true},   {"itou", &OpisType::Out, true},
    {"itmx", &OpisType::Mix, true},   {"itnp", &OpisType::NwP, true},
    {"itnk", &OpisType::NwK, true},   {"itfi", &OpisType::FIn, true},
    {"itfo", &OpisType::FOu, true},   {"itlp", &OpisType::LpP, true},
    {"itlk", &OpisType::LpK, true},   {"itfp", &OpisType::FrP, true},
    {"itfk", &OpisType::FrK, true},   {"iprg", &OpisType::Prg, true},
    {"iobw", &OpisType::Obw, true},   {"idah", &OpisType::Dah, true},
    {"iarh", &OpisType::Arh, true},   {"idyr", &OpisType::Dyr, true},
    {"iork", &OpisType::Ork, true},   {"icho", &OpisType::Cho, true},
    {"iwy2", &OpisType::Wy2, true},   {"iwy3", &OpisType::Wy3, true},
    {"incd", &OpisType::Ncd, true},   {"icas", &OpisType::Cas, true},
    {"ikat", &OpisType::Kat, true},   {"inad", &OpisType::Nad, true},
    {"iA1z", &OpisType::A1z, true},   {"iA1t", &OpisType::A1t, true},
    {"iA2z", &OpisType::A2z, true},   {"iA2t", &OpisType::A2t, true},
    {"iA3z", &OpisType::A3z, true},   {"iA3t", &OpisType::A3t, true},
    {"iA4z", &OpisType::A4z, true},   {"iA4t", &OpisType::A4t, true},
    {"iA5z", &OpisType::A5z, true},   {"iA5t", &OpisType::A5t, true},
    {"iA6z", &OpisType::A6z, true},   {"iA6t", &OpisType::A6t, true},
}};

namespace {

// The exact milliseconds of long cue times (sidecar.h), one item beside each time item: "ix"
// and the last two letters of the time's own id, in the order of kCueTimeMembers.
constexpr std::array<const char*, kCueTimeCount> kExactTimeIds = {
    "ixot", "ixin", "ixou", "ixmx", "ixnp", "ixnk", "ixfi", "ixfo", "ixlp", "ixlk", "ixfp", "ixfk",
};

// Returns the id's position in kExactTimeIds, which is also its index into ExactCueMs, or -1. Ids
// of another length are rejected first, so memcmp never reads past a shorter id.
int exactTimeIndex(std::string_view id) {
    if (id.size() != 4) return -1;
    for (std::size_t i = 0; i < kCueTimeCount; ++i) {
        if (std::memcmp(id.data(), kExactTimeIds[i], 4) == 0) return static_cast<int>(i);
    }
    return -1;
}

const InfoItemInfo* itemOf(std::string_view id) {
    // Every id is four characters: compared as such, without measuring the table's texts.
    if (id.size() != 4) return nullptr;
    for (const InfoItemInfo& item : kInfoItems) {
        if (std::memcmp(id.data(), item.Id, 4) == 0) return &item;
    }
    return nullptr;
}

// An id whose value the description takes (it is written back from the field, if at all).
bool takenId(std::string_view id) {
    // "intr" and "imix" have no table entry but storeItem parses them into Int and Mix, and
    // exact-time items set ExactCueMs. So all three count as taken and are never carried as
    // foreign bytes.
    if (id == "intr" || id == "imix" || exactTimeIndex(id) >= 0) return true;
    const InfoItemInfo* item = itemOf(id);
    return item != nullptr && item->Read;
}

// One item from value bytes that are Windows-1250 already.
std::string itemFromWin1250(std::string_view id, const std::string& bytes) {
    // The size counts the value and its terminating zero, and an odd size gets a pad byte to keep
    // items on even offsets. For example, "12" gives n = 3 plus one pad byte, and "120" gives n =
    // 4 with none.
    std::string value = bytes;
    value.push_back('\0');
    const uint32_t n = static_cast<uint32_t>(value.size());
    std::string item = FourCC(id) + U32Bytes(n) + value;
    if (n & 1) item.push_back('\0');
    return item;
}

// The bytes a field was read with, when its text is still what they gave.
const std::string* unchangedBytes(const OpisType& opis, const InfoItemInfo& item) {
    // The field counts as unchanged when its raw bytes, converted to Mazovia and cut to the
    // field's capacity, equal its text. A value the field truncated on reading therefore still
    // matches and is written back with its original bytes.
    const std::string* raw = nullptr;
    for (const auto& [id, bytes] : opis.Origin.Values) {
        if (id == item.Id) raw = &bytes;  // a later item wins, as on reading
    }
    if (raw == nullptr) return nullptr;
    std::string text = services::Win1250ToMazovia(*raw);
    const ShortText& field = opis.*item.Member;
    text.resize(std::min(text.size(), field.capacity()));
    return field == text ? raw : nullptr;
}

}  // namespace

// Items go in three groups: table fields, then exact cue milliseconds, then other programs' items.
std::string BuildInfoChunk(const OpisType& opis) {
    std::string items;
    for (const InfoItemInfo& item : kInfoItems) {
        const ShortText& field = opis.*item.Member;
        if (field.empty()) continue;
        if (const std::string* raw = unchangedBytes(opis, item)) {
            items += itemFromWin1250(item.Id, *raw);
        } else {
            items += InfoItemBytes(item.Id, field);
        }
    }
    for (std::size_t i = 0; i < kCueTimeCount; ++i) {
        // Only beside the text written with it: a time typed since means its text.
        const int32_t exact = opis.ExactCueMs[i];
        if (exact == kNoExactCueTime || !HasExactCueLine(exact)) continue;
        if ((opis.*CueTextMember(i)).str() != services::FormatStoredCueTime(exact)) continue;
        // For example, an exact 83456 becomes the value "83456" with its zero, n = 6, with no pad.
        items += itemFromWin1250(kExactTimeIds[i], std::to_string(exact));
    }
    for (const auto& [id, whole] : opis.Origin.Foreign) {
        // A standard item this program writes itself replaces the one it carried.
        const InfoItemInfo* own = itemOf(id);
        if (own != nullptr && !(opis.*own->Member).empty()) continue;
        // whole already holds the item's header and pad byte as readItems stored it.
        items += whole;
    }
    if (items.empty()) return {};
    // The size field counts the "INFO" type as well as the items, hence the + 4.
    return "LIST" + U32Bytes(static_cast<uint32_t>(items.size() + 4)) + "INFO" + items;
}

platform::DosError WriteInfoChunk(const std::string& path, const OpisType& opis) {
    return RewriteWaveChunks(path, BuildInfoChunk(opis));
}

namespace {

// A whole number as the legacy second items hold it: optional spaces, a sign, digits.
std::optional<int64_t> wholeNumber(const std::string& t) {
    // For example, " -12" gives -12, while "+", "1a" and "5 " give nothing. The check after each
    // digit stops values beyond INT32_MAX before they can grow further.
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        if (v > INT32_MAX) return std::nullopt;
    }
    return negative ? -v : v;
}

// Whole seconds of the legacy items as a cue-time text.
std::string legacySeconds(const std::string& t, int64_t s) {
    // The text t is used, not s. So "7" gives "00:07.000", "42" gives "00:42.000", and anything
    // over 59 becomes "01:00.000".
    if (s < 10) return "00:0" + t + ".000";
    if (s <= 59) return "00:" + t + ".000";
    return "01:00.000";
}

// An id matching none of the three kinds is ignored. A legacy value that is not a whole number
// leaves Int or Mix as it was. An unparsable exact time resets its slot to kNoExactCueTime.
void storeItem(const char id[4], const std::string& value, OpisType& opis) {
    const std::string_view key(id, 4);
    if (key == "intr" || key == "imix") {
        const std::optional<int64_t> s = wholeNumber(value);
        if (!s) return;
        (key == "intr" ? opis.Int : opis.Mix) = legacySeconds(value, *s);
        return;
    }
    if (const int t = exactTimeIndex(key); t >= 0) {
        const std::optional<int32_t> ms = ExactCueValue(value);
        opis.ExactCueMs[static_cast<std::size_t>(t)] = ms ? *ms : kNoExactCueTime;
        return;
    }
    for (const InfoItemInfo& item : kInfoItems) {
        if (item.Read && key == item.Id) {
            opis.*item.Member = value;
            return;
        }
    }
}

// The items of a description chunk body.
void readItems(const std::string& body, OpisType& opis) {
    // Origin is cleared so that Values and Foreign describe only this chunk. An item whose
    // declared size runs past the body ends the walk, and the items before it are kept.
    opis.Origin = InfoChunkOrigin{};
    std::size_t i = 0;
    while (body.size() - i >= 8) {
        const std::size_t start = i;
        const std::string id = body.substr(i, 4);
        const uint32_t n = GetU32(reinterpret_cast<const uint8_t*>(body.data() + i + 4));
        i += 8;
        if (n > body.size() - i) break;  // cut short by the end of the chunk
        const std::string_view bytes(body.data() + i, n);
        i += n;
        // The pad byte is skipped only when present, so a chunk whose last item lacks it still
        // ends cleanly.
        if ((n & 1) && i < body.size()) ++i;
        if (!takenId(id)) {
            // Carried as it stands; a missing last pad byte is supplied.
            std::string whole = body.substr(start, i - start);
            if (whole.size() & 1) whole.push_back('\0');
            opis.Origin.Foreign.emplace_back(id, std::move(whole));
            continue;
        }
        // The last byte is taken as the terminating zero and dropped; for example, n = 6 "83456\0"
        // gives "83456". Values that convert to empty are skipped, so they neither overwrite a
        // field nor enter Origin.Values.
        if (n > kMaxInfoValue || n == 0) continue;
        const std::string raw(bytes.substr(0, n - 1));
        const std::string value = services::Win1250ToMazovia(raw);
        if (value.empty()) continue;
        storeItem(id.data(), value, opis);
        // Only table ids record raw bytes, since unchangedBytes looks up nothing else.
        if (itemOf(id) != nullptr) opis.Origin.Values.emplace_back(id, raw);
    }
}

[[nodiscard]] platform::DosError readInfo(platform::File& f, OpisType& opis) {
    const RiffLayout L = ScanRiffLayout(f);
    if (L.IoError != 0) return L.IoError;
    return ReadInfoChunkOf(f, L, opis);
}

}  // namespace

platform::DosError ReadInfoChunkOf(platform::File& f, const RiffLayout& L, OpisType& opis) {
    for (const RiffChunk& c : L.Chunks) {
        if (!c.IsInfoList()) continue;
        // The chunk size includes the four-byte "INFO" type, hence the - 4 and the + 4. A size
        // below 4 gives an empty body. Only the first INFO list is read. With none, opis and its
        // Origin are untouched and errNone is returned.
        const int64_t n = std::min<int64_t>(c.Size - 4, kMaxInfoChunkRead);
        std::string body(static_cast<std::size_t>(std::max<int64_t>(0, n)), '\0');
        if (platform::DosError e = f.seek(c.BodyOffset() + 4)) return e;
        if (platform::DosError e = f.readExact(body.data(), body.size())) return e;
        readItems(body, opis);
        break;
    }
    return platform::errNone;
}

void ReadInfoChunk(platform::File& f, OpisType& opis) {
    // Close is always attempted, but its error counts only when reading succeeded, so LastIoError
    // keeps the first failure.
    platform::DosError err = f.seek(0);
    if (err == 0) err = readInfo(f, opis);
    const platform::DosError closeErr = f.close();
    if (err == 0) err = closeErr;
    LastIoError = err;
}

void ReadInfoChunk(platform::File& f, const RiffLayout& layout, OpisType& opis) {
    platform::DosError err =
        layout.IoError != 0 ? layout.IoError : ReadInfoChunkOf(f, layout, opis);
    const platform::DosError closeErr = f.close();
    if (err == 0) err = closeErr;
    LastIoError = err;
}

void ReadInfoChunk(const std::string& path, OpisType& opis) {
    platform::File f;
    // When open fails there is nothing to close, and the open error goes straight to LastIoError.
    platform::DosError err = f.open(path);
    if (err == 0) {
        err = readInfo(f, opis);
        const platform::DosError closeErr = f.close();
        if (err == 0) err = closeErr;
    }
    LastIoError = err;
}

}  // namespace descriptions
