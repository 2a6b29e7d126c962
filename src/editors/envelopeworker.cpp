// The cue editor's envelope made from the audio; see envelopeworker.h.
#include "editors/envelopeworker.h"

#include "audio/audioexception.h"
#include "audio/envelopemaker.h"

namespace editors {

// Stop joins the decoding thread before the members it reaches through the captured this are
// destroyed.
EnvelopeWorker::~EnvelopeWorker() {
    Stop();
}

// Stop comes first: assigning a new thread to a still joinable std::thread would call
// std::terminate. It also empties points_ and resets finished_ and error_, so a new decode never
// mixes with the last one.
void EnvelopeWorker::Start(const std::string& winPath) {
    Stop();
    cancel_ = false;
    running_ = true;
    thread_ = std::thread([this, winPath] {
        std::string error;
        audio::RecordingEnvelope made;
        try {
            // The callback gets every point made so far. Only the tail past points_.size() is
            // appended. For example, with 500 held and 700 given, points 500 to 699 are copied.
            made = audio::MakeEnvelope(winPath, [this](const std::vector<uint8_t>& all) {
                {
                    const std::lock_guard lock(m_);
                    // Only the new points are copied: an hour holds 360 000 of them.
                    points_.insert(points_.end(), all.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(points_.size(), all.size())),
                                   all.end());
                }
                // After Stop sets cancel_, the callback returns false.
                return !cancel_.load();
            });
        } catch (const std::exception& e) {
            error = std::string("nie można odczytać dźwięku: ") + e.what();
        }
        const std::lock_guard lock(m_);
        // On failure or cancel, the incremental points_ are kept as they are and only the error
        // and finished flag change.
        if (error.empty() && !cancel_.load()) points_ = std::move(made.Points);  // with the last window
        rate_ = made.SampleRate;
        channels_ = made.Channels;
        error_ = error;
        finished_ = true;
    });
}

void EnvelopeWorker::Stop() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
    const std::lock_guard lock(m_);
    points_.clear();
    finished_ = false;
    error_.clear();
}

bool EnvelopeWorker::TakeNewPoints(std::vector<uint8_t>& points, bool& finished,
                                   std::string& error) {
    const std::lock_guard lock(m_);
    finished = finished_;
    error = error_;
    // Nothing is new when the sizes match, unless the decode has finished and the final copy
    // differs from the caller's.
    if (points_.size() == points.size() && !(finished_ && points_ != points)) return false;
    // A full copy is made when the caller holds more points than points_ (points_ was emptied by a
    // restart) or once finished.
    if (points_.size() < points.size() || finished_) {
        points = points_;  // the last window may change the final point
    } else {
        // Otherwise only the part past the caller's size is appended. For example, a caller
        // holding 300 of 450 gets points 300 to 449.
        points.insert(points.end(), points_.begin() + static_cast<std::ptrdiff_t>(points.size()),
                      points_.end());
    }
    return true;
}

}  // namespace editors
