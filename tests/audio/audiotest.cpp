// Shared helpers of the audio tests.
#include "audiotest.h"

#include <sndfile.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <fstream>

#include "audio/soundsystem.h"
#include "platform/filesystem.h"
#include "wavebuilder.h"

namespace audiotest {

// t is taken at 44.1 kHz whatever rate the file has. The channel raises the first tone by 110 Hz
// and shifts the second tone's phase by one radian, so the channels differ. The ramp (frame % 977)
// - 488 runs from -488 to 488, so |v| is at most 9000 + 5000 + 488 = 14488, well inside int16.
int16_t patternSample(uint32_t frame, int channel) {
    // Two incommensurate tones plus a slow ramp: distinct from frame to frame.
    const double t = frame / 44100.0;
    const double v = 9000.0 * std::sin(2 * M_PI * (331.0 + 110.0 * channel) * t) +
                     5000.0 * std::sin(2 * M_PI * 1234.5 * t + channel) + (frame % 977) - 488;
    return static_cast<int16_t>(std::lround(v));
}

std::string writeWave(const std::filesystem::path& path, const WaveSpec& wave,
                      const SampleFn& sample) {
    // bits is expected to be 8, 16 or 24; any other value is written by the 24-bit branch.
    const int bytesPerSample = wave.bits / 8;
    std::string data;
    data.reserve(static_cast<size_t>(wave.frames) * wave.channels * bytesPerSample);
    for (uint32_t i = 0; i < wave.frames; ++i)
        for (int c = 0; c < wave.channels; ++c) {
            const int16_t v = sample(i, c);
            if (wave.bits == 8) {
                // 8-bit keeps the high byte of the 16-bit value and adds 128, which makes it
                // unsigned: -32768 → 0, 0 → 128, 32767 → 255.
                data.push_back(static_cast<char>((v >> 8) + 128));
            } else if (wave.bits == 16) {
                data += testwave::le16(static_cast<uint16_t>(v));
            } else {  // 24
                // 24-bit is a zero low byte followed by the 16-bit value, so the stored sample is
                // v × 256.
                data.push_back(0);
                data += testwave::le16(static_cast<uint16_t>(v));
            }
        }
    // The canonical 44-byte header; no pad byte after an odd data chunk, as many writers do.
    const std::string file = testwave::WaveBuilder()
                                 .fmt(static_cast<uint16_t>(wave.channels), wave.rate,
                                      static_cast<uint16_t>(wave.bits))
                                 .data(data, /*pad=*/false)
                                 .build();
    std::ofstream(path, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    // Only the data chunk's bytes are returned, for comparing with what a reader or a mixer gives
    // back.
    return data;
}

// If the host path has no Windows path, the result is an empty string.
std::string winPathOf(const std::filesystem::path& host) {
    auto win = platform::windowsPathOf(host.string());
    return win ? *win : std::string();
}

std::filesystem::path fixtureFile(const std::string& name) {
    return std::filesystem::path(SONVERA_AUDIO_FIXTURES) / name;
}

namespace {

// The overloads let decodeAll choose libsndfile's reader by the element type.
sf_count_t readFrames(SNDFILE* f, int16_t* out, sf_count_t frames) {
    return sf_readf_short(f, out, frames);
}
sf_count_t readFrames(SNDFILE* f, float* out, sf_count_t frames) {
    return sf_readf_float(f, out, frames);
}

template <class T>
std::vector<T> decodeAll(const std::filesystem::path& host, int* channels, int* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(host.c_str(), SFM_READ, &info);
    std::vector<T> out;
    if (f == nullptr) return out;
    std::vector<T> block(4096 * static_cast<size_t>(info.channels));
    sf_count_t n;
    while ((n = readFrames(f, block.data(), 4096)) > 0)
        out.insert(out.end(), block.begin(), block.begin() + n * info.channels);
    sf_close(f);
    if (channels) *channels = info.channels;
    if (rate) *rate = info.samplerate;
    return out;
}

}  // namespace

std::vector<int16_t> decode16(const std::filesystem::path& host, int* channels, int* rate) {
    return decodeAll<int16_t>(host, channels, rate);
}

std::vector<float> decodeFloat(const std::filesystem::path& host) {
    return decodeAll<float>(host, nullptr, nullptr);
}

// Each turn runs a fresh QEventLoop that a 5 ms single-shot timer quits, so done is looked at
// again at least every 5 ms. Without done, this simply runs for ms and returns true.
bool runEventLoop(int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (done && done()) return true;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done ? done() : true;
}

// Every test starts with a 44.1 kHz capture output with no latency installed.
void AudioTest::SetUp() {
    dir_ = drive_.root();
    useCapture(44100, 0);
}

// The process-wide output is uninstalled before the fixture drops its own reference to the
// capture.
void AudioTest::TearDown() {
    audio::UseSoundOutput(nullptr);
    capture_.reset();
}

std::string AudioTest::makeWave(const std::string& name, const WaveSpec& wave, std::string* data,
                                const SampleFn& sample) {
    // The name is taken relative to the fixture's directory; the caller gets the bytes of the data
    // chunk only if it asks for them.
    std::string bytes = writeWave(dir_ / name, wave, sample);
    if (data) *data = std::move(bytes);
    return winPathOf(dir_ / name);
}

void AudioTest::useCapture(uint32_t rate, uint32_t latencyFrames) {
    // Replaces both the fixture's pointer and the process-wide output, so what a test captures
    // afterwards starts empty.
    capture_ = std::make_shared<audio::CaptureOutput>(rate, latencyFrames);
    audio::UseSoundOutput(capture_);
}

}  // namespace audiotest
