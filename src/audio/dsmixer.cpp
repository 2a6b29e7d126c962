// The mixer and its streaming channel, written against SoundOutput.
#include "audio/dsmixer.h"

#include <QMetaObject>
#include <algorithm>
#include <cstring>

#include "audio/audiofilereader.h"
#include "audio/soundsystem.h"
#include "audio/thdtimer.h"
#include "platform/codepage.h"
#include "platform/system.h"

// Throws EAssertionFailed with the file and line. The do/while(0) makes the macro a single
// statement, so it still works under an unbraced if/else.
#define AUDIO_CHECK(cond, text)                                        \
    do {                                                               \
        if (!(cond)) throw EAssertionFailed(text, __FILE__, __LINE__); \
    } while (0)

namespace audio {

void CheckDirectSoundResult(int32_t code) {
    // Every code but kOk throws, including positive ones.
    if (code != dsresult::kOk) throw EDirectXError(DirectSoundErrorText(code), code);
}

// ---- TDSMixer ------------------------------------------------------------------------

TDSMixer::TDSMixer(QObject* owner) : QObject(owner) {}

TDSMixer::~TDSMixer() {
    // Close runs first, so each channel's buffer is released while the device still exists. Each
    // channel's destructor then calls RemoveChannel, which shrinks channels_ and ends the loop.
    Close();
    // Each channel leaves the list as it goes.
    while (!channels_.empty()) delete channels_.back();
}

void TDSMixer::SetFrequency(uint32_t value) {
    // For example, 50 becomes 100 and 8000 stays 8000.
    frequency_ = std::clamp<uint32_t>(value, 100, 100000);
}

void TDSMixer::SetSpeakerConfig(uint32_t value) {
    speakerConfig_ = value;
    if (device_) CheckDirectSoundResult(device_->setSpeakerConfig(value));
}

void TDSMixer::SetDevice(int index) {
    // An index outside the list leaves the current choice unchanged.
    if (index >= 0 && index < static_cast<int>(DeviceGuids().size())) deviceIndex_ = index;
}

void TDSMixer::Open() {
    // Open is a no-op once open, which lets GetDirectSound open lazily on every call.
    if (device_) return;
    std::shared_ptr<SoundOutput> output = CurrentSoundOutput();
    if (!output) throw EDirectXError("DirectSoundCreate pointer not assigned.", 0);
    const std::vector<std::string>& ids = DeviceGuids();
    const std::string id =
        deviceIndex_ >= 0 && deviceIndex_ < static_cast<int>(ids.size()) ? ids[deviceIndex_] : "";
    std::unique_ptr<SoundDevice> device;
    CheckDirectSoundResult(output->openDevice(id, device));
    // The output and device are stored only after openDevice succeeded, so a failure leaves the
    // mixer closed and Open can be tried again. Keeping output_ lets tickCount follow the clock of
    // the output the device came from.
    output_ = std::move(output);
    device_ = std::move(device);
    DeviceChanged();

    // The level enum runs 0 to 2; the device is given 1 to 3.
    CheckDirectSoundResult(device_->setCooperativeLevel(static_cast<int>(level_) + 1));
    if (level_ != lNormal) {
        WaveFormat f;
        CheckDirectSoundResult(device_->primaryFormat(f));
        f.channels = stereo_ ? 2 : 1;
        // bs8Bit gives 8 << 0 = 8, and bs16Bit gives 8 << 1 = 16.
        f.bitsPerSample = static_cast<uint16_t>(8 << static_cast<int>(bitsPerSample_));
        f.samplesPerSec = frequency_;
        // For example, stereo 16-bit gives blockAlign 4, and at 44100 Hz avgBytesPerSec is 176400.
        f.blockAlign = static_cast<uint16_t>(f.bitsPerSample * f.channels / 8);
        f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
        CheckDirectSoundResult(device_->setPrimaryFormat(f));
        // The format is read back because the device may keep other values, as CaptureDevice keeps
        // its own rate. The stored settings then say what the device actually took.
        CheckDirectSoundResult(device_->primaryFormat(f));
        stereo_ = f.channels == 2;
        // 16 / 16 = 1 gives bs16Bit and 8 / 16 = 0 gives bs8Bit.
        bitsPerSample_ = static_cast<TMixerBitsPerSample>(f.bitsPerSample / 16);
        frequency_ = f.samplesPerSec;
    }
    CheckDirectSoundResult(device_->setSpeakerConfig(speakerConfig_));
    // The device's mix runs from here on; there is no separate primary buffer to start.
}

void TDSMixer::Close() {
    // Runs even when no device is open, so every channel's buffer state is reset either way.
    for (TDSMixerChannel* c : channels_) c->ReleaseBuffer();
    if (device_) {
        device_.reset();
        output_.reset();
        DeviceChanged();
    }
}

SoundDevice* TDSMixer::GetDirectSound() {
    Open();
    return device_.get();
}

void TDSMixer::AddChannel(TDSMixerChannel* channel) {
    channels_.push_back(channel);
}

void TDSMixer::RemoveChannel(TDSMixerChannel* channel) {
    // Erase-remove drops every occurrence; a channel that is not in the list is ignored.
    channels_.erase(std::remove(channels_.begin(), channels_.end(), channel), channels_.end());
}

uint32_t TDSMixer::tickCount() {
    // Prefers the output the device was opened on, then the current output, then the platform
    // clock.
    if (output_) return output_->tickCount();
    if (auto out = CurrentSoundOutput()) return out->tickCount();
    return platform::tickCount();
}

// ---- TPositionTimes ------------------------------------------------------------------

void TPositionTimes::Add(uint32_t posStart, uint32_t posEnd, int64_t timeStart, int64_t timeEnd) {
    AUDIO_CHECK(timeStart <= timeEnd, "Internal Error: Time Start higher then Time End");
    AUDIO_CHECK(posStart < posEnd, "Internal Error: Position Start not inferior to Position End");
    entries_[index_] = Entry{posStart, posEnd, timeStart, timeEnd};
    // Once 50 fills have been added, each new one overwrites the oldest.
    index_ = (index_ + 1) % kEntries;
}

int64_t TPositionTimes::GetPosTime(uint32_t pos) const {
    int i = index_;
    // Searches from newest to oldest over 49 slots, so the newest fill that covers pos wins. Older
    // entries describe bytes that were later overwritten.
    for (int n = 0; n < kEntries - 1; ++n) {
        i = i == 0 ? kEntries - 1 : i - 1;
        const Entry& e = entries_[i];
        if (e.PosStart <= pos && pos < e.PosEnd) {
            // Linear interpolation inside the fill. Bytes 1000 to 2000 holding 0 to 10,000,000 (1
            // s) put pos 1500 at fraction 0.5, which is 5,000,000, or 500 ms.
            const double fraction =
                static_cast<double>(pos - e.PosStart) / static_cast<double>(e.PosEnd - e.PosStart);
            const int64_t t =
                e.TimeStart +
                static_cast<int64_t>(fraction * static_cast<double>(e.TimeEnd - e.TimeStart));
            return t / kTimeUnitsPerMs;
        }
    }
    // No fill covers pos, so this throws. The return only satisfies the compiler.
    AUDIO_CHECK(false, "Internal Error: unable to GetPosTime");
    return 0;
}

// ---- TDSMixerChannel -----------------------------------------------------------------

TDSMixerChannel::TDSMixerChannel(TDSMixer* mixer)
    : mixer_(mixer),
      times_(std::make_unique<TPositionTimes>()),
      timer_(std::make_unique<TThreadedTimer>()) {
    timer_->SetOnTimer([this](QObject*) { Tick(); });
    // With the default 4000 ms buffer this is a 400 ms interval.
    timer_->SetInterval(bufferMs_ / 10);
    mixer_->AddChannel(this);
}

TDSMixerChannel::~TDSMixerChannel() {
    // The channel leaves the mixer first, and the timer is disabled before the buffer goes, so no
    // tick runs on a released buffer.
    mixer_->RemoveChannel(this);
    timer_->SetEnabled(false);
    ReleaseBuffer();
    CloseFile();
    // Destroying the timer also drops a pending PostFillRest call, because that call was queued on
    // the timer as its context object.
    timer_.reset();
    times_.reset();
}

void TDSMixerChannel::ReleaseBuffer() {
    if (buffer_) {
        // Stop is only called when a buffer exists, since Stop uses it.
        Stop();
        buffer_.reset();
    }
    localBuffer_.clear();
    // Frees the local copy; EnsureBuffer allocates it again.
    localBuffer_.shrink_to_fit();
    playing_ = 0;
    writeCursor_ = 0;
    primed_ = 0;
    filledTo_ = 0;
    // -1 means the end of the file has not been met in this pass.
    endMark_ = -1;
    endReached_ = 0;
    threshold_ = 0;
}

void TDSMixerChannel::CloseFile() {
    ReleaseBuffer();
    reader_.reset();
    // The next file starts at volume and pan 0. EnsureBuffer applies these stored values to its
    // new buffer.
    volume_ = 0;
    pan_ = 0;
    fileName_.clear();
}

void CheckPlayable(const TAudioFileReader& reader) {
    using platform::pl;
    // The duration is truncated to ms, so a file shorter than 1 ms counts as empty.
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(reader.Duration()).count();
    if (ms == 0) throw Exception("Audio file is empty.", pl("Zbiór nie zawiera dźwięku"));
    const WaveFormat& f = reader.Format();
    if (f.channels != 1 && f.channels != 2) {
        throw Exception("Invalid number of channels.",
                        pl("Zbiór ") + std::to_string(f.channels) +
                            pl("-kanałowy: można odtwarzać tylko mono i stereo"));
    }
    // Open calls this after DecodeAs16Bit, so 24-bit, 32-bit and float files already report 16
    // bits here.
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) {
        throw Exception("Invalid number of bits per sample.",
                        pl("Zbiór ") + std::to_string(f.bitsPerSample) +
                            pl("-bitowy: można odtwarzać tylko zbiory 8- i 16-bitowe"));
    }
}

