// MPEG frame header decoding, ID3v2 skipping and VBR headers.
#include "descriptions/mpegheader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "descriptions/opis.h"
#include "platform/doserror.h"
#include "platform/file.h"

namespace descriptions {

namespace {

// kbit/s by [table][index]; index 15 is forbidden and gives 0.
constexpr uint16_t kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 L I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 L II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 L III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2 L I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2 L II/III
};

uint32_t bigEndian(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

[[nodiscard]] platform::DosError readAt(platform::File& f, int64_t pos, void* buf, std::size_t n) {
    if (platform::DosError e = f.seek(pos)) return e;
    return f.readExact(buf, n);
}

}  // namespace

MpegFrameHeader DecodeMpegHeader(uint32_t h) {
    MpegFrameHeader m;
    m.Word = h;
    m.VersionCode = static_cast<int>((h >> 19) & 3);
    m.LayerCode = static_cast<int>((h >> 17) & 3);
    m.BitRateIndex = static_cast<int>((h >> 12) & 15);
    m.SamplingIndex = static_cast<int>((h >> 10) & 3);
    m.ChannelMode = static_cast<int>((h >> 6) & 3);
    m.Padding = ((h >> 9) & 1) != 0;
    m.Channels = m.ChannelMode == 3 ? 1 : 2;

    static constexpr uint32_t kRates[3][4] = {
        {44100, 48000, 32000, 32000},  // MPEG-1
        {22050, 24000, 16000, 16000},  // MPEG-2
        {11025, 12000, 8000, 8000},    // MPEG-2.5
    };
    const int rateTable = m.isMpeg1() ? 0 : (m.VersionCode == 2 ? 1 : 2);
    m.SampleRate = kRates[rateTable][m.SamplingIndex];

    if (m.LayerCode != 0) {
        const int layer = 4 - m.LayerCode;  // 1, 2, 3
        const int table = m.isMpeg1() ? layer - 1 : (layer == 1 ? 3 : 4);
        m.BitRate = kBitRates[table][m.BitRateIndex];
    }
    // The reserved layer code 0 has no bit-rate table: BitRate stays 0 and the recording's
    // duration is unknown (0) rather than computed from a rate of another layer.
    return m;
}

bool MpegFrameHeader::isValid() const {
    return (Word & 0xFFE00000u) == 0xFFE00000u && VersionCode != 1 && LayerCode != 0 &&
           BitRateIndex != 15 && SamplingIndex != 3;
}

int MpegFrameHeader::samplesPerFrame() const {
    if (LayerCode == 3) return 384;
    if (LayerCode == 2) return 1152;
    if (LayerCode == 1) return isMpeg1() ? 1152 : 576;
    return 0;
}

int MpegFrameHeader::frameBytes() const {
    if (!isValid() || BitRate == 0 || SampleRate == 0) return 0;
    const int64_t bits = static_cast<int64_t>(BitRate) * 1000;
    if (LayerCode == 3) return static_cast<int>((12 * bits / SampleRate + (Padding ? 1 : 0)) * 4);
    const int64_t factor = (LayerCode == 1 && !isMpeg1()) ? 72 : 144;
    return static_cast<int>(factor * bits / SampleRate + (Padding ? 1 : 0));
}

namespace {

// Looks for the frame count of a Xing/Info or VBRI header inside the frame at HeaderOffset,
// and for the encoder delay and padding of a LAME tag behind a Xing/Info header.
void readVbrHeader(platform::File& f, MpegInfo& info) {
    const MpegFrameHeader& h = info.Header;
    if (!h.isValid() || h.LayerCode != 1) return;
    const int sideInfo = h.isMpeg1() ? (h.Channels == 1 ? 17 : 32) : (h.Channels == 1 ? 9 : 17);
    uint8_t buf[4 + 32 + 2 + 120 + 24];
    std::size_t got = 0;
    if (f.seek(info.HeaderOffset) != 0 || f.read(buf, sizeof buf, got) != 0) return;
    const std::string_view bytes(reinterpret_cast<const char*>(buf), got);
    // Xing/Info right behind the side information (two bytes later when a CRC follows the
    // header), VBRI always 32 bytes behind the header.
    for (std::size_t at : {std::size_t(4 + sideInfo), std::size_t(6 + sideInfo)}) {
        if (at + 12 > got) continue;
        const std::string_view tag = bytes.substr(at, 4);
        if (tag != "Xing" && tag != "Info") continue;
        const uint32_t flags = bigEndian(buf + at + 4);
        if ((flags & 1) == 0) return;
        info.FrameCount = bigEndian(buf + at + 8);
        info.VariableBitRate = tag == "Xing";
        if (tag == "Info") {
            // The tag frame may be coded at another bit rate than the audio (ffmpeg makes it
            // big enough for the tag): a constant bit rate file is timed by its audio frames.
            uint8_t next[4];
            const int64_t at2 = info.HeaderOffset + h.frameBytes();
            if (h.frameBytes() > 0 && readAt(f, at2, next, 4) == 0) {
                const MpegFrameHeader nh = DecodeMpegHeader(bigEndian(next));
                if (nh.isValid() && nh.VersionCode == h.VersionCode &&
                    nh.LayerCode == h.LayerCode && nh.SamplingIndex == h.SamplingIndex)
                    info.Header.BitRate = nh.BitRate;
            }
        }
        // The LAME tag follows the optional fields: frames, bytes, table of contents, quality.
        const std::size_t lame = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) +
                                 ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
        if (lame + 24 <= got) {
            const std::string_view encoder = bytes.substr(lame, 4);
            if (encoder == "LAME" || encoder == "Lavf" || encoder == "Lavc") {
                const uint8_t* d = buf + lame + 21;
                info.EncoderDelay = (d[0] << 4) | (d[1] >> 4);
                info.EncoderPadding = ((d[1] & 0x0F) << 8) | d[2];
            }
        }
        return;
    }
    if (got >= 4 + 32 + 18 && bytes.substr(36, 4) == "VBRI") {
        info.FrameCount = bigEndian(buf + 36 + 14);
        info.VariableBitRate = true;
    }
}

// First valid frame header at or behind pos, within kMaxFrameSearch bytes. A candidate
// counts when the frame after it starts with a matching header, or lies past the file's end.
bool findFrame(platform::File& f, int64_t pos, int64_t len, MpegInfo& info) {
    const int64_t n = std::min<int64_t>(kMaxFrameSearch + 4, len - pos);
    if (n < 4) return false;
    std::vector<uint8_t> buf(static_cast<std::size_t>(n));
    if (platform::DosError e = readAt(f, pos, buf.data(), buf.size())) {
        info.Error = e;
        return false;
    }
    for (std::size_t i = 0; i + 4 <= buf.size(); ++i) {
        if (buf[i] != 0xFF) continue;
        const MpegFrameHeader h = DecodeMpegHeader(bigEndian(&buf[i]));
        if (!h.isValid()) continue;
        const int64_t next = pos + static_cast<int64_t>(i) + h.frameBytes();
        if (h.frameBytes() > 0 && next + 4 <= len) {
            uint8_t nb[4];
            if (readAt(f, next, nb, 4) != 0) continue;
            const MpegFrameHeader nh = DecodeMpegHeader(bigEndian(nb));
            if (!nh.isValid() || nh.VersionCode != h.VersionCode || nh.LayerCode != h.LayerCode ||
                nh.SamplingIndex != h.SamplingIndex) {
                continue;
            }
        }
        info.Header = h;
        info.HeaderOffset = pos + static_cast<int64_t>(i);
        return true;
    }
    return false;
}

}  // namespace

