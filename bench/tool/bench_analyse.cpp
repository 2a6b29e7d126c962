// sonvera-tool analyse beside the bare decode of the same files: 20 one-minute MP3 files
// (decoded bare by libmpg123 called directly) and 20 one-minute WAVE files (libsndfile), on one
// core (CPU time, so the load of a shared machine does not count); and the batch on every core
// against one (wall time).
//
// The media are made at start in $TMPDIR/sonvera-bench-analyse (44.1 kHz stereo, the MP3s
// with lame at 128 kbit/s); the index the command keeps is a file there too.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/baredecode.h"
#include "../common/ratioreport.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

fs::path gDir;
constexpr int kFiles = 20;
constexpr int kSeconds = 60;
constexpr int kRate = 44100;

// Music-like: two tones and noise under a slow swell, different in every file.
void writeWave(const fs::path& path, int seed) {
    const uint32_t frames = kRate * kSeconds;
    std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
    uint32_t noise = 12345u + static_cast<uint32_t>(seed);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double swell = 0.4 + 0.6 * std::fabs(std::sin(2 * M_PI * 0.2 * t + seed));
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<int32_t>(noise) >> 20) / 2048.0;
        pcm[2 * i] =
            static_cast<int16_t>(swell * (9000 * std::sin(2 * M_PI * (220 + seed) * t) + 2500 * n));
        pcm[2 * i + 1] =
            static_cast<int16_t>(swell * (8000 * std::sin(2 * M_PI * (330 + seed) * t) + 2500 * n));
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_short(f, pcm.data(), frames);
    sf_close(f);
}

std::vector<fs::path> files(const std::string& kind) {
    std::vector<fs::path> out;
    for (int i = 0; i < kFiles; ++i)
        out.push_back(gDir / kind / ("r" + std::to_string(i) + "." + kind));
    return out;
}

bool prepareMedia() {
    gDir = fs::temp_directory_path() / "sonvera-bench-analyse";
    fs::create_directories(gDir / "wav");
    fs::create_directories(gDir / "mp3");
    int seed = 0;
    for (const fs::path& p : files("wav"))
        if (!fs::exists(p)) writeWave(p, seed++);
    for (const fs::path& p : files("mp3")) {
        if (fs::exists(p)) continue;
        const fs::path wav = gDir / "wav" / p.filename().replace_extension(".wav");
        const std::string cmd = "lame --quiet -b 128 '" + wav.string() + "' '" + p.string() + "'";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    setenv("SONVERA_INDEX", (gDir / "index.sqlite").c_str(), 1);
    return true;
}

int64_t bareWave(const fs::path& p) {
    return benchdecode::decodeWithSndfile<short>(p, 65536);
}

int64_t bareMp3(const fs::path& p) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (h == nullptr) return 0;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    int64_t bytes = 0;
    if (mpg123_open(h, p.c_str()) == MPG123_OK) {
        std::vector<unsigned char> buf(262144);
        for (;;) {
            size_t done = 0;
            const int rc = mpg123_read(h, buf.data(), buf.size(), &done);
            benchmark::DoNotOptimize(buf.data());
            bytes += static_cast<int64_t>(done);
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    return bytes / 4;  // 16-bit stereo frames
}

void audioRate(benchmark::State& state, double filesPerIteration) {
    state.counters["audio_s_per_s"] =
        benchmark::Counter(filesPerIteration * kSeconds * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// One core: the bare decode of the files of kind ("wav", "mp3" or "all"), nothing else.
void BM_BareDecode(benchmark::State& state, const std::string& kind) {
    int64_t frames = 0;
    for (auto _ : state) {
        if (kind != "mp3")
            for (const fs::path& p : files("wav")) frames += bareWave(p);
        if (kind != "wav")
            for (const fs::path& p : files("mp3")) frames += bareMp3(p);
    }
    benchmark::DoNotOptimize(frames);
    audioRate(state, kind == "all" ? 2 * kFiles : kFiles);
}

// The whole command with state.range(0) workers; --force measures every file again (the
// envelopes are current after the first run, so none is written then).
void BM_Analyse(benchmark::State& state, const std::string& kind) {
    tool::ToolOptions options;
    options.threads = static_cast<unsigned>(state.range(0));
    std::vector<std::string> args = {"analyse", "--force"};
    if (kind != "mp3") args.push_back((gDir / "wav").string());
    if (kind != "wav") args.push_back((gDir / "mp3").string());
    for (auto _ : state) {
        std::ostringstream out, err;
        if (tool::RunTool(args, out, err, options) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    audioRate(state, kind == "all" ? 2 * kFiles : kFiles);
}

}  // namespace

int main(int argc, char** argv) {
    mpg123_init();
    if (!prepareMedia()) {
        std::fprintf(stderr, "bench_analyse: lame is needed for the MP3 media\n");
        return 1;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const std::string kind : {"all", "mp3", "wav"}) {
        benchmark::RegisterBenchmark(("BareDecode/" + kind).c_str(), BM_BareDecode, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        auto* b = benchmark::RegisterBenchmark(("Analyse/" + kind).c_str(), BM_Analyse, kind);
        b->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("workers")->Arg(1);
        if (kind == "all" && cores > 1) b->Arg(cores);
    }
    const std::string everyCore = "Analyse/all/workers:" + std::to_string(cores);
    return benchratio::runWithRatios(argc, argv,
                                     {{"analyse 20 MP3 + 20 WAVE, 1 core / decode",
                                       "Analyse/all/workers:1", "BareDecode/all", 1.5, true},
                                      {"analyse 20 MP3, 1 core / mpg123 decode",
                                       "Analyse/mp3/workers:1", "BareDecode/mp3", 1.5, true},
                                      {"analyse 20 WAVE, 1 core / sndfile decode",
                                       "Analyse/wav/workers:1", "BareDecode/wav", 1.5, true},
                                      {"analyse, every core / one core", everyCore,
                                       "Analyse/all/workers:1", 1.0 / std::min(cores, 2) + 0.1}});
}