void TDSMixerChannel::Open(const std::string& fileName) {
    ReleaseBuffer();
    CloseFile();
    // An empty name leaves the channel without a reader, and fileName_ is set empty.
    if (!fileName.empty()) {
        std::unique_ptr<TAudioFileReader> reader;
        try {
            reader = std::make_unique<TAudioFileReader>(fileName);
            // 24- and 32-bit PCM and float are played as 16-bit, which the mixer takes.
            reader->DecodeAs16Bit();
            CheckPlayable(*reader);
        } catch (Exception& e) {
            // The operator is told which file could not be played.
            if (e.FileName.empty()) e.FileName = fileName;
            throw;
        }
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(reader->Duration()).count();
        const WaveFormat& f = reader->Format();
        duration_ = static_cast<int32_t>(ms);
        sampleRate_ = f.samplesPerSec;
        channels_ = f.channels;
        bitsPerSample_ = f.bitsPerSample;
        blockAlign_ = f.blockAlign;
        // The reader is kept only after every check passed. On a throw, the old file is already
        // closed and the channel has none.
        reader_ = std::move(reader);
    }
    fileName_ = fileName;
}

void TDSMixerChannel::EnsureBuffer() {
    if (buffer_) return;
    if (!reader_) throw Exception("No file opened");
    // 64-bit on the way: the product overflows 32 bits beyond 1 MB per second.
    bufferSize_ =
        static_cast<uint32_t>(uint64_t{reader_->Format().avgBytesPerSec} * bufferMs_ / 1000);
    threshold_ = static_cast<uint32_t>(uint64_t{bufferSize_} * 40 / 100);
    // The local copy mirrors the device buffer byte for byte, so a fill writes both at the same
    // offsets.
    localBuffer_.assign(bufferSize_, 0);
    std::unique_ptr<SoundBuffer> buffer;
    CheckDirectSoundResult(
        mixer_->GetDirectSound()->createBuffer(reader_->Format(), bufferSize_, buffer));
    buffer_ = std::move(buffer);
    SetVolume(volume_);
    SetPan(pan_);
}

