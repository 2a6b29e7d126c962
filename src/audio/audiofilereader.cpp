// TAudioFileReader over libsndfile (MPEG through mpg123): 8-bit PCM comes out unsigned as it
// is stored, 16/24/32-bit PCM and float as stored, every compressed kind as 16-bit PCM.
#include "audio/audiofilereader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/vectorclones.h"
#include "descriptions/riffchunks.h"
#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/filesystem.h"

namespace audio {

// The operator always sees the same Polish text; the English message and the stream result code
// travel alongside it for the log and for callers.
EAudioReadError::EAudioReadError(const std::string& message, uint32_t errorCode)
    : Exception(message, platform::pl("Nie można odczytać dźwięku zbioru")),
      errorCode_(errorCode) {}

namespace {

struct ResultText {
    uint32_t code;
    const char* text;
};

// StreamResultText searches this table in order; any code missing from it gets a generic text
// instead.
constexpr ResultText kResultTexts[] = {
    {0x00040001, "The asynchronous update is pending."},
    {0x00040002, "Sample was not updated after forced completion."},
    {0x00040003, "Reached the end of the stream; the sample wasn't updated."},
    {0x08000001, "Invalid buffer size."},
    {0x80004002, "No interface."},
    {0x80004003, "This method tried to access an invalid pointer."},
    {0x80004004, "The update aborted."},
    {0x80040110, "This class cannot be created as part of an aggregate."},
    {0x80040154, "A specified class is not registered in the registration database."},
    {0x80040401,
     "An IMediaStream object could not be removed from an IMultiMediaStream object because it "
     "still contains at least one allocated sample."},
    {0x80040402, "The specified purpose ID can't be used for the call."},
    {0x80040403, "No stream can be found with the specified attributes."},
    {0x80040404, "One or more media streams don't support seeking."},
    {0x80040405, "The stream formats are not compatible."},
    {0x80040406, "This sample already has a pending update."},
    {0x80040407,
     "The object can't accept the call because its initialize function or equivalent has not "
     "been called."},
    {0x80040408, "Source already defined."},
    {0x80040409, "The stream type is not valid for this operation."},
    {0x8004040A, "The IMultiMediaStream object is not in running state."},
    {0x80070057, "One of the parameters is invalid."},
    // File-system failures met while finding the file, in the system's own words.
    {0x80070002, "The system cannot find the file specified."},
    {0x80070003, "The system cannot find the path specified."},
    {0x80070004, "The system cannot open the file."},
    {0x80070005, "Access is denied."},
    {0x8007000F, "The system cannot find the drive specified."},
    {0x80070015, "The device is not ready."},
    {0x8007007B, "The filename, directory name, or volume label syntax is incorrect."},
};

// Decoded MPEG audio (1.0 full scale) to 16 bits as libsndfile makes it (times 32767, to
// the nearest, ties to even), except that what lies beyond full scale stays at full scale and
// what is no number is silence.
inline int16_t floatToShort(float f) {
    // v == v is false only for NaN, so NaN becomes silence; the clamps come before rounding so the
    // cast never leaves the 16-bit range, e.g. 1.5 gives 49150.5, clamped to 32767.
    float v = f * 32767.0f;
    v = v == v ? v : 0.0f;
    v = v < -32768.0f ? -32768.0f : v;
    v = v > 32767.0f ? 32767.0f : v;
    return static_cast<int16_t>(std::nearbyint(v));
}

// Eight floats are converted per step with vector types, and the remainder goes through
// floatToShort one by one, so both paths give the same results.
SONVERA_VECTOR_CLONES
void floatsToShorts(const float* in, std::size_t n, int16_t* out) {
    using Floats = float __attribute__((vector_size(32)));
    using Ints = int32_t __attribute__((vector_size(32)));
    using Shorts = int16_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Floats v;
        std::memcpy(&v, in + i, sizeof v);
        v *= 32767.0f;
        // NaN lanes compare unequal to themselves and are replaced by zero.
        v = v == v ? v : Floats{};
        v = v < -32768.0f ? Floats{} - 32768.0f : v;
        v = v > 32767.0f ? Floats{} + 32767.0f : v;
        // To the nearest, ties to even: adding and taking away 1.5 * 2^23 leaves no fraction.
        v = (v + 12582912.0f) - 12582912.0f;
        // Values are already whole and within range, so widening to int32 and narrowing to int16
        // loses nothing.
        const Shorts s = __builtin_convertvector(__builtin_convertvector(v, Ints), Shorts);
        std::memcpy(out + i, &s, sizeof s);
    }
    for (; i < n; ++i) out[i] = floatToShort(in[i]);
}

// Limits a time to the range from 0 to hi.
int64_t clampTime(int64_t t, int64_t hi) {
    return t < 0 ? 0 : (t > hi ? hi : t);
}

}  // namespace

std::string StreamResultText(uint32_t code) {
    for (const ResultText& r : kResultTexts)
        if (r.code == code) return r.text;
    return "Unrecognized error value.";
}

