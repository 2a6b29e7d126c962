// Loading, duration, saving and checking of recordings.
#include "descriptions/recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "descriptions/infochunk.h"
#include "descriptions/mpegheader.h"
#include "descriptions/riffchunks.h"
#include "descriptions/savetransaction.h"
#include "descriptions/sidecar.h"
#include "descriptions/wavewriter.h"
#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "services/dialogs.h"
#include "services/paths.h"

namespace descriptions {

namespace {

// The loader opens files read-only; read-write comes back however the load ends.
class ReadOnlyWhileLoading {
public:
    ReadOnlyWhileLoading() { platform::setFileAccessMode(platform::FileAccess::ReadOnly); }
    ~ReadOnlyWhileLoading() { platform::setFileAccessMode(platform::FileAccess::ReadWrite); }
    ReadOnlyWhileLoading(const ReadOnlyWhileLoading&) = delete;
    ReadOnlyWhileLoading& operator=(const ReadOnlyWhileLoading&) = delete;
};

int32_t toWords(int64_t bytes) {
    return static_cast<int32_t>(std::min<int64_t>(bytes / 2, INT32_MAX));
}

// Both the description chunk and the sidecar fill the description; the sidecar wins for the
// keys it has, the chunk's values stay for the rest. The chunk's title wins over the
// sidecar's.
void loadWaveDescription(SygnalType& s, platform::File& file, const RiffLayout& layout) {
    const bool exact = file.openedExactly();
    ClearOpis(CurrentOpis);
    ReadInfoChunk(file, layout, CurrentOpis);
    s.Title = CurrentOpis.Tyt;
    const std::string t = CurrentOpis.Tyt;
    ReadSidecar(s, CurrentOpis, exact);
    if (!t.empty()) CurrentOpis.Tyt = t;
    s.Title = CurrentOpis.Tyt;
}

}  // namespace

void MakePlaceholder(SygnalType& s, int variant) {
    if (variant != 1 && variant != 2) return;
    s.Name = "Nie_ma";
    s.FileName = variant == 1 ? "Nie_ma.SIG" : "Nie_ma.WAV";
    s.Kind = variant == 1 ? kindSig : kindWav;
    s.FormatTag = 1;
    s.FmtSize = 16;
    s.Title = "Bez opisu";
    s.PlayRate = 44100;
    s.RateFactor = 1;
    s.SampleRate = static_cast<uint16_t>(s.PlayRate / s.RateFactor);
    s.Channels = 2;
    s.BitsPerSample = 16;
    s.DataStart = variant == 1 ? 512 : 22;
    s.DataLength = 0;
    s.DataEnd = s.DataStart;
    s.Position = s.DataStart;
    s.BitRate = 1;
    for (CueTimeMember m : kCueTimeMembers) s.*m = -1;
    s.FrameCountMs = -1;
    s.FileSampleRate = 0;
    s.BlockAlign = 0;
    s.DataBytes = 0;
}

RateFamily RateFamilyOf(uint32_t rate) {
    switch (rate) {
        case 32000:
        case 44100:
        case 48000:
            return {static_cast<uint16_t>(rate), static_cast<uint16_t>(rate), 1, true};
        case 16000:
        case 22050:
        case 24000:
            return {static_cast<uint16_t>(rate), static_cast<uint16_t>(2 * rate), 2, true};
        case 8000:
        case 11025:
        case 12000:
            return {static_cast<uint16_t>(rate), static_cast<uint16_t>(4 * rate), 4, true};
        default:
            return {44100, 44100, 1, false};
    }
}

namespace {

// Where a load without the description also leaves the description chunk of a WAVE file,
// read on the same open.
struct ChunkOut {
    OpisType* Chunk;
    platform::DosError* Error;
    std::optional<platform::FileStamp>* Stamp;  // the recording's, as it was opened
};

void loadWave(SygnalType& s, bool withDescription, const ChunkOut* chunk);
void loadRecording(SygnalType& s, bool withDescription, const ChunkOut* chunk);

}  // namespace

void LoadWave(SygnalType& s, bool withDescription) {
    loadWave(s, withDescription, nullptr);
}

namespace {

void loadWave(SygnalType& s, bool withDescription, const ChunkOut* chunk) {
    // One open serves the layout and the description chunk, their small pieces read a
    // block at a time; where neither is wanted the walk ends at the format and the data.
    platform::File file;
    RiffLayout L;
    if (const platform::DosError e = file.open(s.FileName)) {
        L.IoError = e;
    } else {
        file.setReadAhead(true);
        L = ScanRiffLayout(file, !withDescription && chunk == nullptr);
    }
    // The format comes from the real "fmt " chunk, wherever it lies.
    // A file shorter than the canonical 44-byte header is no recording, whatever it holds.
    // A file the user may not read, or a path over the system's limit, is said as such;
    // anything else that keeps the file from being read is no acceptable format.
    if (L.IoError == platform::errAccessDenied || L.IoError == platform::errNameTooLong) {
        LastIoError = L.IoError;
        return;
    }
    if (L.IoError != 0 || L.FileLength < static_cast<int64_t>(kWaveHeaderSize) ||
        L.Problem == RiffProblem::NotWave || L.Problem == RiffProblem::Rf64 || L.fmt() == nullptr ||
        L.fmt()->Size < 16) {
        LastIoError = platform::errBadFormat;
        return;
    }
    LastIoError = platform::errNone;
    const FmtChunkFields& w = L.Format;
    s.Kind = kindWav;
    s.FormatTag = w.FormatTag;
    s.FmtSize = L.fmt()->SizeField;
    s.Channels = w.Channels;
    s.BitsPerSample = w.BitsPerSample;
    s.Title = "Bez opisu";
    const RateFamily family = RateFamilyOf(w.SampleRate);
    s.SampleRate = family.SampleRate;
    s.PlayRate = family.PlayRate;
    s.RateFactor = family.RateFactor;
    s.FileSampleRate = w.SampleRate;
    // A frame is what the file says it is; a missing or impossible block align is taken
    // from the channels and the sample width.
    const uint32_t frameBytes = static_cast<uint32_t>(w.Channels) * ((w.BitsPerSample + 7u) / 8u);
    s.BlockAlign = w.BlockAlign >= frameBytes && w.BlockAlign > 0
                       ? w.BlockAlign
                       : static_cast<uint16_t>(std::min<uint32_t>(frameBytes, UINT16_MAX));
    if (const RiffChunk* data = L.data()) {
        s.DataStart = toWords(data->BodyOffset());
        s.DataLength = toWords(data->Size);
        s.DataBytes = data->Size;
    } else {
        s.DataStart = 0;
        s.DataLength = 0;
        s.DataBytes = 0;
    }
    s.DataEnd = s.DataStart + s.DataLength;
    s.Position = s.DataStart;
    s.BitRate = 1;
    if (chunk != nullptr) {
        *chunk->Error = ReadInfoChunkOf(file, L, *chunk->Chunk);
        platform::FileStamp stamp;
        file.stampAtOpen(stamp.size, stamp.mtimeNs);
        *chunk->Stamp = stamp;
    }
    if (withDescription) loadWaveDescription(s, file, L);
}

}  // namespace

void LoadMpeg(SygnalType& s, uint8_t kind, bool withDescription) {
    platform::File f;
    platform::DosError err = f.open(s.FileName, platform::FileAccess::ReadOnly);
    const bool exact = f.openedExactly();
    if (err == 0) {
        const MpegInfo info = ReadMpegInfo(f);
        err = info.Error;
        const platform::DosError closeErr = f.close();
        if (err == 0) err = closeErr;
        if (info.Error == 0) {
            s.Kind = kind;
            s.Title = "Bez opisu";
            s.SampleRate = static_cast<uint16_t>(info.Header.SampleRate);
            s.PlayRate = s.SampleRate;
            s.RateFactor = 1;
            s.BitRate = info.VariableBitRate ? info.AverageBitRate : info.Header.BitRate;
            s.Channels = info.Header.Channels;
            s.DataStart = toWords(info.AudioStart);
            s.Position = s.DataStart;
            s.DataLength = toWords(info.FileLength - info.AudioStart);
            s.DataBytes = info.FileLength - info.AudioStart;
            s.FileSampleRate = info.Header.SampleRate;
            s.DataEnd = s.DataStart + s.DataLength;
            // Only a variable bit rate needs the frame count; a constant one keeps the
            // duration from its bit rate, as every recording had it so far.
            s.FrameCountMs = info.VariableBitRate ? info.FrameCountMs : -1;
        }
    }
    LastIoError = err;
    if (withDescription) {
        ClearOpis(CurrentOpis);
        ReadSidecar(s, CurrentOpis, exact);
        s.Title = CurrentOpis.Tyt;
        // A sidecar read well must not hide that the recording itself could not be read.
        if (err != 0) LastIoError = err;
    }
}

int32_t RecordingDuration(const SygnalType& s) {
    if (IsMpegKind(s.Kind)) {
        if (s.FrameCountMs >= 0) return s.FrameCountMs;
        if (s.BitRate == 0) return 0;
        // 64-bit: the 32-bit product of the original overflowed past 268 MB.
        const int64_t bits =
            s.DataBytes > 0 ? s.DataBytes * 8 : static_cast<int64_t>(s.DataLength) * 16;
        const int64_t ms = bits / s.BitRate;
        return static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
    }
    // From the file's own frame size and rate, in whole numbers: a 96 kHz, 24-bit, 8-bit or
    // float file lasts what it lasts, not what 16-bit words at 44100 Hz would make of it.
    if (s.FileSampleRate > 0 && s.BlockAlign > 0) {
        const int64_t ms = s.DataBytes / s.BlockAlign * 1000 / s.FileSampleRate;
        return static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
    }
    if (s.Channels == 0 || s.SampleRate == 0) return 0;
    // In integers: frames x 1000 div rate. The floating-point quotient of the original came
    // out a millisecond short for exact durations (88 641 frames at 44 100 Hz gave 2009).
    const int64_t frames = s.DataLength / s.Channels;
    return static_cast<int32_t>(std::min<int64_t>(frames * 1000 / s.SampleRate, INT32_MAX));
}

void LoadRecording(SygnalType& s, bool withDescription) {
    loadRecording(s, withDescription, nullptr);
}

void LoadRecordingAndChunk(SygnalType& s, OpisType& chunk, platform::DosError& chunkError,
                           std::optional<platform::FileStamp>& stamp) {
    chunkError = platform::errBadFormat;  // until a WAVE file's layout was read
    stamp.reset();
    const ChunkOut out{&chunk, &chunkError, &stamp};
    loadRecording(s, false, &out);
}

namespace {

void loadRecording(SygnalType& s, bool withDescription, const ChunkOut* chunk) {
    // A save that a crash interrupted is finished or undone before anything is read, so the
    // recording and its sidecar read back wholly old or wholly new. Should that fail (a
    // read-only share), the files are read as they are.
    (void)RecoverInterruptedSave(s.FileName);
    {
        ReadOnlyWhileLoading readOnly;
        const services::RecordingExt ext = services::RecordingExtOf(s.FileName);
        const std::string name = s.Name;
        const std::string fileName = s.FileName;
        MakePlaceholder(s, 2);
        s.Name = name;
        s.FileName = fileName;
        ClearOpis(CurrentOpis);
        LastIoError = platform::errNone;
        if (ext == services::RecordingExt::Wav) {
            loadWave(s, withDescription, chunk);
        } else if (ext == services::RecordingExt::Mp2) {
            LoadMpeg(s, kindMp2, withDescription);
        } else if (ext == services::RecordingExt::Mp3) {
            LoadMpeg(s, kindMp3, withDescription);
        }
        s.TotMs = RecordingDuration(s);
    }
    SettleCueTimes(s);
}

}  // namespace

void SettleCueTimes(SygnalType& s) {
    // An outro stored as a distance from the end becomes a position; then every time is
    // brought inside the recording and into order.
    if (s.OutMs < s.TotMs / 2) {
        s.OutMs = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(s.TotMs) - s.OutMs, INT32_MAX));
    }
    if (s.NwPMs < 0 || s.NwPMs > s.TotMs) s.NwPMs = 0;
    if (s.IntMs < 0 || s.IntMs > s.TotMs) s.IntMs = 0;
    if (s.FInMs < s.NwPMs || s.FInMs > s.TotMs) s.FInMs = s.NwPMs;
    if (s.NwKMs <= s.NwPMs || s.NwKMs > s.TotMs) s.NwKMs = s.TotMs;
    if (s.FOuMs < s.FInMs || s.FOuMs > s.NwKMs) s.FOuMs = s.NwKMs;
    if (s.OutMs <= 0 || s.OutMs > s.TotMs) s.OutMs = s.TotMs;
}

