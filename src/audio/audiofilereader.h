// TAudioFileReader: decodes a recording (WAVE, MPEG layer II/III) into consecutive blocks of
// PCM and positions it by time. Times are stream times in 100 ns units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audioexception.h"
#include "audio/waveformat.h"

struct sf_private_tag;

namespace audio {

// The reader's exception: a message and the result code that failed.
class EAudioReadError : public Exception {
public:
    // The operator reads "Nie można odczytać dźwięku zbioru".
    EAudioReadError(const std::string& message, uint32_t errorCode);
    uint32_t ErrorCode() const { return errorCode_; }

private:
    uint32_t errorCode_;
};

// Result codes of the decoding stream (the values its callers have always seen).
namespace streamresult {
constexpr uint32_t kOk = 0;
constexpr uint32_t kPending = 0x00040001;
constexpr uint32_t kNoUpdate = 0x00040002;
constexpr uint32_t kEndOfStream = 0x00040003;
constexpr uint32_t kInvalidBufferSize = 0x08000001;  // the reader's own code
constexpr uint32_t kFail = 0x80004005;
constexpr uint32_t kNoInterface = 0x80004002;
constexpr uint32_t kPointer = 0x80004003;
constexpr uint32_t kAbort = 0x80004004;
constexpr uint32_t kNoStream = 0x80040403;
constexpr uint32_t kInvalidArg = 0x80070057;
constexpr uint32_t kUnsupportedStream = 0x80040265;
// A DOS error number of the file system as a result code.
constexpr uint32_t fromDosError(int dosError) {
    return 0x80070000u | (static_cast<uint32_t>(dosError) & 0xFFFFu);
}
}  // namespace streamresult

// Message for a result code: the reader's table, else "Unrecognized error value.".
std::string StreamResultText(uint32_t code);
// Does nothing for 0; raises EAudioReadError with the code and its message otherwise.
void CheckStreamResult(uint32_t code);

class TAudioFileReader {
public:
    // fileName is a Windows path as the program keeps it (Windows-1250, "C:\NAGR\X.WAV"); it
    // is resolved to the host file through the platform's drive map. Raises EAudioReadError
    // when the file is missing or cannot be decoded.
    explicit TAudioFileReader(const std::string& fileName);
    ~TAudioFileReader();
    TAudioFileReader(const TAudioFileReader&) = delete;
    TAudioFileReader& operator=(const TAudioFileReader&) = delete;

    // Fills buffer with up to size bytes of PCM in Format (whole sample frames) and returns
    // the count; 0 once the stream is exhausted.
    uint32_t Read(void* buffer, uint32_t size);
    // Positions the next Read at time, clamped into 0 ... Duration.
    void Seek(Time100ns time);
    // From now on, a file of more than 16 bits a sample (24- or 32-bit PCM, float) is read
    // as 16-bit PCM, which is what the mixer plays: Format says so, and float samples beyond
    // full scale are held at it. Other files are read as before.
    void DecodeAs16Bit();
    // MPEG audio: the decoder's own values (1.0 full scale, beyond it where the encoder
    // overshot) that the last Read made its 16-bit samples from; nothing for other kinds.
    const float* DecodedFloats() const {
        return sample_ == Sample::MpegAsS16 ? floatScratch_.data() : nullptr;
    }

    const WaveFormat& Format() const { return format_; }
    // The speaker bits of a WAVE file's extensible format (which speaker each channel is
    // for); 0 where the file names none.
    uint32_t ChannelMask() const { return channelMask_; }
    const std::string& FileName() const { return fileName_; }
    Time100ns Duration() const { return Time100ns{duration_}; }
    Time100ns Position() const { return Time100ns{position_}; }
    Time100ns SampleStart() const { return Time100ns{sampleStart_}; }
    Time100ns SampleEnd() const { return Time100ns{sampleEnd_}; }

    // How often the decoder has been repositioned (a Seek to the current position does not).
    uint64_t decoderSeekCount() const { return decoderSeeks_; }

private:
    // MpegAsS16: MPEG audio, decoded to floating point and made 16-bit here (libsndfile's own
    // 16-bit output wraps the values an encoder's overshoot puts beyond full scale round to
    // the other sign).
    enum class Sample { U8, S16, S24, S32, F32, F64, FloatAsS16, MpegAsS16 };

    int64_t framesToTime(int64_t frames) const;
    int64_t readFrames(void* buffer, int64_t frames);

    WaveFormat format_;
    std::string fileName_;
    sf_private_tag* file_ = nullptr;
    Sample sample_ = Sample::S16;
    int64_t totalFrames_ = 0;
    int64_t frame_ = 0;  // decoder position in sample frames
    int64_t duration_ = 0;
    int64_t position_ = 0;
    int64_t sampleStart_ = 0;
    int64_t sampleEnd_ = 0;
    uint64_t decoderSeeks_ = 0;
    uint32_t channelMask_ = 0;
    std::vector<int16_t> shortScratch_;  // 8-bit output is decoded through 16-bit samples
    std::vector<int32_t> intScratch_;    // 24-bit output is decoded through 32-bit samples
    std::vector<float> floatScratch_;    // float read as 16-bit goes through float samples
};

}  // namespace audio
