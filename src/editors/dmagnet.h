// The monitor player ("Magnetofon"): a small modal window that plays one recording through a
// mixer of its own and shows the running time. It closes on a click anywhere in it, on
// "Opuść" or Esc, and by itself when the recording has played to its end.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace audio {
class TDSMixer;
class TDSMixerChannel;
}  // namespace audio

namespace editors {

// What the running time shows: the position, or what is left of the recording; any other
// value shows zero.
enum TMonitorMode : int { mmElapsed = 1, mmRemaining = 2 };

// "MM:SS" of a time in ms: minutes (not limited to two digits) and seconds, each with a "0"
// in front when below 10; milliseconds are not shown.
std::string MonitorTimeText(int32_t ms);

class TDMagnetofon : public QDialog {
public:
    static constexpr int kClientWidth = 407;
    static constexpr int kClientHeight = 70;

    explicit TDMagnetofon(QWidget* parent = nullptr);
    ~TDMagnetofon() override;
    TDMagnetofon(const TDMagnetofon&) = delete;
    TDMagnetofon& operator=(const TDMagnetofon&) = delete;

    QLabel* AdresLabel = nullptr;      // the recording's path
    QLabel* MagnetPFLLabel = nullptr;  // the running time
    QPushButton* OpuscButton = nullptr;
    QTimer* MagnetPFLTimer = nullptr;  // 100 ms, runs only while playing

    // Plays path from startMs in a fresh mixer and channel and returns when the window has
    // closed. The window's top is offset pixels from the last mouse press on the catalog
    // (less 12); a width or left of 0 keeps the window's own. A file the channel cannot open
    // or play raises before the window is shown; the mixer is freed either way.
    void PlayOnMonitor(const std::string& path, int32_t startMs, int mode, int32_t offset,
                       int32_t width, int32_t left);

    // Every 100 ms while playing: the running time, and the end of the window once the
    // channel has stopped by itself.
    void MagnetPFLTimerTimer();

    // Each closes the window with the result Cancel.
    void OpuscButtonClick();
    void FormMouseUp();
    void AdresLabelMouseUp();
    void MagnetPFLLabelMouseUp();
    void OpuscButtonMouseUp();

    // The channel of the playback in progress; null while idle.
    audio::TDSMixerChannel* Channel() const { return channel_; }
    int MonitorMode() const { return monitorMode_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeWindow(int32_t offset, int32_t width, int32_t left);
    void setTimeText(const std::string& text);
    // Stops the channel, closes its file and frees the mixer; quiet drops the channel's errors.
    void freePlayback(bool quiet);

    int monitorMode_ = mmElapsed;
    bool started_ = false;
    bool placed_ = false;  // the left edge has been chosen once
    audio::TDSMixer* mixer_ = nullptr;
    audio::TDSMixerChannel* channel_ = nullptr;
};

// The process's monitor window: made on first use, reused for every playback, deleted when
// the application's loop ends.
TDMagnetofon& MonitorForm();

// Plays a recording in the process's monitor window (see TDMagnetofon::PlayOnMonitor).
void PlayOnMonitor(const std::string& path, int32_t startMs, int mode, int32_t offset,
                   int32_t width, int32_t left);

}  // namespace editors
