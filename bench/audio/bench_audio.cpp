// Audio engine costs: CPU time per second of audio played through a channel (decode, refill,
// mixing) for WAVE and MP3, and the time from SetPosition in the middle of a one-hour MP3 to
// the first sample heard (warm, and the first seek after opening on its own); each beside
// libsndfile doing the same work on its own, with the ratios printed at the end.
//
// The media are made at start in $TMPDIR/sonvera-bench-audio: a 60 s WAVE, a 60 s MP3 and a
// one-hour MP3 (ten seconds encoded once with lame, without a length tag, repeated 360 times).
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <sndfile.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/ratioreport.h"
#include "audio/captureoutput.h"
#include "audio/dsmixer.h"
#include "audio/soundsystem.h"
#include "platform/filesystem.h"

namespace fs = std::filesystem;

namespace {

fs::path gDir;

fs::path media(const char* name) {
    return gDir / name;
}

std::string winPath(const fs::path& host) {
    return platform::windowsPathOf(host.string()).value_or("");
}

void writeWave(const fs::path& path, int seconds) {
    const uint32_t frames = 44100u * static_cast<uint32_t>(seconds);
    std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        pcm[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t) +
                                          3000 * std::sin(2 * M_PI * 3100 * t));
        pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 554 * t) +
                                              2000 * std::sin(2 * M_PI * 7000 * t));
    }
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_short(f, pcm.data(), frames);
    sf_close(f);
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool prepareMedia() {
    gDir = fs::temp_directory_path() / "sonvera-bench-audio";
    fs::create_directories(gDir);
    if (!fs::exists(media("60s.wav"))) writeWave(media("60s.wav"), 60);
    if (!fs::exists(media("60s.mp3")) && !run("lame --quiet -b 128 '" + media("60s.wav").string() +
                                              "' '" + media("60s.mp3").string() + "'"))
        return false;
    if (!fs::exists(media("1h.mp3"))) {
        writeWave(media("10s.wav"), 10);
        if (!run("lame --quiet -t -b 128 '" + media("10s.wav").string() + "' '" +
                 media("10s.mp3").string() + "'"))
            return false;
        std::ifstream in(media("10s.mp3"), std::ios::binary);
        const std::string piece((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::ofstream out(media("1h.mp3"), std::ios::binary);
        for (int i = 0; i < 360; ++i)
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return true;
}

// One mixer with one channel on a Capture output; the clock is moved by the benchmark.
struct Rig {
    std::shared_ptr<audio::CaptureOutput> capture = std::make_shared<audio::CaptureOutput>(44100);
    std::unique_ptr<audio::TDSMixer> mixer;
    audio::TDSMixerChannel* channel = nullptr;

    explicit Rig(const fs::path& file) {
        audio::UseSoundOutput(capture);
        mixer = std::make_unique<audio::TDSMixer>();
        channel = new audio::TDSMixerChannel(mixer.get());
        channel->Open(winPath(file));
    }
    ~Rig() {
        mixer.reset();
        audio::UseSoundOutput(nullptr);
    }
};

// One iteration = one refill period (400 ms of audio): the device mixes what is heard, the
// timer's tick refills the buffer from the decoder.
void playback(benchmark::State& state, const char* file) {
    Rig rig(media(file));
    rig.channel->Play();
    for (auto _ : state) {
        rig.capture->advance(400);
        rig.channel->Tick();
        rig.capture->clearHeard();
        if (rig.channel->Playing() == 0) {
            state.PauseTiming();
            rig.channel->Play();
            state.ResumeTiming();
        }
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
        0.4 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// What a device's mix must do at least: the 16-bit samples as floats. A 16-bit sample scaled
// by 1/32768 is inside [-1, 1) already, so nothing is clipped, and the loop is one the
// compiler vectorises.
void toFloat(const std::vector<int16_t>& block, std::vector<float>& out) {
    const int16_t* in = block.data();
    float* to = out.data();
    const std::size_t n = block.size();
#pragma GCC ivdep
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
}

// The same amount of audio decoded by libsndfile alone, read in the channel's refill blocks;
// with mix, also taken once to float as a device's mix must.
void bareDecode(benchmark::State& state, const char* file, bool mix) {
    SF_INFO info{};
    SNDFILE* f = sf_open(media(file).c_str(), SFM_READ, &info);
    std::vector<int16_t> block(2 * 17640);
    std::vector<float> out(2 * 17640);
    for (auto _ : state) {
        if (sf_readf_short(f, block.data(), 17640) < 17640) sf_seek(f, 0, SEEK_SET);
        if (mix) {
            toFloat(block, out);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::DoNotOptimize(block.data());
    }
    sf_close(f);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
        0.4 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The MP3's limit: mpg123 called directly (no libsndfile between), 16-bit out, the same
// blocks; with mix, taken to float as above.
void bareDecodeMpg123(benchmark::State& state, const char* file, bool mix) {
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (h == nullptr) {
        state.SkipWithError("mpg123_new failed");
        return;
    }
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(h, media(file).c_str()) != MPG123_OK) {
        mpg123_delete(h);
        state.SkipWithError("mpg123_open failed");
        return;
    }
    std::vector<int16_t> block(2 * 17640);
    std::vector<float> out(2 * 17640);
    for (auto _ : state) {
        size_t done = 0;
        const int r = mpg123_read(h, reinterpret_cast<unsigned char*>(block.data()),
                                  block.size() * sizeof(int16_t), &done);
        if (r != MPG123_OK || done < block.size() * sizeof(int16_t)) mpg123_seek(h, 0, SEEK_SET);
        if (mix) {
            toFloat(block, out);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::DoNotOptimize(block.data());
    }
    mpg123_close(h);
    mpg123_delete(h);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
        0.4 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Play_WAV(benchmark::State& s) {
    playback(s, "60s.wav");
}
void BM_Play_MP3(benchmark::State& s) {
    playback(s, "60s.mp3");
}
void BM_BareDecode_WAV(benchmark::State& s) {
    bareDecode(s, "60s.wav", false);
}
void BM_BareDecode_MP3(benchmark::State& s) {
    bareDecodeMpg123(s, "60s.mp3", false);
}
void BM_BareDecodeAndMix_WAV(benchmark::State& s) {
    bareDecode(s, "60s.wav", true);
}
void BM_BareDecodeAndMix_MP3(benchmark::State& s) {
    bareDecodeMpg123(s, "60s.mp3", true);
}

// Positions around the middle of the hour, a different one each time.
int64_t middlePositionMs(int64_t i) {
    return 1'800'000 + (i * 7919) % 60'000;
}

// SetPosition in the middle of the hour, Play (which primes about 200 ms and starts), and the
// device mixing its first millisecond. The first seek of a freshly opened MP3 makes mpg123
// build its seek index; that is done before the loop and measured on its own below.
void BM_SetPositionToFirstSample_1hMP3(benchmark::State& state) {
    Rig rig(media("1h.mp3"));
    rig.channel->SetPosition(static_cast<int32_t>(middlePositionMs(-1)));
    rig.channel->Play();
    rig.channel->Stop();
    int64_t i = 0;
    for (auto _ : state) {
        rig.channel->SetPosition(static_cast<int32_t>(middlePositionMs(i++)));
        rig.channel->Play();
        rig.capture->advance(1);
        benchmark::DoNotOptimize(rig.capture->heard().data());
        state.PauseTiming();
        rig.channel->Stop();
        rig.capture->clearHeard();
        state.ResumeTiming();
    }
}

// libsndfile alone, warmed up the same way: seek to the same places and decode the 200 ms
// the channel primes before it starts.
void BM_BareSeekAndDecode200ms_1hMP3(benchmark::State& state) {
    SF_INFO info{};
    SNDFILE* f = sf_open(media("1h.mp3").c_str(), SFM_READ, &info);
    std::vector<int16_t> block(2 * 8820);
    sf_seek(f, middlePositionMs(-1) * 441 / 10, SEEK_SET);
    int64_t i = 0;
    for (auto _ : state) {
        sf_seek(f, middlePositionMs(i++) * 441 / 10, SEEK_SET);
        benchmark::DoNotOptimize(sf_readf_short(f, block.data(), 8820));
    }
    sf_close(f);
}

// The first seek after opening (mpg123 scans the file for its index): a new channel each
// iteration, opened outside the timing.
void BM_ColdSetPositionToFirstSample_1hMP3(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>(media("1h.mp3"));
        state.ResumeTiming();
        rig->channel->SetPosition(static_cast<int32_t>(middlePositionMs(i++)));
        rig->channel->Play();
        rig->capture->advance(1);
        benchmark::DoNotOptimize(rig->capture->heard().data());
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
}

void BM_BareColdSeekAndDecode200ms_1hMP3(benchmark::State& state) {
    std::vector<int16_t> block(2 * 8820);
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SF_INFO info{};
        SNDFILE* f = sf_open(media("1h.mp3").c_str(), SFM_READ, &info);
        state.ResumeTiming();
        sf_seek(f, middlePositionMs(i++) * 441 / 10, SEEK_SET);
        benchmark::DoNotOptimize(sf_readf_short(f, block.data(), 8820));
        state.PauseTiming();
        sf_close(f);
        state.ResumeTiming();
    }
}

// libsndfile alone: seek and decode the 4 s a full buffer holds (what Play used to prime).
void BM_BareSeekAndDecode4s_1hMP3(benchmark::State& state) {
    SF_INFO info{};
    SNDFILE* f = sf_open(media("1h.mp3").c_str(), SFM_READ, &info);
    std::vector<int16_t> block(2 * 176400);
    sf_seek(f, middlePositionMs(-1) * 441 / 10, SEEK_SET);
    int64_t i = 0;
    for (auto _ : state) {
        sf_seek(f, middlePositionMs(i++) * 441 / 10, SEEK_SET);
        benchmark::DoNotOptimize(sf_readf_short(f, block.data(), 176400));
    }
    sf_close(f);
}

// Opening the hour: what the monitor pays before SetPosition.
void BM_Open_1hMP3(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig(media("1h.mp3"));
        benchmark::DoNotOptimize(rig.channel->Duration());
    }
}

BENCHMARK(BM_Play_WAV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDecode_WAV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDecodeAndMix_WAV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Play_MP3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDecode_MP3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDecodeAndMix_MP3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetPositionToFirstSample_1hMP3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSeekAndDecode200ms_1hMP3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSeekAndDecode4s_1hMP3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdSetPositionToFirstSample_1hMP3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_BareColdSeekAndDecode200ms_1hMP3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Open_1hMP3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!prepareMedia()) {
        std::fprintf(stderr, "bench_audio: could not make the MP3 media (is lame installed?)\n");
        return 1;
    }
    return benchratio::runWithRatios(
        argc, argv,
        {
            {"WAVE playback, CPU per 400 ms of audio", "BM_Play_WAV", "BM_BareDecodeAndMix_WAV",
             1.3, true},
            {"MP3 playback, CPU per 400 ms of audio", "BM_Play_MP3", "BM_BareDecodeAndMix_MP3",
             1.3, true},
            {"SetPosition to first sample, 1 h MP3", "BM_SetPositionToFirstSample_1hMP3",
             "BM_BareSeekAndDecode200ms_1hMP3", 1.5},
            {"first (cold) seek to first sample, 1 h MP3", "BM_ColdSetPositionToFirstSample_1hMP3",
             "BM_BareColdSeekAndDecode200ms_1hMP3", 1.5},
        });
}
