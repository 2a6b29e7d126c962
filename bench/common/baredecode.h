// The bare decode the benchmarks compare the project's audio work with: libsndfile alone
// reading a whole file into a buffer of framesPerRead frames of T (short or float).
#pragma once

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <type_traits>
#include <vector>

namespace benchdecode {

template <class T>
int64_t decodeWithSndfile(const std::filesystem::path& p, sf_count_t framesPerRead) {
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (f == nullptr) return 0;
    std::vector<T> buf(static_cast<std::size_t>(framesPerRead) * static_cast<size_t>(info.channels));
    int64_t frames = 0;
    for (sf_count_t n;;) {
        if constexpr (std::is_same_v<T, float>) {
            n = sf_readf_float(f, buf.data(), framesPerRead);
        } else {
            n = sf_readf_short(f, buf.data(), framesPerRead);
        }
        if (n <= 0) break;
        benchmark::DoNotOptimize(buf.data());
        frames += n;
    }
    sf_close(f);
    return frames;
}

}  // namespace benchdecode
