// Reading and writing the ".OBW" envelope file.
#include "descriptions/envelope.h"

#include <cstring>

#include "descriptions/savetransaction.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "services/paths.h"

namespace descriptions {

namespace {

constexpr std::size_t kMagicSize = 16;
static_assert(sizeof kEnvelopeMagic == kMagicSize + 1);

void putLe(std::string& out, std::size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t getLe(const std::string& in, std::size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
    return v;
}

}  // namespace

std::string EnvelopeHeaderBytes(const EnvelopeHeader& h) {
    std::string out(kEnvelopeHeaderSize, '\0');
    std::memcpy(out.data(), kEnvelopeMagic, kMagicSize);
    putLe(out, 16, h.Version, 4);
    putLe(out, 20, h.PointCount, 4);
    putLe(out, 24, kEnvelopePointMs, 4);
    putLe(out, 28, kEnvelopeFullScale, 4);
    putLe(out, 32, static_cast<uint64_t>(h.Recording.size), 8);
    putLe(out, 40, static_cast<uint64_t>(h.Recording.mtimeNs), 8);
    putLe(out, 48, h.SampleRate, 4);
    putLe(out, 52, h.Channels, 2);
    return out;
}

bool ParseEnvelopeHeader(const std::string& bytes, EnvelopeHeader& out) {
    if (bytes.size() < static_cast<std::size_t>(kEnvelopeHeaderSize)) return false;
    if (std::memcmp(bytes.data(), kEnvelopeMagic, kMagicSize) != 0) return false;
    out.Version = static_cast<uint32_t>(getLe(bytes, 16, 4));
    out.PointCount = static_cast<uint32_t>(getLe(bytes, 20, 4));
    out.Recording.size = static_cast<int64_t>(getLe(bytes, 32, 8));
    out.Recording.mtimeNs = static_cast<int64_t>(getLe(bytes, 40, 8));
    out.SampleRate = static_cast<uint32_t>(getLe(bytes, 48, 4));
    out.Channels = static_cast<uint16_t>(getLe(bytes, 52, 2));
    return true;
}

namespace {

// The envelope's state from its header and the two files' stamps.
EnvelopeState stateOf(const std::string& head, const platform::FileStamp& envelope,
                      const platform::FileStamp& recording) {
    EnvelopeHeader h;
    if (head.size() < static_cast<std::size_t>(kEnvelopeHeaderSize)) return EnvelopeState::Stale;
    if (!ParseEnvelopeHeader(head, h)) return EnvelopeState::Foreign;
    if (h.Version != kEnvelopeVersion || h.Recording != recording ||
        envelope.size != kEnvelopeHeaderSize + static_cast<int64_t>(h.PointCount))
        return EnvelopeState::Stale;
    return EnvelopeState::Fresh;
}

// The state of an envelope opened for reading, from its header and the two files' stamps;
// the file is closed.
EnvelopeCheck checkOpened(platform::File& f, const platform::FileStamp& envelope,
                          const platform::FileStamp& recording) {
    EnvelopeCheck result;
    std::string head(kEnvelopeHeaderSize, '\0');
    std::size_t got = 0;
    const platform::DosError err = f.read(head.data(), head.size(), got);
    head.resize(got);
    (void)f.close();  // read only: nothing a failed close could lose
    if (err != 0) {
        result.Error = err;
        result.State = EnvelopeState::Stale;
        return result;
    }
    result.State = stateOf(head, envelope, recording);
    return result;
}

// Both files' stamps asked first, then the header read: what an envelope that cannot be
// opened (a directory, no right to read it) is told by.
EnvelopeCheck checkByStamps(const std::string& recordingPath) {
    EnvelopeCheck result;
    const std::string path = services::OwnCompanionPath(recordingPath, ".OBW");
    if (path.empty()) return result;  // Missing
    platform::FileStamp envelope;
    if (platform::DosError e = platform::fileStamp(path, envelope)) {
        if (e != platform::errFileNotFound && e != platform::errPathNotFound) result.Error = e;
        return result;  // Missing
    }
    platform::FileStamp recording;
    if (platform::DosError e = platform::fileStamp(recordingPath, recording)) {
        result.Error = e;
        return result;
    }
    platform::File f;
    if (platform::DosError e = f.open(path, platform::FileAccess::ReadOnly)) {
        result.Error = e;
        result.State = EnvelopeState::Stale;
        return result;
    }
    return checkOpened(f, envelope, recording);
}

}  // namespace

EnvelopeCheck CheckEnvelope(const std::string& recordingPath,
                            const platform::FileStamp* recordingStamp) {
    EnvelopeCheck result;
    // The recording's own envelope only, never a case twin's.
    const std::string path = services::OwnCompanionPath(recordingPath, ".OBW");
    if (path.empty()) return result;  // Missing
    // The usual case: one open says the envelope is there and what size it had.
    platform::File f;
    const platform::DosError openErr = f.open(path, platform::FileAccess::ReadOnly);
    if (openErr == platform::errFileNotFound || openErr == platform::errPathNotFound)
        return result;  // Missing
    if (openErr != 0) return checkByStamps(recordingPath);
    platform::FileStamp envelope;
    f.stampAtOpen(envelope.size, envelope.mtimeNs);
    platform::FileStamp recording;
    if (recordingStamp != nullptr) {
        recording = *recordingStamp;
    } else if (platform::DosError e = platform::fileStamp(recordingPath, recording)) {
        result.Error = e;
        return result;
    }
    return checkOpened(f, envelope, recording);
}

platform::DosError WriteEnvelope(const std::string& recordingPath, const EnvelopeHeader& header,
                                 const std::vector<uint8_t>& points) {
    const std::string target = EnvelopePathOf(recordingPath);
    // A new hidden file of a random name, created exclusively: a file or a link that someone
    // placed under a name we would use is never written through.
    const std::string temp = UniqueTempPathFor(target);
    EnvelopeHeader h = header;
    h.PointCount = static_cast<uint32_t>(points.size());
    const std::string head = EnvelopeHeaderBytes(h);

    platform::File f;
    platform::DosError err = f.createExclusive(temp);
    if (err != 0) return err;
    err = f.write(head.data(), head.size());
    if (err == 0 && !points.empty()) err = f.write(points.data(), points.size());
    if (err == 0) err = f.flush();
    const platform::DosError closeErr = f.close();
    if (err == 0) err = closeErr;
    // By its exact name: a case twin's envelope is never the one replaced.
    if (err == 0) err = platform::replaceFile(temp, target, true);
    if (err != 0) (void)platform::deleteFile(temp);  // err is the one to report
    return err;
}

platform::DosError RestampEnvelope(const std::string& recordingPath) {
    const std::string path = services::OwnCompanionPath(recordingPath, ".OBW");
    if (path.empty()) return platform::errFileNotFound;
    platform::File f;
    if (platform::DosError e = f.open(path, platform::FileAccess::ReadOnly)) return e;
    int64_t size = 0;
    platform::DosError err = f.size(size);
    if (err == 0 && (size < kEnvelopeHeaderSize ||
                     size - kEnvelopeHeaderSize > static_cast<int64_t>(kMaxRestampPoints))) {
        err = platform::errDiskRead;
    }
    std::string bytes;
    if (err == 0) {
        bytes.resize(static_cast<std::size_t>(size));
        err = f.readExact(bytes.data(), bytes.size());
    }
    (void)f.close();  // read only: nothing a failed close could lose
    if (err != 0) return err;
    EnvelopeHeader h;
    if (!ParseEnvelopeHeader(bytes.substr(0, kEnvelopeHeaderSize), h) ||
        h.PointCount != bytes.size() - kEnvelopeHeaderSize) {
        return platform::errDiskRead;
    }
    if (platform::DosError e = platform::fileStamp(recordingPath, h.Recording)) return e;
    const std::vector<uint8_t> points(bytes.begin() + kEnvelopeHeaderSize, bytes.end());
    return WriteEnvelope(recordingPath, h, points);
}

std::string EnvelopePathOf(const std::string& recordingPath) {
    return services::CompanionPathOf(recordingPath, ".OBW");
}

void ReadEnvelope(const std::string& recordingPath, EnvelopeData& env) {
    const std::string path = services::OwnCompanionPath(recordingPath, ".OBW");
    if (path.empty() || !services::FileExistsAny(path)) return;
    env.Envelope.clear();
    env.EnvelopePresent = true;
    env.EnvelopeSize = kEnvelopeHeaderSize;

    platform::File f;
    // Read only: an envelope on a read-only share, or another user's, must still be drawn.
    platform::DosError err = f.open(path, platform::FileAccess::ReadOnly);
    if (err == 0) {
        // The opened file's own size, so a file growing meanwhile cannot outrun the buffer.
        int64_t fileSize = 0;
        err = f.size(fileSize);
        if (err == 0 &&
            fileSize - kEnvelopeHeaderSize > static_cast<int64_t>(kMaxEnvelopePoints)) {
            err = platform::errDiskRead;
        }
        if (err == 0 && fileSize > kEnvelopeHeaderSize) {
            env.EnvelopeSize = static_cast<int32_t>(fileSize);
            env.Envelope.resize(static_cast<std::size_t>(fileSize - kEnvelopeHeaderSize));
            err = f.seek(kEnvelopeHeaderSize);
            if (err == 0) err = f.readExact(env.Envelope.data(), env.Envelope.size());
        }
        const platform::DosError closeErr = f.close();
        if (err == 0) err = closeErr;
    }
    if (err != 0) {
        env.Envelope.clear();
        env.EnvelopeSize = kEnvelopeHeaderSize;
        throw services::EInOutError(err, path);
    }
}

}  // namespace descriptions
