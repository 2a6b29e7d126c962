// sonvera-tool batch costs, each beside the bare work it cannot avoid:
//  - the envelope maker against libsndfile decoding the same files and nothing else, per core
//    (one file at a time) and for a whole batch on 1, 2, ... workers;
//
// The media are made at start in $TMPDIR/sonvera-bench-tool: 16 WAVE files of 20 s (44.1 kHz
// stereo) and 8 MP3 files of 20 s (lame, 128 kbit/s).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/envelopemaker.h"
#include "platform/filesystem.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

fs::path gDir;
constexpr int kWaveFiles = 16;
constexpr int kMp3Files = 8;
constexpr int kSeconds = 20;

std::string winPath(const fs::path& host) {
    return platform::windowsPathOf(host.string()).value_or("");
}

void writeWave(const fs::path& path, int seconds, int seed) {
    const uint32_t frames = 44100u * static_cast<uint32_t>(seconds);
    std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * t + seed);
        pcm[2 * i] = static_cast<int16_t>(
            swell * (12000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 3100 * t)));
        pcm[2 * i + 1] = static_cast<int16_t>(swell * 11000 * std::sin(2 * M_PI * 554 * t));
    }
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_short(f, pcm.data(), frames);
    sf_close(f);
}

std::vector<fs::path> files(const std::string& kind) {
    std::vector<fs::path> out;
    const int n = kind == "wav" ? kWaveFiles : kMp3Files;
    for (int i = 0; i < n; ++i) out.push_back(gDir / kind / ("r" + std::to_string(i) + "." + kind));
    return out;
}

bool prepareMedia() {
    gDir = fs::temp_directory_path() / "sonvera-bench-tool";
    fs::create_directories(gDir / "wav");
    fs::create_directories(gDir / "mp3");
    int seed = 0;
    for (const fs::path& p : files("wav"))
        if (!fs::exists(p)) writeWave(p, kSeconds, seed++);
    const fs::path src = gDir / "src.wav";
    const fs::path mp3 = gDir / "src.mp3";
    if (!fs::exists(mp3)) {
        writeWave(src, kSeconds, 1);
        const std::string cmd = "lame --quiet -b 128 '" + src.string() + "' '" + mp3.string() + "'";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    for (const fs::path& p : files("mp3"))
        if (!fs::exists(p)) fs::copy_file(mp3, p);
    return true;
}

int64_t bareDecode(const fs::path& p) {
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (f == nullptr) return 0;
    std::vector<int16_t> buf(16384 * static_cast<size_t>(info.channels));
    int64_t frames = 0;
    for (sf_count_t n; (n = sf_readf_short(f, buf.data(), 16384)) > 0;) {
        benchmark::DoNotOptimize(buf.data());
        frames += n;
    }
    sf_close(f);
    return frames;
}

// One core: libsndfile's decode of every file and nothing else.
void BM_BareDecode(benchmark::State& state, const std::string& kind) {
    const std::vector<fs::path> list = files(kind);
    int64_t frames = 0;
    for (auto _ : state)
        for (const fs::path& p : list) frames += bareDecode(p);
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(frames) / 44100, benchmark::Counter::kIsRate);
}

// One core: the maker's points of every file (decode included, file writing left out).
void BM_MakerPoints(benchmark::State& state, const std::string& kind) {
    std::vector<std::string> list;
    for (const fs::path& p : files(kind)) list.push_back(winPath(p));
    int64_t points = 0;
    for (auto _ : state)
        for (const std::string& p : list) points += audio::MakeEnvelope(p).Points.size();
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(points) / 100, benchmark::Counter::kIsRate);
}

// The whole command on a directory (every envelope written again), with state.range(0) workers.
void BM_EnvelopeMakeBatch(benchmark::State& state, const std::string& kind) {
    tool::ToolOptions options;
    options.threads = static_cast<unsigned>(state.range(0));
    const std::vector<std::string> args = {"envelope", "make", "--force", (gDir / kind).string()};
    const double seconds = static_cast<double>(files(kind).size()) * kSeconds;
    for (auto _ : state) {
        std::ostringstream out, err;
        if (tool::RunTool(args, out, err, options) != 0) state.SkipWithError(err.str().c_str());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    if (!prepareMedia()) {
        std::fprintf(stderr, "bench_tool: lame is needed for the MP3 media\n");
        return 1;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const std::string kind : {"wav", "mp3"}) {
        benchmark::RegisterBenchmark(("BareDecode/" + kind).c_str(), BM_BareDecode, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("MakerPoints/" + kind).c_str(), BM_MakerPoints, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        auto* batch = benchmark::RegisterBenchmark(("EnvelopeMakeBatch/" + kind).c_str(),
                                                   BM_EnvelopeMakeBatch, kind);
        batch->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("workers");
        for (int w = 1; w <= cores; w *= 2) batch->Arg(w);
        if ((cores & (cores - 1)) != 0) batch->Arg(cores);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
