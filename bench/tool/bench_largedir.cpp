// sonvera-tool in large directories, each figure beside what it must be compared with:
//  - `envelope make` of a directory of 8000 one-second recordings against the bare decode of
//    the same files, and against the same command on a directory of 1000 (a linear batch
//    takes 8 times as long);
//  - `set` of one field of a recording in a directory of 8000 recordings against the same
//    save in a directory holding that recording alone;
//  - `scan --recursive` of a library of recordings in 50 directories, each with a sidecar
//    and an envelope, against a bare walk that lists each directory once and opens each
//    recording's header, sidecar and envelope once (both cores for both; the CPU time of the
//    scan against its wall time says whether it used them).
//
// The media are made once in $TMPDIR/sonvera-bench-largedir (8 kHz mono, 16 bits: 16 KB a
// recording); SONVERA_BENCH_LIBRARY sets the library's size (50000 by default).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/benchfiles.h"
#include "../common/baredecode.h"
#include "../common/ratioreport.h"
#include "descriptions/envelope.h"
#include "platform/filesystem.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

fs::path gDir;
constexpr int kLibraryDirs = 50;

using benchfiles::le32;
using benchfiles::writeFile;

// One second of a quiet tone, 8 kHz mono, 16 bits, canonical header.
std::string oneSecondWave(int seed) {
    std::string pcm(16000, '\0');
    for (int i = 0; i < 8000; ++i) {
        const auto v = static_cast<int16_t>(((i * (seed % 7 + 3)) % 200 - 100) * 40);
        pcm[2 * i] = static_cast<char>(v & 0xFF);
        pcm[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    const std::string fmt = "fmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(8000) +
                            le32(16000) + std::string("\x02\x00\x10\x00", 4);
    const std::string body = "WAVE" + fmt + "data" + le32(16000) + pcm;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

fs::path recordingsDir(int count) {
    return gDir / ("dir" + std::to_string(count));
}

void prepareRecordings(int count) {
    const fs::path dir = recordingsDir(count);
    if (fs::exists(dir / ".done")) return;
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i)
        writeFile(dir / ("NAGR" + std::to_string(100000 + i) + ".WAV"), oneSecondWave(i));
    writeFile(dir / ".done", "");
}

// The command itself, with every envelope made again.
void BM_EnvelopeMakeDir(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> args = {"envelope", "make", "--force",
                                           recordingsDir(count).string()};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (tool::RunTool(args, out, err) != 0) state.SkipWithError(err.str().c_str());
    }
    state.counters["recordings_per_s"] = benchmark::Counter(
        static_cast<double>(count) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

int64_t bareDecode(const fs::path& p) {
    return benchdecode::decodeWithSndfile<float>(p, 4096);
}

// The same files decoded bare by libsndfile on as many threads as the command uses.
void BM_BareDecodeDir(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<fs::path> list;
    for (int i = 0; i < count; ++i)
        list.push_back(recordingsDir(count) / ("NAGR" + std::to_string(100000 + i) + ".WAV"));
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::atomic<int64_t> frames{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (std::size_t i; (i = next.fetch_add(1)) < list.size();)
                    frames += bareDecode(list[i]);
            });
        for (std::thread& t : pool) t.join();
        benchmark::DoNotOptimize(frames.load());
    }
}

// One field set on the first recording of a directory of state.range(0) recordings (the
// directory of 1 is made apart).
void BM_SetOneField(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path file = recordingsDir(count) / "NAGR100000.WAV";
    int n = 0;
    for (auto _ : state) {
        const std::vector<std::string> args = {"set", file.string(),
                                               "Tyt=Tytuł " + std::to_string(n++ % 2)};
        std::ostringstream out, err;
        if (tool::RunTool(args, out, err) != 0) state.SkipWithError(err.str().c_str());
    }
}

// ---- The library -----------------------------------------------------------------------

int librarySize() {
    const char* v = std::getenv("SONVERA_BENCH_LIBRARY");
    const int n = v != nullptr ? std::atoi(v) : 50000;
    return std::max(n, kLibraryDirs);
}

fs::path libraryDir() {
    return gDir / ("library" + std::to_string(librarySize()));
}

// Each recording with a sidecar that agrees with it and a current envelope: a clean library.
void prepareLibrary() {
    const fs::path root = libraryDir();
    if (fs::exists(root / ".done")) return;
    const int perDir = librarySize() / kLibraryDirs;
    const std::string wave = oneSecondWave(1);
    for (int d = 0; d < kLibraryDirs; ++d) {
        const fs::path dir = root / ("K" + std::to_string(100 + d));
        fs::create_directories(dir);
        for (int i = 0; i < perDir; ++i) {
            const std::string name = "R" + std::to_string(100000 + i);
            const fs::path wav = dir / (name + ".WAV");
            writeFile(wav, wave);
            writeFile(dir / (name + ".DAT"), "Tyt=Nagranie\r\n");
            descriptions::EnvelopeHeader h;
            const std::string win = platform::windowsPathOf(wav.string()).value_or("");
            if (platform::fileStamp(win, h.Recording) != 0) std::abort();
            h.PointCount = 10;
            writeFile(dir / (name + ".OBW"),
                      descriptions::EnvelopeHeaderBytes(h) + std::string(10, '\x20'));
        }
    }
    writeFile(root / ".done", "");
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_ScanLibrary(benchmark::State& state) {
    const std::vector<std::string> args = {"scan", "--recursive", libraryDir().string()};
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds(), w0 = wallSeconds();
        std::ostringstream out, err;
        if (tool::RunTool(args, out, err) != 0) {
            state.SkipWithError(("findings: " + out.str().substr(0, 300)).c_str());
            break;
        }
        cpu += cpuSeconds() - c0;
        wall += wallSeconds() - w0;
    }
    state.counters["cores_used"] = wall > 0 ? cpu / wall : 0;
}

std::size_t readSome(const std::string& path, char* buf, std::size_t n) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, buf, n);
    ::close(fd);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The floor: each directory listed once, each recording's header (4 KiB), sidecar and