int32_t RecordingDurationOf(const std::string& path) {
    if (!services::FileExistsAny(path)) return 0;
    SygnalType s;
    s.FileName = path;
    LoadRecording(s, true);
    return s.TotMs;
}

namespace {

void saveFiles(const DescriptionFiles& files) {
    const platform::DosError err = SaveDescriptionFiles(files);
    LastIoError = err;
    if (err != 0) throw services::EInOutError(err);
}

}  // namespace

void SaveWave(const SygnalType& s) {
    SygnalWAVType wav;
    BuildWaveHeader(s, wav);
    DescriptionFiles files;
    files.RecordingPath = s.FileName;
    files.IsWave = true;
    const OpisType stored = StoredOpis(CurrentOpis);
    files.InfoChunk = BuildInfoChunk(stored);
    files.FormatFields = [wav](const RiffLayout& L,
                               std::array<uint8_t, 16>& out) -> platform::DosError {
        // The header always says 16 bits; a file of another width would be misdescribed.
        if (L.Format.BitsPerSample != 16) return platform::errBadFormat;
        std::memcpy(out.data(), wav.Header.data() + 20, 16);
        // A rate outside the family table was loaded as 44100; the file keeps its own.
        if (!RateFamilyOf(L.Format.SampleRate).Known) {
            PutU32(out.data() + 4, L.Format.SampleRate);
            PutU32(out.data() + 8, L.Format.ByteRate);
        }
        return platform::errNone;
    };
    files.SidecarText = SidecarText(s, stored);
    saveFiles(files);
}

