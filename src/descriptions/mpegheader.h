// The first frame header of an MPEG layer II/III file: layer, bit rate, sample rate and
// channels, plus the frame count of a VBR header (Xing/Info or VBRI) where there is one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/doserror.h"

namespace platform {
class File;
}

namespace descriptions {

// The decoded fields of one 4-byte frame header (big-endian word h).
struct MpegFrameHeader {
    uint32_t Word = 0;
    int VersionCode = 3;  // (h >> 19) & 3: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    int LayerCode = 0;    // (h >> 17) & 3: 3 layer I, 2 layer II, 1 layer III, 0 reserved
    int BitRateIndex = 0;
    int SamplingIndex = 0;
    int ChannelMode = 0;
    bool Padding = false;
    uint16_t BitRate = 0;     // kbit/s; 0 for index 0 or 15 and for the reserved layer code 0
    uint32_t SampleRate = 0;  // Hz
    uint16_t Channels = 0;    // 1 for single channel, else 2

    bool isMpeg1() const { return VersionCode == 3 || VersionCode == 1; }
    // Sync, a known version and layer, a usable bit rate and sampling index.
    bool isValid() const;
    // Bytes of this frame, 0 when it cannot be told (free format, reserved codes).
    int frameBytes() const;
    int samplesPerFrame() const;
};

// Decodes a header word. The version decides the tables: MPEG-1 frames (and the reserved
// version code) use the MPEG-1 bit rates and the rates 44100/48000/32000 (sampling index 3 is
// taken as 32000); MPEG-2 and 2.5 frames use their own tables (index 3: 16000, 8000).
MpegFrameHeader DecodeMpegHeader(uint32_t word);

// What the loader takes from an MPEG file.
struct MpegInfo {
    // The read's error, or platform::errBadFormat when no frame header was found.
    platform::DosError Error = platform::errNone;
    MpegFrameHeader Header;  // the frame header used
    int64_t HeaderOffset = 0;
    int64_t AudioStart = 0;  // first byte behind an ID3v2 tag, else 0
    int64_t FileLength = 0;
    int64_t FrameCount = -1;       // from a Xing/Info or VBRI header, else -1
    bool VariableBitRate = false;  // a "Xing" or "VBRI" header (not the CBR "Info")
    int EncoderDelay = 0;          // samples, from a LAME tag
    int EncoderPadding = 0;        // samples, from a LAME tag
    int32_t FrameCountMs = -1;     // duration from FrameCount less delay and padding, else -1
    uint16_t AverageBitRate = 0;   // kbit/s for a VBR file, else 0
};

// How far behind an ID3v2 tag the reader looks for the first frame header.
constexpr int64_t kMaxFrameSearch = 64 * 1024;

// Reads the header the original read: at offset 0 when the file begins with 0xFF, at offset
// 760 when it begins with anything else but "ID3"; behind an ID3v2 tag it takes the first
// valid frame header (confirmed by the next one when that lies in the file).
MpegInfo ReadMpegInfo(platform::File& file);

}  // namespace descriptions