MpegInfo ReadMpegInfo(platform::File& f) {
    MpegInfo info;
    if ((info.Error = f.size(info.FileLength)) != 0) return info;
    const int64_t len = info.FileLength;
    uint8_t head[10] = {};
    std::size_t got = 0;
    if ((info.Error = f.read(head, sizeof head, got)) != 0) return info;
    if (got < 4) {
        // Too short to hold a frame header (an empty file, a cut copy): not an MPEG file, as
        // a file without a frame is not; the disk read well.
        info.Error = platform::errBadFormat;
        return info;
    }

    if (got == 10 && std::memcmp(head, "ID3", 3) == 0) {
        // ID3v2: a syncsafe size (7 bits a byte) of what follows the 10-byte header, plus a
        // 10-byte footer when flag bit 4 is set.
        const int64_t tagSize = (static_cast<int64_t>(head[6] & 0x7F) << 21) |
                                ((head[7] & 0x7F) << 14) | ((head[8] & 0x7F) << 7) |
                                (head[9] & 0x7F);
        info.AudioStart = std::min<int64_t>(len, 10 + tagSize + ((head[5] & 0x10) ? 10 : 0));
        if (!findFrame(f, info.AudioStart, len, info)) {
            if (info.Error == 0) info.Error = platform::errBadFormat;
            return info;
        }
    } else {
        info.HeaderOffset = head[0] == 0xFF ? 0 : 760;
        uint8_t word[4];
        if ((info.Error = readAt(f, info.HeaderOffset, word, 4)) != 0) return info;
        info.Header = DecodeMpegHeader(bigEndian(word));
    }

    readVbrHeader(f, info);
    const int spf = info.Header.samplesPerFrame();
    if (info.FrameCount >= 0 && spf > 0 && info.Header.SampleRate > 0) {
        // The encoder's delay and padding are not part of the recording (decoders drop them).
        const int64_t samples =
            std::max<int64_t>(0, info.FrameCount * spf - info.EncoderDelay - info.EncoderPadding);
        const int64_t ms = samples * 1000 / info.Header.SampleRate;
        info.FrameCountMs = static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
        if (info.VariableBitRate && ms > 0) {
            const int64_t bytes = len - info.AudioStart;
            const int64_t kbps = (bytes * 8 + ms / 2) / ms;
            info.AverageBitRate = static_cast<uint16_t>(std::clamp<int64_t>(kbps, 1, 65535));
        }
    }
    return info;
}

}  // namespace descriptions
