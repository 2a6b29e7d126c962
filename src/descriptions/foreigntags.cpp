// Readers of other programs' tags.
#include "descriptions/foreigntags.h"

#include <algorithm>
#include <cstring>

#include "descriptions/infochunk.h"
#include "descriptions/riffchunks.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "services/paths.h"

namespace descriptions {

namespace {

// An ID3v2 tag or INFO body is read only up to this many bytes (1 MiB), whatever its header
// claims; the parsers then see a tag cut short and stop at the first frame or item that runs past
// the end.
constexpr std::size_t kMaxTagRead = 1024 * 1024;

// The code point's range picks the length, from one to four bytes; for example U+00E9 (233) gives
// 0xC3 (0xC0 | 233 >> 6) and then 0xA9 (0x80 | 233 & 0x3F).
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each byte is taken as the code point of the same value, so bytes 0x80 to 0xFF come out as
// two-byte sequences.
std::string latin1ToUtf8(std::string_view s) {
    std::string out;
    for (const char c : s) appendUtf8(out, static_cast<uint8_t>(c));
    return out;
}

// UTF-16 up to its first zero character; a byte order mark decides the order when
// bigEndian is not forced. A lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::string_view s, bool bigEndian) {
    // i skips a byte order mark when there is one; without a mark the caller's bigEndian stands.
    std::size_t i = 0;
    if (s.size() >= 2) {
        const auto b0 = static_cast<uint8_t>(s[0]), b1 = static_cast<uint8_t>(s[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            i = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            i = 2;
        }
    }
    auto unit = [&](std::size_t at) -> uint32_t {
        const auto a = static_cast<uint8_t>(s[at]), b = static_cast<uint8_t>(s[at + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    // An odd last byte is dropped, and a zero unit ends the text.
    for (; i + 1 < s.size(); i += 2) {
        uint32_t u = unit(i);
        if (u == 0) break;
        // A high surrogate followed by a low one makes one code point; for example D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
            const uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Reached only by a surrogate not taken as a pair: a high one at the end or before a
        // non-low unit, or a lone low one.
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        appendUtf8(out, u);
    }
    return out;
}

// Well-formed UTF-8 (pure ASCII included).
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        // n is the number of continuation bytes that the lead byte announces; -1 marks a byte that
        // cannot lead.
        const int n = c < 0x80             ? 0
                      : (c & 0xE0) == 0xC0 ? 1
                      : (c & 0xF0) == 0xE0 ? 2
                      : (c & 0xF8) == 0xF0 ? 3
                                           : -1;
        // A sequence whose continuation bytes would run past the end makes the whole text invalid.
        if (n < 0 || i + n >= s.size()) return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += 1 + n;
    }
    return true;
}

// Trailing spaces and zero bytes go, but only leading spaces, since padded fixed fields end in
// either.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// The first four characters when they are digits ("2019-05-01" gives "2019").
std::string yearOf(const std::string& s) {
    const std::string t = trimmed(s);
    if (t.size() < 4) return {};
    for (int i = 0; i < 4; ++i)
        if (t[i] < '0' || t[i] > '9') return {};
    return t.substr(0, 4);
}

// A text of an ID3v2 frame: encoding byte, then the text (the first of several in 2.4).
std::string id3Text(std::string_view data) {
    // The encoding byte picks the decoder: 1 is UTF-16 with a mark, 2 is UTF-16 big-endian, 3 is
    // UTF-8, and any other is Latin-1. Cutting at the first zero keeps only the first text.
    if (data.empty()) return {};
    const auto enc = static_cast<uint8_t>(data[0]);
    const std::string_view t = data.substr(1);
    switch (enc) {
        case 1:
            return trimmed(utf16ToUtf8(t, false));
        case 2:
            return trimmed(utf16ToUtf8(t, true));
        case 3:
            return trimmed(std::string(t.substr(0, t.find('\0'))));
        default:
            return trimmed(latin1ToUtf8(t.substr(0, t.find('\0'))));
    }
}

// A comment frame: encoding, language (3), a short description ended by a zero of the
// encoding's width, the text.
std::string id3Comment(std::string_view data, bool& described) {
    // Fewer than four bytes leave no room for the encoding byte and the three-byte language.
    if (data.size() < 4) return {};
    const auto enc = static_cast<uint8_t>(data[0]);
    const std::string_view rest = data.substr(4);
    const bool wide = enc == 1 || enc == 2;
    std::size_t end = std::string_view::npos;
    if (wide) {
        // A wide terminator is two zero bytes at an even offset from the start of the description.
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
            if (rest[i] == 0 && rest[i + 1] == 0) {
                end = i;
                break;
            }
    } else {
        end = rest.find('\0');
    }
    // A comment whose description never ends has no text.
    if (end == std::string_view::npos) return {};
    described = end > (wide ? 2u : 0u);  // more than a byte order mark
    // The encoding byte goes back in front so that id3Text decodes the text with the frame's own
    // encoding.
    std::string text = std::string(1, static_cast<char>(enc));
    text += rest.substr(end + (wide ? 2 : 1));
    return id3Text(text);
}

// Undoes the unsynchronisation: every 0xFF 0x00 loses its 0x00.
std::string resynchronised(std::string_view s) {
    // For example FF 00 E0 becomes FF E0; a lone FF, or one at the end, stays as it is.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (static_cast<uint8_t>(s[i]) == 0xFF && i + 1 < s.size() && s[i + 1] == 0) ++i;
    }
    return out;
}

// Each byte gives its low seven bits; for example 00 00 02 01 gives 2 << 7 | 1 = 257.
uint32_t syncsafe(const uint8_t* p) {
    return (p[0] & 0x7Fu) << 21 | (p[1] & 0x7Fu) << 14 | (p[2] & 0x7Fu) << 7 | (p[3] & 0x7Fu);
}

uint32_t bigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The first value found wins, so whichever source a reader parses first takes precedence over the
// later ones.
void setIfEmpty(std::string& field, const std::string& value) {
    if (field.empty()) field = value;
}

}  // namespace

void ParseId3v2(const std::string& tag, ForeignTags& out) {
    // The header is "ID3", the major version at byte 3, flags at byte 5 and a syncsafe body size
    // at bytes 6 to 9; that size is clamped to the bytes actually read.
    if (tag.size() < 10 || tag.compare(0, 3, "ID3") != 0) return;
    const auto* h = reinterpret_cast<const uint8_t*>(tag.data());
    const int version = h[3];
    if (version < 2 || version > 4) return;
    const uint8_t flags = h[5];
    const std::size_t size = std::min<std::size_t>(syncsafe(h + 6), tag.size() - 10);
    std::string body = tag.substr(10, size);
    // In 2.2 and 2.3 unsynchronisation applies to the whole tag; 2.4 marks it per frame instead,
    // as handled further down.
    if ((flags & 0x80) && version < 4) body = resynchronised(body);
    std::size_t pos = 0;
    if ((flags & 0x40) && version >= 3 && body.size() >= 4) {  // extended header
        const auto* e = reinterpret_cast<const uint8_t*>(body.data());
        // In 2.3 the extended header's size leaves out its own four size bytes, hence the 4 +; in
        // 2.4 the syncsafe size counts them.
        pos = version == 3 ? 4 + bigEndian(e, 4) : syncsafe(e);
    }
    const std::size_t idSize = version == 2 ? 3 : 4;
    const std::size_t headSize = version == 2 ? 6 : 10;
    // True while the comment kept can still be replaced by one without a description; the first
    // comment is taken anyway because out.Comment is empty.
    bool commentDescribed = true;
    while (pos + headSize <= body.size()) {
        const auto* f = reinterpret_cast<const uint8_t*>(body.data() + pos);
        // A zero byte where a frame id would start marks the padding, after which no frames
        // follow.
        if (f[0] == 0) break;  // padding
        const std::string id(body.data() + pos, idSize);
        // The frame size is three plain bytes in 2.2, four plain bytes in 2.3 and four syncsafe
        // bytes in 2.4.
        const uint32_t n = version == 2   ? bigEndian(f + 3, 3)
                           : version == 3 ? bigEndian(f + 4, 4)
                                          : syncsafe(f + 4);
        const uint16_t frameFlags = version == 2 ? 0 : static_cast<uint16_t>(f[8] << 8 | f[9]);
        pos += headSize;
        // A frame that claims more than the body holds ends the walk, and frames already read keep
        // their values.
        if (n > body.size() - pos) break;  // cut short
        std::string data = body.substr(pos, n);
        pos += n;
        // Compressed or encrypted frames are not for us.
        if (version == 3 && (frameFlags & 0x00C0)) continue;
        if (version == 4 && (frameFlags & 0x000C)) continue;
        // Optional prefixes are removed before decoding: the group id byte, in 2.4 the frame's own
        // unsynchronisation, and the four-byte data length indicator.
        if (version == 3 && (frameFlags & 0x0020)) data.erase(0, 1);  // group id
        if (version == 4 && (frameFlags & 0x0040)) data.erase(0, 1);  // group id
        if (version == 4 && (frameFlags & 0x0002)) data = resynchronised(data);
        if (version == 4 && (frameFlags & 0x0001))
            data.erase(0, std::min<std::size_t>(4, data.size()));

        // 2.3 and 2.4 ids and the three-letter 2.2 ids map onto the same fields.
        if (id == "TIT2" || id == "TT2")
            setIfEmpty(out.Title, id3Text(data));
        else if (id == "TPE1" || id == "TP1")
            setIfEmpty(out.Performer, id3Text(data));
        else if (id == "TALB" || id == "TAL")
            setIfEmpty(out.Album, id3Text(data));
        else if (id == "TCOM" || id == "TCM")
            setIfEmpty(out.Composer, id3Text(data));
        else if (id == "TYER" || id == "TDRC" || id == "TYE")
            setIfEmpty(out.Year, yearOf(id3Text(data)));
        else if (id == "COMM" || id == "COM") {
            // The comment without a description is the comment; others only when none is.
            bool described = false;
            const std::string c = id3Comment(data, described);
            // For example a described "iTunNORM" comment is kept until a comment without a
            // description arrives; after that, no later comment replaces it.
            if (!c.empty() && (out.Comment.empty() || (commentDescribed && !described))) {
                out.Comment = c;
                commentDescribed = described;
            }
        }
    }
}

void ParseId3v1(const std::string& t, ForeignTags& out) {
    // The layout is title 3..32, performer 33..62, album 63..92, year 93..96 and comment 97..126;
    // other sizes or a missing "TAG" are ignored.
    if (t.size() != 128 || t.compare(0, 3, "TAG") != 0) return;
    auto field = [&](std::size_t at, std::size_t n) {
        const std::string raw = t.substr(at, n);
        return trimmed(latin1ToUtf8(raw.substr(0, raw.find('\0'))));
    };
    setIfEmpty(out.Title, field(3, 30));
    setIfEmpty(out.Performer, field(33, 30));
    setIfEmpty(out.Album, field(63, 30));
    setIfEmpty(out.Year, yearOf(t.substr(93, 4)));
    // ID3v1.1 keeps the track number in the comment's last two bytes.
    setIfEmpty(out.Comment, field(97, t[125] == 0 && t[126] != 0 ? 28 : 30));
}

// Items are a four-character id, a size and a body padded to an even length; the walk stops when
// fewer than eight header bytes remain or an item overruns.
void ParseInfoItems(const std::string& body, ForeignTags& out) {
    bool own = false;
    std::string comment;
    for (std::size_t i = 0; body.size() - i >= 8;) {
        const std::string id = body.substr(i, 4);
        const uint32_t n = GetU32(reinterpret_cast<const uint8_t*>(body.data() + i + 4));
        i += 8;
        if (n > body.size() - i) break;
        std::string raw = body.substr(i, n);
        raw = raw.substr(0, raw.find('\0'));
        i += n + (n & 1);
        // This is set before the empty-value check, so even an empty lower-case item marks the
        // chunk as ours.
        if (id[0] >= 'a' && id[0] <= 'z') own = true;  // our own items are lower case
        // Other programs write UTF-8 (ffmpeg) or their code page; at a station on Windows
        // that is Windows-1250.
        const std::string value = trimmed(validUtf8(raw) ? raw : platform::win1250ToUtf8(raw));
        // An empty value does not overwrite a field, and ICMT keeps the last non-empty value.
        if (value.empty()) continue;
        if (id == "INAM")
            setIfEmpty(out.Title, value);
        else if (id == "IART")
            setIfEmpty(out.Performer, value);
        else if (id == "IPRD")
            setIfEmpty(out.Album, value);
        else if (id == "ICRD")
            setIfEmpty(out.Year, yearOf(value));
        else if (id == "IMUS")
            setIfEmpty(out.Composer, value);
        else if (id == "ICMT")
            comment = value;
    }
    out.ForeignInfoChunk = !own;
    // In a chunk of ours ICMT is the title, not a comment.
    if (!own) setIfEmpty(out.Comment, comment);
}

// err carries the first failure: once it is set, readAt reads nothing and leaves its string empty,
// so the parsers reject it. The close error is reported only when nothing failed earlier.
ForeignTags ReadForeignTags(const std::string& winPath) {
    ForeignTags out;
    platform::File f;
    if (platform::DosError e = f.open(winPath, platform::FileAccess::ReadOnly)) {
        out.Error = e;
        return out;
    }
    int64_t length = 0;
    platform::DosError err = f.size(length);
    auto readAt = [&](int64_t pos, std::size_t n, std::string& into) {
        into.assign(n, '\0');
        std::size_t got = 0;
        if (err == 0) err = f.seek(pos);
        if (err == 0) err = f.read(into.data(), n, got);
        into.resize(got);
    };
    // The extension alone decides: .WAV reads the first LIST INFO chunk, and any other file reads
    // ID3v2 at the start and ID3v1 in the last 128 bytes.
    const std::string ext = services::FileExtUpper(winPath);
    if (ext == ".WAV") {
        const RiffLayout L = ScanRiffLayout(f);
        if (L.IoError != 0) err = L.IoError;
        for (const RiffChunk& c : L.Chunks) {
            if (c.Id != "LIST" || c.ListType != "INFO" || c.Size < 4) continue;
            std::string body;
            // The + 4 skips the "INFO" list type at the start of the LIST body.
            readAt(c.BodyOffset() + 4, std::min<std::size_t>(c.Size - 4, kMaxTagRead), body);
            ParseInfoItems(body, out);
            break;
        }
    } else {
        std::string head;
        readAt(0, 10, head);
        if (head.size() == 10 && head.compare(0, 3, "ID3") == 0) {
            const uint32_t size = syncsafe(reinterpret_cast<const uint8_t*>(head.data()) + 6);
            std::string tag;
            // The syncsafe size leaves out the ten header bytes, so they are added back before the
            // 1 MiB cap.
            readAt(0, std::min<std::size_t>(10 + static_cast<std::size_t>(size), kMaxTagRead), tag);
            ParseId3v2(tag, out);
        }
        // ID3v1 is parsed after ID3v2, so through setIfEmpty it fills only the fields that ID3v2
        // left empty.
        if (length >= 128) {
            std::string last;
            readAt(length - 128, 128, last);
            ParseId3v1(last, out);
        }
    }
    const platform::DosError closeErr = f.close();
    out.Error = err != 0 ? err : closeErr;
    return out;
}

}  // namespace descriptions
