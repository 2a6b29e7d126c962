// Loudness of a whole recording after EBU R128: the integrated loudness (400 ms blocks every
// 100 ms, gated at -70 LUFS and 10 LU below), the loudness range (3 s blocks every 100 ms,
// gated at -70 LUFS and 20 LU below, 10th to 95th percentile), the true peak (four times
// oversampled below 192 kHz, twice from there, by a long interpolator) and the sample peak.
// The K-weighting and the block timing are libebur128's (the tests hold the integrated
// loudness to it); the range, the channel weights and the true peak are held to references
// written in the tests from the definitions. It is our own so that it costs little beside
// the decode: the filter runs on 16 samples at a time and the oversampler only where it
// could raise the peak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/loudnesskernels.h"

namespace audio {

// Which meter made a figure: stored with it, so figures of an older meter are measured again.
// 1: the range from one short-term block a second, the channels by a fixed map, a short
// oversampler; 2: as now.
constexpr int kLoudnessMeterVersion = 2;

// Figures of a whole recording. Silence has no loudness and no peak: those are -infinity
// (std::isinf), never a made-up number.
struct LoudnessFigures {
    double IntegratedLufs = 0.0;  // LUFS, gated
    double RangeLu = 0.0;         // LU
    double TruePeakDbtp = 0.0;    // dBTP, the highest of the channels
    double SamplePeakDbfs = 0.0;  // dBFS, the highest of the channels
};

// The weight of each channel in the loudness. With a channel mask (a WAVE file's speaker
// bits) each channel weighs by where its speaker stands: 1 in front, at the centre, behind
// and above; 1.41 beside the listener (the side pair, and the back pair where there is no
// side pair: the surrounds of 5.1); the LFE is left out; channels the mask does not name
// weigh 1. Without one: mono is one channel (no +3 dB), L R C LFE Ls Rs, four channels
// L R Ls Rs, five L R C Ls Rs, seven and eight channels 7.1 (L R C LFE, the back pair, the
// side pair beside).
std::vector<double> ChannelWeights(unsigned channels, uint32_t channelMask);

class LoudnessMeter {
public:
    // channelMask: the recording's speaker bits; 0 when it names none.
    LoudnessMeter(unsigned channels, uint32_t rate, uint32_t channelMask = 0);

    // Interleaved frames. 16-bit and 32-bit words are full scale at 2^15 and 2^31, floating
    // point at 1.0.
    void add(const int16_t* s, std::size_t frames);
    // The same where the caller already knows a sample of the recording at least as high as
    // the highest of these frames (1.0 full scale): the meter then does not look for it.
    void add(const int16_t* s, std::size_t frames, float highestSample);
    void add(const float* s, std::size_t frames, float highestSample);
    void add(const int32_t* s, std::size_t frames);
    void add(const float* s, std::size_t frames);
    void add(const double* s, std::size_t frames);

    LoudnessFigures figures() const;

private:
    // One channel: its samples (with the last ones of the previous stretch before them), the
    // filter's state and its peaks.
    struct Channel {
        std::vector<float> x;  // kHistory samples of before, the stretch, room for the overrun
        double y[4] = {};      // the last four outputs of the filter, newest first
        double weight = 0.0;   // 0: left out of the loudness
        float samplePeak = 0.0f;
        float truePeak = 0.0f;     // the highest value between the samples
    };
    // A piece of a stretch within one 100 ms, and whether that 100 ms ends with it.
    struct Segment {
        std::size_t frames;
        bool closes;
        double energy;  // the weighed channels' squares
    };

    // The K-weighting filter for blocks of 16 outputs: the second difference (the high-pass's
    // zeros) runs on its own; the shelf's zeros and the four poles as one product of matrices
    // with the last four outputs and the block's second differences.
    using KFilter = kernels::FilterTables;
    // The oversampler's phases other than the samples themselves, folded on their symmetry.
    using Oversampler = kernels::FoldedTaps;

    template <class T>
    void addFrames(const T* s, std::size_t frames, float scale, float highestSample = -1.0f);
    void measureStretch(std::size_t n);
    void endOfSubBlock();

    unsigned channels_;
    std::vector<Channel> ch_;
    std::vector<double> d_;  // one channel's second differences, the last two before first
    std::vector<double> dPair_;  // and those of the channel filtered with it
    std::size_t lastWeighed_ = 0;
    float ahead_ = 0.0f;  // the highest sample of what add() was given
    std::vector<float> windowPeaks_;  // one channel's, 8 by 64 samples, those kept before first
    KFilter k_;
    Oversampler os_;
    std::size_t framesPer100ms_;
    std::size_t filled_ = 0;  // frames of the present 100 ms
    double pending_ = 0.0;    // its weighed squares so far
    std::vector<Segment> segments_;
    double recent_[30] = {};  // weighted energy of the last 100 ms blocks, a ring
    std::size_t subBlocks_ = 0;
    std::vector<double> blocks_;     // 400 ms blocks at or above -70 LUFS
    std::vector<double> shortTerm_;  // 3 s blocks (one every 100 ms) at or above -70 LUFS
};

// Linear amplitude (1.0 full scale) in decibels; -infinity for 0.
double AmplitudeDb(double amplitude);

}  // namespace audio
