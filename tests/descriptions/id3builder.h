// Test helper: ID3v2 (2.2, 2.3, 2.4) and ID3v1 tags as other programs write them.
//
//   std::string tag = id3(3, frame23("TIT2", "\x01" + utf16le(u"Tytuł")));
#pragma once

#include <cstdint>
#include <string>

#include "wavebuilder.h"

namespace id3builder {

// Four bytes, most significant first: the ID3v2.3 frame size, also used for hand-built frames.
inline std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
// Seven bits per byte with the high bit clear; 200 gives 00 00 01 48. Bits above 28 are lost.
inline std::string syncsafe(uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}
// UTF-16 little-endian with a byte order mark, from UTF-16 code units.
inline std::string utf16le(const std::u16string& s) {
    // The byte order mark FF FE comes first, then each code unit low byte first. No terminator is
    // added.
    std::string out = "\xFF\xFE";
    for (const char16_t u : s) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}
// A four-character id, the data size big-endian, then two flag bytes; the size counts the data
// only.
inline std::string frame23(const std::string& id, const std::string& data, uint16_t flags = 0) {
    return id + be32(static_cast<uint32_t>(data.size())) + static_cast<char>(flags >> 8) +
           static_cast<char>(flags & 0xFF) + data;
}
// Same layout as frame23, but the size is syncsafe, as version 2.4 stores it.
inline std::string frame24(const std::string& id, const std::string& data, uint16_t flags = 0) {
    return id + syncsafe(static_cast<uint32_t>(data.size())) + static_cast<char>(flags >> 8) +
           static_cast<char>(flags & 0xFF) + data;
}
// A three-character id and a 24-bit big-endian size, with no flag bytes.
inline std::string frame22(const std::string& id, const std::string& data) {
    const auto n = static_cast<uint32_t>(data.size());
    return id +
           std::string{static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           data;
}
// The header is "ID3", the major version, revision 0 and the flags. The syncsafe size covers the
// frames plus padding zeros.
inline std::string id3(int version, const std::string& frames, uint8_t flags = 0,
                       std::size_t padding = 16) {
    const std::string body = frames + std::string(padding, '\0');
    return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
           syncsafe(static_cast<uint32_t>(body.size())) + body;
}
// The tag always has 128 bytes: "TAG", 30 each for title, artist and album, 4 for year, 30 for
// comment, and the genre byte. The album is always "Album".
inline std::string id3v1(const std::string& title, const std::string& artist,
                         const std::string& year, const std::string& comment, char track = 0) {
    auto field = [](std::string s, std::size_t n) {
        s.resize(n, '\0');
        return s;
    };
    std::string c = field(comment, 30);
    // A nonzero track cuts the comment to 28 bytes: a zero goes at byte 28 and the track at byte
    // 29.
    if (track != 0) {
        c[28] = '\0';
        c[29] = track;
    }
    return "TAG" + field(title, 30) + field(artist, 30) + field("Album", 30) + field(year, 4) + c +
           '\x0C';
}

// Text frame data: the encoding byte, then the text.
inline std::string latin1(const std::string& s) {
    // Encoding byte 0 means ISO-8859-1 text.
    return std::string(1, '\0') + s;
}
inline std::string utf8(const std::string& s) {
    // Encoding byte 3 means UTF-8 text.
    return "\x03" + s;
}

}  // namespace id3builder