// Any code other than kOk throws an EAudioReadError that carries both the text and the code.
void CheckStreamResult(uint32_t code) {
    if (code != streamresult::kOk) throw EAudioReadError(StreamResultText(code), code);
}

// The steps run in a fixed order: resolve the Windows path, open the file without blocking,
// confirm it is a regular file, restore blocking reads, then hand the descriptor to libsndfile.
TAudioFileReader::TAudioFileReader(const std::string& fileName) {
    // The program names files by their Windows path; the drive map finds the host file.
    const platform::HostPath host = platform::resolvePath(fileName);
    if (host.error != 0) CheckStreamResult(streamresult::fromDosError(host.error));
    if (!host.exists) CheckStreamResult(streamresult::fromDosError(platform::errFileNotFound));

    // Opened without waiting and checked before libsndfile sees it: a FIFO or a device named
    // like a recording would otherwise hold the open (or the first read) for ever.
    const int fd = ::open(host.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) CheckStreamResult(streamresult::fromDosError(platform::dosErrorFromErrno(errno)));
    struct stat st {};
    // A failed fstat and a non-regular file both report access denied, and the descriptor is
    // closed before the throw.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        CheckStreamResult(streamresult::fromDosError(platform::errAccessDenied));
    }
    // O_NONBLOCK is cleared only after the file is known to be regular; if F_GETFL fails, the flag
    // stays set.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    // SF_TRUE makes sf_close close the descriptor as well.
    file_ = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (file_ == nullptr) {
        // Not a kind libsndfile decodes (or unreadable): the library says why.
        throw EAudioReadError(sf_strerror(nullptr), streamresult::kUnsupportedStream);
    }
    // A header with no rate, no channels, more channels than a 16-bit count holds, or a negative
    // frame count is refused, and the handle is closed first.
    if (info.samplerate <= 0 || info.channels <= 0 || info.channels > 0xFFFF || info.frames < 0) {
        sf_close(file_);
        file_ = nullptr;
        CheckStreamResult(streamresult::kUnsupportedStream);
    }

    // Each case chooses how readFrames fills the buffer and the bit depth the format reports;
    // signed and unsigned 8-bit PCM both come out as unsigned 8-bit.
    uint16_t bits = 16;
    uint16_t tag = kWaveFormatPcm;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
            sample_ = Sample::U8;
            bits = 8;
            break;
        case SF_FORMAT_PCM_24:
            sample_ = Sample::S24;
            bits = 24;
            break;
        case SF_FORMAT_PCM_32:
            sample_ = Sample::S32;
            bits = 32;
            break;
        case SF_FORMAT_FLOAT:
            sample_ = Sample::F32;
            bits = 32;
            tag = kWaveFormatIeeeFloat;
            break;
        case SF_FORMAT_DOUBLE:
            sample_ = Sample::F64;
            bits = 64;
            tag = kWaveFormatIeeeFloat;
            break;
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            sample_ = Sample::MpegAsS16;
            break;
        default:  // 16-bit PCM, and every other compressed kind decoded to 16-bit
            sample_ = Sample::S16;
            break;
    }
    format_ = makePcmFormat(static_cast<uint16_t>(info.channels),
                            static_cast<uint32_t>(info.samplerate), bits, tag);
    totalFrames_ = info.frames;
    // format_ must be set before this call, because framesToTime divides by its sample rate.
    duration_ = framesToTime(totalFrames_);
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // The speaker mask is read only for WAVE-family containers; other kinds keep the default.
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64)
        channelMask_ = descriptions::WaveChannelMask(fileName);
    fileName_ = fileName;
}

TAudioFileReader::~TAudioFileReader() {
    if (file_ != nullptr) sf_close(file_);
}

// For 66150 frames at 44100 Hz this gives 1 * 10^7 plus 22050 * 10^7 / 44100, which is 15 000 000
// (1.5 s).
int64_t TAudioFileReader::framesToTime(int64_t frames) const {
    // frames * 10^7 overflows only beyond 29 000 years at 1 Hz; split anyway to stay exact.
    const int64_t rate = format_.samplesPerSec;
    return frames / rate * kTimeUnitsPerSecond + frames % rate * kTimeUnitsPerSecond / rate;
}

