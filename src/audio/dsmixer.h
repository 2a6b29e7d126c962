// TDSMixer owns the sound device of one user (the cue editor's preview, the monitor);
// TDSMixerChannel streams one file into a 4-second looping buffer refilled every 400 ms from a
// threaded timer, and maps the play cursor back to stream time through TPositionTimes.
// Everything here runs on the user-interface thread.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audioexception.h"
#include "audio/soundoutput.h"

namespace audio {

class TAudioFileReader;
class TThreadedTimer;
class TDSMixerChannel;

// The mixer's exception: a message and the sound device's result code.
class EDirectXError : public Exception {
public:
    EDirectXError(const std::string& message, int32_t errorCode)
        : Exception(message), errorCode_(errorCode) {}
    int32_t ErrorCode() const { return errorCode_; }

private:
    int32_t errorCode_;
};

// Does nothing for 0; raises EDirectXError with the code and its description otherwise.
void CheckDirectSoundResult(int32_t code);

enum TMixerLevel { lNormal = 0, lPriority = 1, lExclusive = 2 };
enum TMixerBitsPerSample { bs8Bit = 0, bs16Bit = 1 };

constexpr uint32_t kSpeakerStereo = 4;

class TDSMixer : public QObject {
public:
    explicit TDSMixer(QObject* owner = nullptr);
    // Close, then frees every channel still attached.
    ~TDSMixer() override;
    TDSMixer(const TDSMixer&) = delete;
    TDSMixer& operator=(const TDSMixer&) = delete;

    TMixerBitsPerSample BitsPerSample() const { return bitsPerSample_; }
    void SetBitsPerSample(TMixerBitsPerSample value) { bitsPerSample_ = value; }
    bool Stereo() const { return stereo_; }
    void SetStereo(bool value) { stereo_ = value; }
    uint32_t Frequency() const { return frequency_; }
    void SetFrequency(uint32_t value);  // clamped to 100 ... 100000
    TMixerLevel Level() const { return level_; }
    void SetLevel(TMixerLevel value) { level_ = value; }
    uint32_t SpeakerConfig() const { return speakerConfig_; }
    void SetSpeakerConfig(uint32_t value);  // also given to an open device

    int DeviceIndex() const { return deviceIndex_; }
    // Takes index when it names an entry of the device list; other values are ignored.
    void SetDevice(int index);
    void Open();
    void Close();
    bool IsOpen() const { return device_ != nullptr; }
    SoundDevice* GetDirectSound();

    void AddChannel(TDSMixerChannel* channel);
    void RemoveChannel(TDSMixerChannel* channel);
    const std::vector<TDSMixerChannel*>& Channels() const { return channels_; }

    // Milliseconds of the clock that paces this mixer's playback.
    uint32_t tickCount();

protected:
    // Called after the device has been opened and after it has been released.
    virtual void DeviceChanged() {}

private:
    TMixerBitsPerSample bitsPerSample_ = bs16Bit;
    bool stereo_ = true;
    uint32_t frequency_ = 44100;
    TMixerLevel level_ = lPriority;
    uint32_t speakerConfig_ = kSpeakerStereo;
    int deviceIndex_ = 0;
    std::vector<TDSMixerChannel*> channels_;
    std::shared_ptr<SoundOutput> output_;  // the output the device was opened on
    std::unique_ptr<SoundDevice> device_;
};

// Which stream times the bytes of the ring buffer hold: a ring of the last 50 fills.
class TPositionTimes {
public:
    static constexpr int kEntries = 50;
    struct Entry {
        uint32_t PosStart = 0;  // byte offsets in the buffer, half-open
        uint32_t PosEnd = 0;
        int64_t TimeStart = 0;  // stream times, 100 ns
        int64_t TimeEnd = 0;
    };

