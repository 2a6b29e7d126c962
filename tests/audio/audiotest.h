// Shared helpers of the audio tests: a temporary drive, a WAVE writer (on the shared
// WaveBuilder), the committed media, libsndfile's own decode for comparison, and a Qt event
// loop to run for a while (the application object comes from the Qt test main,
// tests/support/qttestmain.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/captureoutput.h"
#include "tempdrive.h"

namespace audiotest {

struct WaveSpec {
    int channels = 2;
    uint32_t rate = 44100;
    int bits = 16;
    uint32_t frames = 44100;
};

// Sample value of channel c in frame i (16-bit range, also used for 8-bit and 24-bit files).
using SampleFn = std::function<int16_t(uint32_t frame, int channel)>;
// A pattern that never repeats within a few minutes and differs between channels.
int16_t patternSample(uint32_t frame, int channel);

// Writes a canonical 44-byte-header WAVE file; returns the bytes of its data chunk.
std::string writeWave(const std::filesystem::path& path, const WaveSpec& wave,
                      const SampleFn& sample = patternSample);

// Windows path (as the program names files) of a host path.
std::string winPathOf(const std::filesystem::path& host);
std::filesystem::path fixtureFile(const std::string& name);
// All samples of a file as libsndfile decodes them to 16 bits.
std::vector<int16_t> decode16(const std::filesystem::path& host, int* channels = nullptr,
                              int* rate = nullptr);
// The same as floating point (1.0 full scale).
std::vector<float> decodeFloat(const std::filesystem::path& host);

// Runs the application's event loop for ms, or until done() (checked after every event and
// at least every 5 ms) with ms as the limit. Returns done() at the end.
bool runEventLoop(int ms, const std::function<bool()>& done = {});

// A temporary directory, mapped as drive T:, and, installed as the process's sound output, a
// CaptureOutput.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path hostFile(const std::string& name) const { return dir_ / name; }
    // Writes a WAVE file in the directory; returns its Windows path.
    std::string makeWave(const std::string& name, const WaveSpec& wave, std::string* data = nullptr,
                         const SampleFn& sample = patternSample);
    // Replaces the capture output (another rate or latency) before any mixer opens.
    void useCapture(uint32_t rate, uint32_t latencyFrames);

    testsupport::TempDrive drive_{'T'};
    std::filesystem::path dir_;  // drive_'s host directory
    std::shared_ptr<audio::CaptureOutput> capture_;
};

}  // namespace audiotest
