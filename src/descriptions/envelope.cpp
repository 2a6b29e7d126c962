// Reading the ".OBW" envelope file.
#include "descriptions/envelope.h"

#include <algorithm>

#include "platform/file.h"
#include "services/paths.h"

namespace descriptions {

std::string EnvelopePathOf(const std::string& recordingPath) {
    return services::CompanionPathOf(recordingPath, ".OBW");
}

void ReadEnvelope(const std::string& recordingPath, EnvelopeData& env) {
    const std::string path = EnvelopePathOf(recordingPath);
    if (!services::FileExistsAny(path)) return;
    env.Envelope.fill(0);
    env.EnvelopePresent = true;
    const int64_t fileSize = services::FileSizeOf(path);
    env.EnvelopeSize =
        static_cast<int32_t>(std::clamp<int64_t>(fileSize, kEnvelopeHeaderSize, kEnvelopeCapacity));

    platform::File f;
    int err = f.open(path);
    if (err == 0) {
        const std::size_t points = static_cast<std::size_t>(env.pointCount());
        if (points > 0) {
            err = f.seek(kEnvelopeHeaderSize);
            if (err == 0) err = f.readExact(env.Envelope.data(), points);
        }
        const int closeErr = f.close();
        if (err == 0) err = closeErr;
    }
    if (err != 0) throw services::EInOutError(err);
}

}  // namespace descriptions
