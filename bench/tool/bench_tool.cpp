// sonvera-tool batch costs, each beside the bare work it cannot avoid:
//  - the envelope maker against libsndfile decoding the same files and nothing else, per core
//    (one file at a time) and for a whole batch on 1, 2, ... workers;
//  - the scan of a library of 8000 described recordings against listing the directory and
//    reading each recording's first 4 KiB and its whole sidecar.
//
// The media are made at start in $TMPDIR/sonvera-bench-tool: 16 WAVE files of 20 s (44.1 kHz
// stereo), 8 MP3 files of 20 s (lame, 128 kbit/s), and the library: 8000 WAVE files of 0.1 s
// with a description chunk, a sidecar and a current envelope each (written directly).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/baredecode.h"
#include "../common/ratioreport.h"
#include "audio/envelopemaker.h"
#include "descriptions/envelope.h"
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
    return benchdecode::decodeWithSndfile<short>(p, 16384);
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

constexpr int kLibrarySize = 8000;

fs::path libraryDir() {
    return gDir / "library";
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// A recording as a save leaves it: canonical header, audio, then the description chunk whose
// texts and times the sidecar repeats.
void prepareLibrary() {
    const fs::path dir = libraryDir();
    if (fs::exists(dir / "done")) return;
    fs::create_directories(dir);
    const std::string audio(4 * 4410, '\x11');
    auto item = [](const std::string& id, const std::string& v) {
        std::string body = v + '\0';
        if (body.size() & 1) body += '\0';
        return id + le32(static_cast<uint32_t>(v.size() + 1)) + body;
    };
    for (int i = 0; i < kLibrarySize; ++i) {
        const std::string name = "R" + std::to_string(10000 + i);
        const std::string title = "Nagranie " + std::to_string(i);
        const std::string items = item("ICMT", title) + item("iwyk", "Wykonawca") +
                                  item("itot", "00:00.100") + item("itnk", "00:00.100") +
                                  item("itou", "00:00.100");
        const std::string info =
            "LIST" + le32(static_cast<uint32_t>(items.size() + 4)) + "INFO" + items;
        const std::string body = "WAVEfmt " + le32(16) + std::string("\x01\x00\x02\x00", 4) +
                                 le32(44100) + le32(176400) + std::string("\x04\x00\x10\x00", 4) +
                                 "data" + le32(static_cast<uint32_t>(audio.size())) + audio + info;
        const fs::path wav = dir / (name + ".WAV");
        writeFile(wav, "RIFF" + le32(static_cast<uint32_t>(body.size())) + body);
        writeFile(dir / (name + ".DAT"), "Tyt=" + title +
                                             "\r\nWyk=Wykonawca\r\nTot=00:00.100\r\n"
                                             "Out=00:00.100\r\nNwK=00:00.100\r\n");
        descriptions::EnvelopeHeader h;
        if (platform::fileStamp(winPath(wav), h.Recording) != 0) std::abort();
        h.PointCount = 10;
        writeFile(dir / (name + ".OBW"),
                  descriptions::EnvelopeHeaderBytes(h) + std::string(10, '\x20'));
    }
    writeFile(dir / "done", "");
}

std::string readSome(const fs::path& p, std::size_t n) {
    std::string out(n, '\0');
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return {};
    out.resize(std::fread(out.data(), 1, n, f));
    std::fclose(f);
    return out;
}

// The floor: list the directory, read each recording's first 4 KiB and its sidecar.
void BM_BareHeadersAndSidecars(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& e : fs::directory_iterator(libraryDir())) {
            if (e.path().extension() != ".WAV") continue;
            bytes += readSome(e.path(), 4096).size();
            fs::path dat = e.path();
            bytes += readSome(dat.replace_extension(".DAT"), 64 * 1024).size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["recordings_per_s"] = benchmark::Counter(
        static_cast<double>(kLibrarySize) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The floor of what the health check itself must read, done bare: the directory listed, each
// recording's first and last 4 KiB (the description chunk follows the audio) and its size and
// time, its sidecar, and its envelope's header (the stale check).
void BM_BareEverythingTheCheckReads(benchmark::State& state) {
    std::size_t bytes = 0;
    char block[4096];
    for (auto _ : state) {
        for (const auto& e : fs::directory_iterator(libraryDir())) {
            if (e.path().extension() != ".WAV") continue;
            const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                const ssize_t head = ::pread(fd, block, sizeof block, 0);
                if (head > 0) bytes += static_cast<std::size_t>(head);
                if (st.st_size > static_cast<off_t>(sizeof block)) {
                    const ssize_t tail = ::pread(fd, block, sizeof block,
                                                 st.st_size - static_cast<off_t>(sizeof block));
                    if (tail > 0) bytes += static_cast<std::size_t>(tail);
                }
            }
            ::close(fd);
            fs::path companion = e.path();
            bytes += readSome(companion.replace_extension(".DAT"), 64 * 1024).size();
            bytes += readSome(companion.replace_extension(".OBW"), 128).size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["recordings_per_s"] = benchmark::Counter(
        static_cast<double>(kLibrarySize) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_Scan(benchmark::State& state) {
    const std::vector<std::string> args = {"scan", libraryDir().string()};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (tool::RunTool(args, out, err) != 0) {
            state.SkipWithError(("findings: " + out.str().substr(0, 300)).c_str());
            break;
        }
    }
    state.counters["recordings_per_s"] = benchmark::Counter(
        static_cast<double>(kLibrarySize) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    if (!prepareMedia()) {
        std::fprintf(stderr, "bench_tool: lame is needed for the MP3 media\n");
        return 1;
    }
    prepareLibrary();
    benchmark::RegisterBenchmark("BareHeadersAndSidecars/8000", BM_BareHeadersAndSidecars)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BareEverythingTheCheckReads/8000",
                                 BM_BareEverythingTheCheckReads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Scan/8000", BM_Scan)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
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
    // The maker's goal is a throughput of at least 0.9 of the bare decode: a time of at most
    // 1/0.9 of it, on one core.
    const int rc = benchratio::runWithRatios(
        argc, argv,
        {{"scan, 8000 recordings / headers + sidecars", "Scan/8000", "BareHeadersAndSidecars/8000",
          1.5},
         {"scan, 8000 recordings / all the check reads", "Scan/8000",
          "BareEverythingTheCheckReads/8000", 1.5},
         {"envelope points, WAVE / bare decode", "MakerPoints/wav", "BareDecode/wav", 1.0 / 0.9,
          true},
         {"envelope points, MP3 / bare decode", "MakerPoints/mp3", "BareDecode/mp3", 1.0 / 0.9,
          true}});
    return rc;
}
