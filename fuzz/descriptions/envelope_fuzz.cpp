// Fuzzes the envelope reader: every point must be the byte the file holds there.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "descriptions/envelope.h"
#include "fuzzdrive.h"

using namespace descriptions;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdrive::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input becomes the sidecar A.OBW, read back through the recording's path F:\A.WAV; every
    // input, even one shorter than 128 bytes, must count as present.
    fuzzdrive::put("A.OBW", data, size);
    auto env = std::make_unique<EnvelopeData>();
    ReadEnvelope("F:\\A.WAV", *env);
    FUZZ_CHECK(env->EnvelopePresent);
    // Bytes past a 128-byte header are the points: 130 bytes give 2, and 100 bytes give 0.
    const size_t points = size > 128 ? size - 128 : 0;
    FUZZ_CHECK(static_cast<size_t>(env->pointCount()) == points);
    FUZZ_CHECK(env->Envelope.size() == points);
    for (size_t i = 0; i < points; ++i) FUZZ_CHECK(env->Envelope[i] == data[128 + i]);
    // One past the last point must read as 0.
    FUZZ_CHECK(env->pointAt(static_cast<int64_t>(points)) == 0);
    return 0;
}