void TDSMixerChannel::Play() {
    // Calling Play again while playing does nothing.
    if (playing_ == 1) return;
    EnsureBuffer();
    if (!primed_) Prime();
    // Prime leaves buffer_ null when the write reported the buffer lost.
    if (!buffer_) return;  // the buffer was lost while filling it
    const int32_t r = buffer_->play(true);
    // A lost buffer is released and playing_ stays 0, so a later Play builds a new buffer and
    // primes it.
    if (r == dsresult::kBufferLost) {
        ReleaseBuffer();
        return;
    }
    CheckDirectSoundResult(r);
    playing_ = 1;
    timer_->SetEnabled(true);
    PostFillRest();
}

void TDSMixerChannel::Prime() {
    // About 200 ms, whole frames, at least one: the sound starts after that much decoding.
    const uint32_t align = std::max(1, blockAlign_);
    // 176400 × 200 / 1000 = 35280, rounded down to whole frames of 4 bytes, which stays 35280. A
    // very low rate that rounds to 0 still gets one frame.
    const uint32_t quick = std::max<uint32_t>(
        align, static_cast<uint32_t>(uint64_t{reader_->Format().avgBytesPerSec} *
                                     kPrimeMs / 1000 / align * align));
    const uint32_t length = std::min(bufferSize_, quick);
    FillFromFile(0, length);
    if (!buffer_) return;  // lost meanwhile
    primed_ = 1;
    filledTo_ = length;
}

