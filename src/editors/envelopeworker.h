// An envelope made from the audio for the cue editor when the recording has no envelope file
// (or a stale one): decoded on a thread of its own while the views stay usable, the points
// handed over as they come. Nothing is written unless the operator asks (the old workstation
// may own the envelope files).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace editors {

class EnvelopeWorker {
public:
    EnvelopeWorker() = default;
    ~EnvelopeWorker();
    EnvelopeWorker(const EnvelopeWorker&) = delete;
    EnvelopeWorker& operator=(const EnvelopeWorker&) = delete;

    // Starts making the envelope of winPath (a running one is stopped first).
    void Start(const std::string& winPath);
    // Stops and forgets what was made.
    void Stop();
    bool Running() const { return running_; }

    // What came since the last call: the points from index `from` on are appended to points
    // (the points before stay as they were); true when anything new came. finished tells
    // whether the decode has ended; error is its reason when it failed (Polish, UTF-8).
    bool TakeNewPoints(std::vector<uint8_t>& points, bool& finished, std::string& error);

    // The sample rate and channels of the decoded audio, once finished.
    uint32_t SampleRate() const { return rate_; }
    uint16_t Channels() const { return channels_; }

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    std::mutex m_;
    std::vector<uint8_t> points_;  // under m_
    bool finished_ = false;        // under m_
    std::string error_;            // under m_
    uint32_t rate_ = 0;            // written before finished_ under m_
    uint16_t channels_ = 0;
};

}  // namespace editors
