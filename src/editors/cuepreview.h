// The cue editor's preview: one mixer with one channel, made with the page and freed with it,
// and the 30 ms play timer that runs the cursor silently up to the new start, plays from there
// with the fades applied as volume, and stops after the new end.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QTimer;

namespace audio {
class TDSMixer;
class TDSMixerChannel;
}  // namespace audio

namespace editors {

class CueEditor;

class CuePreview {
public:
    // Makes the mixer (owned by owner) on device 1 where there is one, leaves its device
    // closed until the first use, and makes the channel on it.
    CuePreview(CueEditor& editor, QObject* owner);
    // Frees the mixer, which frees its channel.
    ~CuePreview();
    CuePreview(const CuePreview&) = delete;
    CuePreview& operator=(const CuePreview&) = delete;

    // Called with true when the preview starts and false when it stops (the "P L A Y" /
    // "S T O P" caption).
    std::function<void(bool running)> onRunningChanged;

    // Opens the recording on the channel (or no file, without an audio file), then starts the
    // play timer. A file the channel cannot open raises before anything changes.
    void StartPreview();
    // Play timer off, the channel stopped and set back to 0.
    void StopPreview();
    bool Running() const;
    // "P L A Y" / "S T O P".
    void Toggle();
    // Closing the form: stops, closes the channel's file.
    void Close();

    // Every 30 ms while running.
    void PlayTimerTimer();

    QTimer* PlayTimer() const { return playTimer_; }
    audio::TDSMixerChannel& Channel() const { return *channel_; }
    audio::TDSMixer& Mixer() const { return *mixer_; }

private:
    CueEditor& editor_;
    audio::TDSMixer* mixer_ = nullptr;
    audio::TDSMixerChannel* channel_ = nullptr;
    QTimer* playTimer_ = nullptr;
};

}  // namespace editors