void TDSMixerChannel::FillRest() {
    // Does nothing when the buffer is lost, nothing is primed yet, or the buffer is already full.
    if (!buffer_ || !primed_ || filledTo_ >= bufferSize_) return;
    FillFromFile(filledTo_, bufferSize_ - filledTo_);
    if (buffer_) filledTo_ = bufferSize_;
}

void TDSMixerChannel::PostFillRest() {
    // At most one call is pending at a time.
    if (restPosted_ || filledTo_ >= bufferSize_) return;
    restPosted_ = true;
    // Runs as soon as the user-interface thread is back in its event loop, long before the
    // 200 ms primed are heard; dropped with the timer when the channel goes first. A refill
    // tick that comes earlier fills the rest itself.
    QMetaObject::invokeMethod(
        timer_.get(),
        [this] {
            // The flag is cleared before filling, so a throw does not block later posts.
            restPosted_ = false;
            try {
                FillRest();
            } catch (...) {
                // As with a failing tick: the next tick tries again.
            }
        },
        Qt::QueuedConnection);
}

void TDSMixerChannel::Stop() {
    if (!buffer_) return;
    // The timer stops first, so no tick refills between the stop and the rewind.
    timer_->SetEnabled(false);
    buffer_->stop();
    playing_ = 0;
    buffer_->setCurrentPosition(0);
    writeCursor_ = 0;
    if (reader_) reader_->Seek(Time100ns{0});
    // The next Play primes from offset 0 again with fresh data.
    primed_ = 0;
    filledTo_ = 0;
    endMark_ = -1;
    endReached_ = 0;
}

void TDSMixerChannel::SetPosition(int32_t ms) {
    if (!reader_) return;
    Stop();
    // Stop already rewinds to 0, so the seek has to come after it. A negative ms becomes a large
    // unsigned value, and Seek clamps it to the duration.
    reader_->Seek(std::chrono::milliseconds(static_cast<uint32_t>(ms)));
}

uint32_t TDSMixerChannel::PlayCursor() {
    uint32_t p = 0;
    // Needs buffer_; its callers ensure there is one.
    CheckDirectSoundResult(buffer_->currentPosition(p));
    return p;
}

int32_t TDSMixerChannel::GetPosition() {
    if (primed_) {
        AUDIO_CHECK(buffer_ != nullptr, "Assertion failure");
        uint32_t cursor = PlayCursor();
        // Until the rest of a quick start is in, the bytes past it hold nothing of the file:
        // a device that took data faster than the event loop filled it is heard at the end
        // of what was primed.
        if (filledTo_ < bufferSize_ && cursor >= filledTo_) cursor = filledTo_ - 1;
        return static_cast<int32_t>(times_->GetPosTime(cursor));
    }
    if (reader_) {
        // Not primed means nothing is queued, so the reader's position is where playback would
        // start.
        return static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(reader_->Position()).count());
    }
    return 0;
}

void TDSMixerChannel::SetVolume(int32_t volume) {
    volume_ = volume;
    if (buffer_) CheckDirectSoundResult(buffer_->setVolume(volume));
}

void TDSMixerChannel::SetPan(int32_t pan) {
    pan_ = pan;
    if (buffer_) CheckDirectSoundResult(buffer_->setPan(pan));
}

