// Saving a description into a WAVE file of 1 MiB and of 1 GiB: the save reads chunk headers
// and writes the description chunk and the sidecar, so its cost must not grow with the audio.
// The audio is a hole in a sparse file; nothing reads it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/sidecar.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace {

namespace d = descriptions;

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A canonical 16-bit stereo 44100 Hz header followed by a hole of dataBytes.
void makeSparseWave(const std::string& hostPath, uint32_t dataBytes) {
    const std::string fmt = std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(176400) +
                            std::string("\x04\x00\x10\x00", 4);
    const std::string head =
        "RIFF" + le32(36 + dataBytes) + "WAVE" + "fmt " + le32(16) + fmt + "data" + le32(dataBytes);
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
    std::filesystem::resize_file(hostPath, head.size() + dataBytes);
}

// A temporary directory mapped as drive B: holding B:\A.WAV with dataBytes of audio; removed
// again at the end of the benchmark.
class BenchDrive {
public:
    explicit BenchDrive(uint32_t dataBytes)
        : dir_((std::filesystem::temp_directory_path() / "sonvera-bench-XXXXXX").string()) {
        if (mkdtemp(dir_.data()) == nullptr) {
            dir_.clear();
            return;
        }
        platform::mapDrive('B', dir_);
        platform::setFileAccessMode(platform::FileAccess::ReadWrite);
        makeSparseWave(dir_ + "/A.WAV", dataBytes);
    }
    ~BenchDrive() {
        if (dir_.empty()) return;
        std::filesystem::remove_all(dir_);
        platform::mapDrive('B', std::string());
    }
    BenchDrive(const BenchDrive&) = delete;
    BenchDrive& operator=(const BenchDrive&) = delete;
    bool ok() const { return !dir_.empty(); }

private:
    std::string dir_;
};

void BM_SaveDescription(benchmark::State& state) {
    const uint32_t dataBytes = static_cast<uint32_t>(state.range(0));
    BenchDrive drive(dataBytes);
    if (!drive.ok()) {
        state.SkipWithError("mkdtemp failed");
        return;
    }

    d::SygnalType s;
    s.FileName = "B:\\A.WAV";
    d::LoadRecording(s, true);
    d::CurrentOpis.Wyk = "Wykonawca";
    d::CurrentOpis.Prg = "Audycja poranna";
    d::TimesToOpis(s, d::CurrentOpis);
    int n = 0;
    for (auto _ : state) {
        // A different title each time, so every save really rewrites the chunk.
        d::CurrentOpis.Tyt = "Tytul " + std::to_string(n++ % 2 == 0 ? 1 : 12345);
        d::SaveRecording(s);
    }
    if (d::LastIoError != 0) state.SkipWithError("save failed");
    state.counters["audio_MiB"] = dataBytes / (1024.0 * 1024.0);
}

// The WAVE part alone (no sidecar, whose fsync dominates the whole save).
void BM_WriteInfoChunk(benchmark::State& state) {
    const uint32_t dataBytes = static_cast<uint32_t>(state.range(0));
    BenchDrive drive(dataBytes);
    if (!drive.ok()) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    d::OpisType opis;
    opis.Wyk = "Wykonawca";
    opis.Prg = "Audycja poranna";
    int n = 0;
    for (auto _ : state) {
        opis.Tyt = "Tytul " + std::to_string(n++ % 2 == 0 ? 1 : 12345);
        if (d::WriteInfoChunk("B:\\A.WAV", opis) != 0) state.SkipWithError("write failed");
    }
    state.counters["audio_MiB"] = dataBytes / (1024.0 * 1024.0);
}

BENCHMARK(BM_WriteInfoChunk)
    ->Arg(1 << 20)
    ->Arg(1 << 30)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK(BM_SaveDescription)
    ->Arg(1 << 20)
    ->Arg(1 << 30)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
