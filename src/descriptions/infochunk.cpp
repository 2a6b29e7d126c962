// Writer and reader of the "LIST"/"INFO" description chunk.
#include "descriptions/infochunk.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "descriptions/riffchunks.h"
#include "descriptions/wavewriter.h"
#include "platform/file.h"
#include "services/texthelpers.h"

namespace descriptions {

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

std::string BuildInfoChunk(const OpisType& opis) {
    std::string items;
    for (const InfoItemInfo& item : kInfoItems) items += InfoItemBytes(item.Id, opis.*item.Member);
    if (items.empty()) return {};
    return "LIST" + U32Bytes(static_cast<uint32_t>(items.size() + 4)) + "INFO" + items;
}

int WriteInfoChunk(const std::string& path, const OpisType& opis) {
    return RewriteWaveChunks(path, BuildInfoChunk(opis));
}

namespace {

// A whole number as the legacy second items hold it: optional spaces, a sign, digits.
std::optional<int64_t> wholeNumber(const std::string& t) {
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
    if (s < 10) return "00:0" + t + ".000";
    if (s <= 59) return "00:" + t + ".000";
    return "01:00.000";
}

void storeItem(const char id[4], const std::string& value, OpisType& opis) {
    const std::string_view key(id, 4);
    if (key == "intr" || key == "imix") {
        const std::optional<int64_t> s = wholeNumber(value);
        if (!s) return;
        (key == "intr" ? opis.Int : opis.Mix) = legacySeconds(value, *s);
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
    std::size_t i = 0;
    while (body.size() - i >= 8) {
        const char* id = body.data() + i;
        const uint32_t n = GetU32(reinterpret_cast<const uint8_t*>(body.data() + i + 4));
        i += 8;
        if (n > body.size() - i) break;  // cut short by the end of the chunk
        if (n <= kMaxInfoValue && n > 0) {
            const std::string value =
                services::Win1250ToMazovia(std::string_view(body.data() + i, n - 1));
            if (!value.empty()) storeItem(id, value, opis);
        }
        i += n;
        if ((n & 1) && i < body.size()) ++i;
    }
}

int readInfo(platform::File& f, OpisType& opis) {
    uint8_t head[12];
    std::size_t got = 0;
    if (int e = f.read(head, 4, got)) return e;
    if (got < 4 || std::memcmp(head, "RIFF", 4) != 0) return 0;
    int64_t len = 0;
    if (int e = f.size(len)) return e;
    int64_t pos = 12;
    for (int steps = 0; pos + 8 <= len && steps < kMaxChunks; ++steps) {
        if (int e = f.seek(pos)) return e;
        if (int e = f.readExact(head, 8)) return e;
        // The walk ends where the writer's scan ends: at bytes that are no chunk header.
        if (!IsPrintableId(head)) break;
        const uint32_t size = GetU32(head + 4);
        if (std::memcmp(head, "LIST", 4) == 0 && size >= 4) {
            if (pos + 12 > len) break;
            if (int e = f.readExact(head + 8, 4)) return e;
            if (std::memcmp(head + 8, "INFO", 4) == 0) {
                const int64_t end = std::min<int64_t>(pos + 8 + static_cast<int64_t>(size), len);
                const int64_t n = std::min<int64_t>(end - (pos + 12), kMaxInfoChunkRead);
                std::string body(static_cast<std::size_t>(std::max<int64_t>(0, n)), '\0');
                if (int e = f.readExact(body.data(), body.size())) return e;
                readItems(body, opis);
                break;
            }
            // A list of another type is stepped over whole, as the writer sees it: walking
            // into it would let a list with broken contents hide the description behind it.
        }
        // No walk reads audio as chunk headers: a data chunk of unknown size ends it.
        if (std::memcmp(head, "data", 4) == 0 && DataRunsToEnd(f, pos + 8, size, len)) break;
        pos += 8 + static_cast<int64_t>(size) + (size & 1);
    }
    return 0;
}

}  // namespace

void ReadInfoChunk(platform::File& f, OpisType& opis) {
    int err = f.seek(0);
    if (err == 0) err = readInfo(f, opis);
    const int closeErr = f.close();
    if (err == 0) err = closeErr;
    LastIoError = static_cast<uint16_t>(err);
}

void ReadInfoChunk(const std::string& path, OpisType& opis) {
    platform::File f;
    int err = f.open(path);
    if (err == 0) {
        err = readInfo(f, opis);
        const int closeErr = f.close();
        if (err == 0) err = closeErr;
    }
    LastIoError = static_cast<uint16_t>(err);
}

}  // namespace descriptions