void TDSMixerChannel::Refill() {
    EnsureBuffer();
    if (!primed_) {
        // Reached from a tick when nothing is primed: the whole buffer is filled in one pass.
        FillFromFile(0, bufferSize_);
        if (buffer_) {  // not when the buffer was lost meanwhile
            primed_ = 1;
            filledTo_ = bufferSize_;
        }
        return;
    }
    if (filledTo_ < bufferSize_) {
        FillRest();  // the rest of a quick start first; then the region played since
        if (!buffer_) return;
    }
    // The bytes from the write cursor up to the play cursor have been played and may be refilled.
    const uint32_t p = PlayCursor();
    const uint32_t w = writeCursor_;
    if (w <= p) {
        FillFromFile(w, p - w);
    } else {
        // The span wraps around the end of the ring. With size 705600, w 600000 and p 100000,
        // bytes 600000 to 705600 are filled, then 0 to 100000. When w equals p, nothing is
        // written.
        FillFromFile(w, bufferSize_ - w);
        if (buffer_) FillFromFile(0, p);
    }
    // The write cursor advances only while the buffer still exists.
    if (buffer_) writeCursor_ = p;
}

void TDSMixerChannel::FillFromFile(uint32_t offset, uint32_t length) {
    if (length == 0) return;
    // The check is done in 64 bits, so offset + length cannot wrap.
    AUDIO_CHECK(uint64_t{offset} + length <= bufferSize_, "Locked different size from requested");
    uint32_t pos = offset;
    uint32_t rest = length;
    while (rest > 0) {
        if (endMark_ == -1) {
            const uint32_t n = reader_->Read(localBuffer_.data() + pos, rest);
            if (n > 0) {
                // Records the stream times of these bytes for GetPosTime.
                times_->Add(pos, pos + n, reader_->SampleStart().count(),
                            reader_->SampleEnd().count());
                rest -= n;
                pos += n;
            }
            if (rest > 0) {  // a short read: the file has ended
                // endMark_ is the byte offset where the file's data stop.
                endMark_ = pos;
                reader_->Seek(Time100ns{0});
            }
        } else {
            // Fills the rest with silence: 128 for unsigned 8-bit samples, 0 for 16-bit. The
            // silence is timed at the sample end, so the reported position holds at the end.
            std::memset(localBuffer_.data() + pos, bitsPerSample_ == 8 ? 128 : 0, rest);
            times_->Add(pos, pos + rest, reader_->SampleEnd().count(),
                        reader_->SampleEnd().count());
            rest = 0;
        }
    }
    // The whole span goes to the device in one write, from the same offset of the local copy.
    const int32_t r = buffer_->write(offset, localBuffer_.data() + offset, length);
    if (r == dsresult::kBufferLost) {
        ReleaseBuffer();  // the data are dropped; the next Play builds a new buffer
        return;
    }
    CheckDirectSoundResult(r);
}

int64_t TDSMixerChannel::BytesToEnd() {
    // Distance forward from the play cursor to the end mark, around the ring. With the mark at
    // 1000, the cursor at 5000 and size 705600, it is -4000 + 705600 = 701600. A distance of 0
    // counts as a full buffer.
    int64_t d = endMark_ - static_cast<int64_t>(PlayCursor());
    if (d <= 0) d += bufferSize_;
    return d;
}

void TDSMixerChannel::Tick() {
    // The rest of a quick start comes before anything else, at any tick.
    if (filledTo_ < bufferSize_ && primed_) {
        FillRest();
        if (!buffer_) return;  // lost: the next Play starts afresh
    }
    if (endReached_) {
        // Once the cursor passes the end mark, the distance jumps to nearly the whole buffer,
        // which exceeds the threshold.
        if (BytesToEnd() > threshold_) {  // the cursor has passed the end of the data
            Stop();
            return;
        }
    }
    const uint32_t now = mixer_->tickCount();
    // Unsigned subtraction still works across a clock wrap. Ticks can come more often than the
    // interval, but a refill happens at most once per interval.
    if (now - lastTick_ >= timer_->Interval()) {
        lastTick_ = now;
        // The end counts as reached once the cursor is within the threshold's bytes of the end
        // mark.
        if (endMark_ != -1 && BytesToEnd() <= threshold_) endReached_ = 1;
        Refill();
    }
}

}  // namespace audio
