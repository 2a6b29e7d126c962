// A tiny WAVE writer for the tests: any chunk in any order, sizes that lie, trailers.
//
//   std::string bytes = WaveBuilder().fmt(2, 44100, 16).data(Audio(1000)).info({{"ICMT", "abc"}})
//                           .build();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testwave {

inline std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string le16(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline uint32_t getLe32(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// Deterministic bytes that look like nothing in particular (never a chunk header).
inline std::string Audio(std::size_t n, uint32_t seed = 1) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// One INFO item as the program writes it: id, n, value and zero, pad byte when n is odd.
inline std::string InfoItem(const std::string& id, const std::string& value) {
    std::string v = value + '\0';
    std::string item = id + le32(static_cast<uint32_t>(v.size())) + v;
    if (v.size() & 1) item.push_back('\0');
    return item;
}

class WaveBuilder {
public:
    // A chunk with its true size and a pad byte after an odd body (pad=false leaves it out).
    WaveBuilder& chunk(const std::string& id, const std::string& body, bool pad = true) {
        body_ += id + le32(static_cast<uint32_t>(body.size())) + body;
        if (pad && (body.size() & 1)) body_.push_back('\0');
        return *this;
    }
    // A chunk whose size field says sizeField, whatever the body holds.
    WaveBuilder& chunkWithSize(const std::string& id, uint32_t sizeField, const std::string& body) {
        body_ += id + le32(sizeField) + body;
        return *this;
    }
    WaveBuilder& fmt(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t fmtSize = 16,
                     uint16_t tag = 1) {
        const uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
        std::string f =
            le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
        f.resize(fmtSize, '\0');
        return chunk("fmt ", f);
    }
    WaveBuilder& data(const std::string& audio, bool pad = true) {
        return chunk("data", audio, pad);
    }
    WaveBuilder& info(const std::vector<std::pair<std::string, std::string>>& items) {
        std::string body = "INFO";
        for (const auto& [id, value] : items) body += InfoItem(id, value);
        return chunk("LIST", body);
    }
    WaveBuilder& list(const std::string& type, const std::string& subchunks) {
        return chunk("LIST", type + subchunks);
    }
    WaveBuilder& raw(const std::string& bytes) {
        body_ += bytes;
        return *this;
    }
    // "RIFF", the size (true unless given), "WAVE", the chunks, then any trailer.
    std::string build(std::optional<uint32_t> riffSize = std::nullopt,
                      const std::string& trailer = {}) const {
        const uint32_t size = riffSize ? *riffSize : static_cast<uint32_t>(4 + body_.size());
        return "RIFF" + le32(size) + "WAVE" + body_ + trailer;
    }
    std::size_t size() const { return 12 + body_.size(); }  // offset the next chunk gets

private:
    std::string body_;
};

// The canonical 44-byte header followed by the audio.
inline std::string CanonicalWave(const std::string& audio, uint16_t channels = 2,
                                 uint32_t rate = 44100) {
    return WaveBuilder().fmt(channels, rate, 16).data(audio).build();
}

// A top-level chunk found by a plain walk of the bytes (for assertions).
struct FoundChunk {
    std::string id;
    std::size_t offset = 0;
    uint32_t size = 0;
    std::string body;  // cut at the end of the bytes
};

inline std::vector<FoundChunk> WalkChunks(const std::string& file, std::size_t end = 0) {
    std::vector<FoundChunk> out;
    if (end == 0) end = file.size();
    std::size_t pos = 12;
    while (pos + 8 <= end && out.size() < 10000) {
        FoundChunk c;
        c.id = file.substr(pos, 4);
        c.offset = pos;
        c.size = getLe32(file, pos + 4);
        c.body = file.substr(pos + 8, std::min<std::size_t>(c.size, end - pos - 8));
        out.push_back(c);
        pos += 8 + static_cast<std::size_t>(c.size) + (c.size & 1);
    }
    return out;
}

}  // namespace testwave