int64_t TAudioFileReader::readFrames(void* buffer, int64_t frames) {
    // The scratch buffers are sized by the sample count and only ever grow.
    const int64_t samples = frames * format_.channels;
    switch (sample_) {
        case Sample::S16:
            return sf_readf_short(file_, static_cast<short*>(buffer), frames);
        case Sample::S32:
            return sf_readf_int(file_, static_cast<int*>(buffer), frames);
        case Sample::F32:
            return sf_readf_float(file_, static_cast<float*>(buffer), frames);
        case Sample::F64:
            return sf_readf_double(file_, static_cast<double*>(buffer), frames);
        case Sample::U8: {
            if (shortScratch_.size() < static_cast<size_t>(samples)) shortScratch_.resize(samples);
            const int64_t n = sf_readf_short(file_, shortScratch_.data(), frames);
            auto* out = static_cast<uint8_t*>(buffer);
            for (int64_t i = 0; i < n * format_.channels; ++i)
                out[i] = static_cast<uint8_t>((shortScratch_[i] >> 8) + 128);
            return n;
        }
        case Sample::FloatAsS16: {
            if (floatScratch_.size() < static_cast<size_t>(samples)) floatScratch_.resize(samples);
            const int64_t n = sf_readf_float(file_, floatScratch_.data(), frames);
            auto* out = static_cast<int16_t*>(buffer);
            for (int64_t i = 0; i < n * format_.channels; ++i) {
                const float v = std::clamp(floatScratch_[i], -1.0F, 1.0F);
                out[i] = static_cast<int16_t>(std::lrint(v * 32767.0F));
            }
            return n;
        }
        case Sample::MpegAsS16: {
            if (floatScratch_.size() < static_cast<size_t>(samples)) floatScratch_.resize(samples);
            const int64_t n = sf_readf_float(file_, floatScratch_.data(), frames);
            if (n > 0)
                floatsToShorts(floatScratch_.data(), static_cast<std::size_t>(n * format_.channels),
                               static_cast<int16_t*>(buffer));
            return n;
        }
        // libsndfile puts 24-bit samples in the top three bytes of an int, so those bytes are
        // packed little-endian, three per sample: 0x12345600 is written as 56 34 12.
        case Sample::S24: {
            if (intScratch_.size() < static_cast<size_t>(samples)) intScratch_.resize(samples);
            const int64_t n = sf_readf_int(file_, intScratch_.data(), frames);
            auto* out = static_cast<uint8_t*>(buffer);
            for (int64_t i = 0; i < n * format_.channels; ++i) {
                const uint32_t v = static_cast<uint32_t>(intScratch_[i]);
                out[3 * i] = static_cast<uint8_t>(v >> 8);
                out[3 * i + 1] = static_cast<uint8_t>(v >> 16);
                out[3 * i + 2] = static_cast<uint8_t>(v >> 24);
            }
            return n;
        }
    }
    return 0;
}

// size is in bytes and is cut to whole frames, so with a 4-byte block a size of 4097 reads at most
// 1024 frames and returns at most 4096.
uint32_t TAudioFileReader::Read(void* buffer, uint32_t size) {
    if (size == 0) CheckStreamResult(streamresult::kInvalidBufferSize);
    if (buffer == nullptr) CheckStreamResult(streamresult::kPointer);
    const int64_t frames = size / format_.blockAlign;
    // A buffer too small for one sample frame could only ever be answered with 0, which the
    // caller would take for the end of the recording.
    if (frames == 0) CheckStreamResult(streamresult::kInvalidBufferSize);

    const int64_t n = readFrames(buffer, frames);
    // Zero frames with no libsndfile error is the end of the recording and returns 0; a library
    // error throws instead.
    if (n <= 0) {
        if (sf_error(file_) != SF_ERR_NO_ERROR)
            throw EAudioReadError(sf_strerror(file_), streamresult::kFail);
        return 0;
    }
    // The block's start and end times come from the frame counter before and after the read, and
    // the position moves to the end of the block.
    sampleStart_ = framesToTime(frame_);
    frame_ += n;
    sampleEnd_ = framesToTime(frame_);
    if (sampleStart_ > sampleEnd_) sampleStart_ = sampleEnd_;
    position_ = sampleEnd_;
    return static_cast<uint32_t>(n * format_.blockAlign);
}

// Integer PCM wider than 16 bits and float output switch to 16-bit, and format_ is rebuilt so that
// blockAlign in later Reads matches; any other kind returns without changing format_.
void TAudioFileReader::DecodeAs16Bit() {
    switch (sample_) {
        case Sample::S24:
        case Sample::S32:
            // libsndfile gives integer PCM as 16-bit by its top bits.
            sample_ = Sample::S16;
            break;
        case Sample::F32:
        case Sample::F64:
            sample_ = Sample::FloatAsS16;
            break;
        default:
            return;
    }
    format_ = makePcmFormat(format_.channels, format_.samplesPerSec, 16);
}

void TAudioFileReader::Seek(Time100ns to) {
    const int64_t time100ns = to.count();
    // A seek to the current position returns at once, with no decoder seek and no count.
    if (time100ns == position_) return;
    const int64_t time = clampTime(time100ns, duration_);
    const int64_t rate = format_.samplesPerSec;
    // 15 000 000 at 44100 Hz gives 1 * 44100 plus 5 000 000 * 44100 / 10^7, which is 66150 frames;
    // the split keeps the product from overflowing.
    int64_t frame =
        time / kTimeUnitsPerSecond * rate + time % kTimeUnitsPerSecond * rate / kTimeUnitsPerSecond;
    if (frame > totalFrames_) frame = totalFrames_;
    ++decoderSeeks_;
    if (sf_seek(file_, frame, SEEK_SET) < 0)
        throw EAudioReadError(sf_strerror(file_), streamresult::kFail);
    // The frame counter and position change only after sf_seek succeeds, and the position becomes
    // the clamped time, not the requested one.
    frame_ = frame;
    position_ = time;
}

}  // namespace audio