void SaveRecording(const SygnalType& s) {
    if (s.Kind == kindWav) {
        SaveWave(s);
    } else if (s.Kind == kindMp2 || s.Kind == kindMp3) {
        DescriptionFiles files;
        files.RecordingPath = s.FileName;
        files.SidecarText = SidecarText(s, StoredOpis(CurrentOpis));
        saveFiles(files);
    }
}

namespace {
// The sample rates a recording can have (telephone quality to the fastest converters).
constexpr uint32_t kMinUsableRate = 1000;
constexpr uint32_t kMaxUsableRate = 768000;
}  // namespace

std::vector<DescriptionRefusal> DescriptionRefusals(const SygnalType& s) {
    if (s.Channels == 8)
        return {
            {false, platform::utf8ToWin1250("Zbiór 8-śladowy"), "(odtwarzany tylko z katalogu)"}};
    std::vector<DescriptionRefusal> out;
    // A format no recording has: its duration and cue times could not be told.
    if (s.Channels == 0 || s.Channels > 8) {
        out.push_back({true,
                       platform::utf8ToWin1250("Nieprawidłowa liczba kanałów: " +
                                               std::to_string(s.Channels)),
                       {}});
    }
    if (s.FileSampleRate != 0 &&
        (s.FileSampleRate < kMinUsableRate || s.FileSampleRate > kMaxUsableRate)) {
        out.push_back({true,
                       platform::utf8ToWin1250("Nieprawidłowa częstotliwość próbkowania: " +
                                               std::to_string(s.FileSampleRate) + " Hz"),
                       {}});
    }
    if (services::FileExtUpper(s.FileName) == ".WAV") {
        if (s.FormatTag != 1)
            out.push_back({true,
                           platform::utf8ToWin1250("Program obsługuje tylko zbiory w formacie PCM"),
                           {}});
        if (s.BitsPerSample != 16)
            out.push_back(
                {true, platform::utf8ToWin1250("Program obsługuje tylko zbiory 16 bitowe"), {}});
    }
    return out;
}

bool CheckRecordingFile(const std::string& path) {
    SygnalType s;
    s.FileName = path;
    LoadRecording(s, true);
    if (LastIoError != 0) {
        services::ShowErrorCode(LastIoError, {}, path);  // which file, too
        return false;
    }
    const std::vector<DescriptionRefusal> refusals = DescriptionRefusals(s);
    for (const DescriptionRefusal& r : refusals) {
        if (r.Error) {
            services::ShowError(r.Line1);
        } else {
            services::ShowInfo(r.Line1, r.Line2);
        }
    }
    return refusals.empty();
}

}  // namespace descriptions