    void Add(uint32_t posStart, uint32_t posEnd, int64_t timeStart, int64_t timeEnd);
    // The stream time in ms of the byte at pos.
    int64_t GetPosTime(uint32_t pos) const;

private:
    std::array<Entry, kEntries> entries_{};
    int index_ = 0;
};

// Refuses a file the channel cannot play (no sound, more than two channels, a sample size
// the mixer does not take) with an Exception that tells the operator what is wrong with it.
void CheckPlayable(const TAudioFileReader& reader);

class TDSMixerChannel {
public:
    // Adds itself to mixer; the timer is created disabled with an interval of BufferMs / 10.
    explicit TDSMixerChannel(TDSMixer* mixer);
    // Leaves the mixer, stops, releases the buffer and closes the file.
    virtual ~TDSMixerChannel();
    TDSMixerChannel(const TDSMixerChannel&) = delete;
    TDSMixerChannel& operator=(const TDSMixerChannel&) = delete;

    // Closes the current file and opens fileName (a Windows path); an empty name only closes.
    void Open(const std::string& fileName);
    void Play();
    void Stop();
    // Stops and positions the file at ms (taken as an unsigned 32-bit number).
    void SetPosition(int32_t ms);
    // The position heard while primed, else the file's position; ms.
    int32_t GetPosition();
    void SetVolume(int32_t volume);
    void SetPan(int32_t pan);

    TDSMixer* Mixer() const { return mixer_; }
    const std::string& FileName() const { return fileName_; }
    int32_t Duration() const { return duration_; }
    int Playing() const { return playing_; }
    int32_t Volume() const { return volume_; }
    int32_t Pan() const { return pan_; }
    uint32_t SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    int BitsPerSample() const { return bitsPerSample_; }
    int BlockAlign() const { return blockAlign_; }
    uint32_t BufferMs() const { return bufferMs_; }
    uint32_t BufferSize() const { return bufferSize_; }
    uint32_t Threshold() const { return threshold_; }
    int64_t EndMark() const { return endMark_; }
    bool EndReached() const { return endReached_ != 0; }
    bool Primed() const { return primed_ != 0; }
    // Bytes of the buffer filled from its start since the last stop: Play fills about
    // kPrimeMs and starts at once; the rest follows from the event loop or the next tick.
    uint32_t FilledTo() const { return filledTo_; }
    static constexpr uint32_t kPrimeMs = 200;
    TThreadedTimer& Timer() { return *timer_; }

    // The timer's handler (every 400 ms on the user-interface thread). Public so that a test
    // driving a virtual clock can deliver the ticks itself.
    void Tick();

private:
    friend class TDSMixer;
    void ReleaseBuffer();
    void CloseFile();
    void EnsureBuffer();
    void Refill();
    void Prime();
    void FillRest();
    void PostFillRest();
    void FillFromFile(uint32_t offset, uint32_t length);
    int64_t BytesToEnd();
    uint32_t PlayCursor();

    TDSMixer* mixer_;
    std::unique_ptr<SoundBuffer> buffer_;
    std::string fileName_;
    std::unique_ptr<TAudioFileReader> reader_;
    uint32_t sampleRate_ = 0;
    int channels_ = 0;
    int bitsPerSample_ = 0;
    int blockAlign_ = 0;
    int32_t duration_ = 0;
    uint32_t bufferMs_ = 4000;
    uint32_t bufferSize_ = 0;
    uint32_t threshold_ = 0;
    std::vector<uint8_t> localBuffer_;
    uint32_t writeCursor_ = 0;
    int64_t endMark_ = -1;
    int endReached_ = 0;
    int primed_ = 0;
    uint32_t filledTo_ = 0;
    bool restPosted_ = false;
    int playing_ = 0;
    int32_t volume_ = 0;
    int32_t pan_ = 0;
    uint32_t lastTick_ = 0;
    std::unique_ptr<TPositionTimes> times_;
    std::unique_ptr<TThreadedTimer> timer_;
};

}  // namespace audio