// envelope header opened and read once, on every core.
void BM_BareLibraryWalk(benchmark::State& state) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> dirs;
    for (const auto& e : fs::directory_iterator(libraryDir()))
        if (e.is_directory()) dirs.push_back(e.path().string());
    std::sort(dirs.begin(), dirs.end());
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds(), w0 = wallSeconds();
        std::vector<std::string> recordings;
        for (const std::string& dir : dirs) {
            DIR* d = opendir(dir.c_str());
            if (d == nullptr) continue;
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".WAV") == 0)
                    recordings.push_back(dir + "/" + name.substr(0, name.size() - 4));
            }
            closedir(d);
        }
        std::atomic<std::size_t> next{0}, bytes{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                char buf[4096];
                for (std::size_t i; (i = next.fetch_add(1)) < recordings.size();) {
                    bytes += readSome(recordings[i] + ".WAV", buf, sizeof buf);
                    bytes += readSome(recordings[i] + ".DAT", buf, sizeof buf);
                    bytes += readSome(recordings[i] + ".OBW", buf, 128);
                }
            });
        for (std::thread& t : pool) t.join();
        benchmark::DoNotOptimize(bytes.load());
        cpu += cpuSeconds() - c0;
        wall += wallSeconds() - w0;
    }
    state.counters["cores_used"] = wall > 0 ? cpu / wall : 0;
}

}  // namespace

int main(int argc, char** argv) {
    gDir = fs::temp_directory_path() / "sonvera-bench-largedir";
    for (const int n : {1, 1000, 8000}) prepareRecordings(n);
    prepareLibrary();
    {
        // Both sides of the scan's figure from a warm page cache: the first to touch the
        // library would otherwise pay for reading it from the disk.
        std::ostringstream out, err;
        (void)tool::RunTool({"scan", "--recursive", libraryDir().string()}, out, err);
    }
    for (const int n : {1000, 8000}) {
        benchmark::RegisterBenchmark("EnvelopeMakeDir", BM_EnvelopeMakeDir)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("BareDecodeDir", BM_BareDecodeDir)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    for (const int n : {1, 8000})
        benchmark::RegisterBenchmark("SetOneField", BM_SetOneField)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("ScanLibrary", BM_ScanLibrary)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BareLibraryWalk", BM_BareLibraryWalk)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    return benchratio::runWithRatios(
        argc, argv,
        {{"envelope make, 8000 files / bare decode", "EnvelopeMakeDir/8000", "BareDecodeDir/8000",
          1.3},
         {"envelope make, 8000 files / 1000 files", "EnvelopeMakeDir/8000", "EnvelopeMakeDir/1000",
          9.0},
         {"set, directory of 8000 / directory of 1", "SetOneField/8000", "SetOneField/1", 1.2},
         {"scan --recursive / bare walk", "ScanLibrary", "BareLibraryWalk", 1.3}});
}
