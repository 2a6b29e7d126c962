// The cue editor's preview; see cuepreview.h.
#include "editors/cuepreview.h"

#include <QTimer>

#include "audio/dsmixer.h"
#include "editors/cueeditor.h"
#include "services/paths.h"

namespace editors {

CuePreview::CuePreview(CueEditor& editor, QObject* owner) : editor_(editor) {
    // The mixer gets owner as its Qt parent but is also deleted in the destructor. Deleting a
    // QObject removes it from its parent, so it is not freed twice.
    mixer_ = new audio::TDSMixer(owner);
    mixer_->SetDevice(1);  // ignored when the device list is shorter
    mixer_->Close();       // the device opens at the first preview
    channel_ = new audio::TDSMixerChannel(mixer_);
    playTimer_ = new QTimer(owner);
    playTimer_->setInterval(kPlayTimerMs);
    playTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(playTimer_, &QTimer::timeout, [this] { PlayTimerTimer(); });
}

// The timer goes first. Its timeout lambda captures this, and deleting the timer breaks that
// connection before the mixer and channel are gone.
CuePreview::~CuePreview() {
    delete playTimer_;
    delete mixer_;  // frees its channel
}

void CuePreview::StartPreview() {
    const CueState& s = editor_.State;
    // Without audio, or with a missing file, the channel opens no file. PlayTimerTimer then never
    // starts playback and only moves the cursor until it passes the new end.
    if (s.AudioPresent && services::FileExistsAny(s.FilePath)) {
        channel_->Open(s.FilePath);
    } else {
        channel_->Open("");
    }
    if (onRunningChanged) onRunningChanged(true);
    playTimer_->start();
}

void CuePreview::StopPreview() {
    playTimer_->stop();
    channel_->Stop();
    // The position goes back to 0 so the next start does not resume mid-recording.
    channel_->SetPosition(0);
    if (onRunningChanged) onRunningChanged(false);
}

bool CuePreview::Running() const {
    // Running follows the timer, not the channel. It is therefore true while the cursor runs
    // silently before the new start.
    return playTimer_->isActive();
}

void CuePreview::Toggle() {
    if (Running()) {
        StopPreview();
    } else {
        StartPreview();
    }
}

void CuePreview::Close() {
    StopPreview();
    channel_->Open("");
}

void CuePreview::PlayTimerTimer() {
    const CueState& s = editor_.State;
    int32_t& cursor = editor_.CursorPos;
    if (channel_->Playing()) {
        cursor = channel_->GetPosition();
    } else {
        cursor += kPlayTimerMs;  // runs silently until the channel starts
    }
    // Playback starts only while the cursor lies in [NowyPoczatek, NowyKoniec) and a file is open.
    // It starts at the cursor position the silent run has reached.
    if (!channel_->Playing() && s.NowyPoczatek <= cursor && cursor < s.NowyKoniec &&
        !channel_->FileName().empty()) {
        channel_->SetPosition(cursor);
        channel_->SetVolume(kSilentVolume);
        channel_->SetVolume(0);
        channel_->Play();
    }
    if (channel_->Playing()) {
        // The volume changes only on ticks where PreviewVolume gives a value for this cursor and
        // the current volume.
        if (const auto volume = PreviewVolume(s, cursor, channel_->Volume())) {
            channel_->SetVolume(*volume);
        }
    }
    // The check is strictly greater, so a cursor equal to NowyKoniec keeps the preview running for
    // one more tick.
    if (cursor > s.NowyKoniec) StopPreview();
}

}  // namespace editors
