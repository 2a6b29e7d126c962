// PortAudio device streams feeding the software mixer.
#include "audio/portaudiooutput.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <cstdlib>

#include "audio/mixengine.h"
#include "platform/codepage.h"
#include "platform/system.h"

namespace audio {

namespace {

// ALSA and JACK print their probing failures (no card, no server) on stderr; the program
// reports the outcome once in its own log line instead.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}
void silentJack(const char*) {}

// Installs the quiet handlers once per process; the static flag makes repeat calls cheap. create
// calls this before Pa_Initialize, so the probing done during initialisation is already quiet.
// Passing 0 as the last argument of setenv keeps any JACK_NO_START_SERVER value the environment
// already has.
void silenceHostLibraries() {
    static bool done = false;
    if (done) return;
    done = true;
    snd_lib_error_set_handler(silentAlsa);
    jack_set_error_function(silentJack);
    jack_set_info_function(silentJack);
    // Never start a JACK server just to look for devices.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

// Builds the id "host API name:device name", for example "ALSA:default". This stays the same from
// run to run while the names do, unlike the index. It is empty when the index has no device info,
// and "?" replaces an unknown host API.
std::string deviceId(PaDeviceIndex i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
    if (d == nullptr) return {};
    const PaHostApiInfo* h = Pa_GetHostApiInfo(d->hostApi);
    return std::string(h ? h->name : "?") + ":" + d->name;
}

bool isOutputDevice(PaDeviceIndex i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
    return d != nullptr && d->maxOutputChannels > 0;
}

// Turns PortAudio errors into the dsresult codes that DirectSoundErrorText describes. Any error
// not listed becomes kGeneric.
int32_t resultOf(PaError e) {
    switch (e) {
        case paNoError:
            return dsresult::kOk;
        case paInsufficientMemory:
            return dsresult::kOutOfMemory;
        case paDeviceUnavailable:
            return dsresult::kAllocated;
        case paInvalidSampleRate:
        case paSampleFormatNotSupported:
        case paInvalidChannelCount:
            return dsresult::kBadFormat;
        case paInvalidDevice:
        case paNoDevice:
            return dsresult::kNoDriver;
        default:
            return dsresult::kGeneric;
    }
}

// The first rate asked of a device. open falls back to the device's default rate when this one is
// refused.
constexpr uint32_t kPreferredRate = 44100;

}  // namespace

// One open device stream and its mixer; shared by every SoundDevice opened on that device.
// The callback does nothing but MixEngine::render.
class PortAudioStream {
public:
    explicit PortAudioStream(PaDeviceIndex device) : device_(device) {}
    // Closing here stops the callback, which holds this object's address, before the object goes
    // away.
    ~PortAudioStream() { close(); }
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    // A device with two or more output channels is opened as stereo, otherwise as mono; a
    // 6-channel device gives 2. When the requested rate is refused, the device's default rate is
    // used without a second check.
    PaError open(uint32_t rate) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
        if (info == nullptr || info->maxOutputChannels < 1) return paInvalidDevice;
        channels_ = info->maxOutputChannels >= 2 ? 2 : 1;
        PaStreamParameters p{};
        p.device = device_;
        p.channelCount = channels_;
        p.sampleFormat = paFloat32;
        p.suggestedLatency = info->defaultHighOutputLatency;
        if (Pa_IsFormatSupported(nullptr, &p, rate) != paFormatIsSupported)
            rate = static_cast<uint32_t>(info->defaultSampleRate);
        // The first open creates the mixer; a later reopen through changeRate keeps the same
        // MixEngine and only tells it the new rate, so references from engine() stay valid.
        if (!engine_)
            engine_ = std::make_shared<MixEngine>(rate);
        else
            engine_->setDeviceRate(rate);
        // The callback reads channels_ and engine_, which stay fixed while the stream is open.
        PaError e = Pa_OpenStream(&stream_, nullptr, &p, rate, paFramesPerBufferUnspecified,
                                  paNoFlag, &PortAudioStream::callback, this);
        // stream_ is reset on failure so that close() and the destructor never touch a stream that
        // failed to open.
        if (e != paNoError) {
            stream_ = nullptr;
            return e;
        }
        // A stream that opened but would not start is closed again, so nothing is left half open.
        e = Pa_StartStream(stream_);
        if (e != paNoError) {
            Pa_CloseStream(stream_);
            stream_ = nullptr;
            return e;
        }
        const PaStreamInfo* si = Pa_GetStreamInfo(stream_);
        // The reported latency in seconds becomes frames: 0.1 s at 44100 Hz is 4410 frames. It is
        // 0 when no stream info is available.
        engine_->setLatencyFrames(si ? static_cast<uint32_t>(si->outputLatency * rate) : 0);
        return paNoError;
    }

    void close() {
        if (stream_ == nullptr) return;
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }

    // A new rate is taken only while no buffer exists; a failed reopen goes back to the old.
    void changeRate(uint32_t rate) {
        // Nothing changes when the stream was never opened, when any buffer exists, or when the
        // rate is already in use. A request for 48000 Hz while a buffer is alive is therefore
        // dropped, and setPrimaryFormat still reports kOk.
        if (!engine_ || engine_->bufferCount() != 0 || rate == engine_->deviceRate()) return;
        const uint32_t old = engine_->deviceRate();
        close();
        // If the stream cannot be opened at the new rate, it is reopened at the previous one.
        if (open(rate) != paNoError) open(old);
    }

    PaDeviceIndex device() const { return device_; }
    int channels() const { return channels_; }
    MixEngine& engine() { return *engine_; }

private:
    // PortAudio calls this on its own audio thread. The engine fills frames × channels_
    // interleaved floats, and returning paContinue keeps the stream running until close stops it.
    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        self->engine_->render(static_cast<float*>(output), static_cast<uint32_t>(frames),
                              self->channels_);
        return paContinue;
    }

    const PaDeviceIndex device_;
    PaStream* stream_ = nullptr;
    // Stays at 2 until open reads the device's channel count.
    int channels_ = 2;
    std::shared_ptr<MixEngine> engine_;
};

namespace {

// One SoundDevice handle per openDevice call; handles opened on the same device index share a
// single stream and its mixer.
class PortAudioDevice final : public SoundDevice {
public:
    PortAudioDevice(std::shared_ptr<PortAudioOutput> output,
                    std::shared_ptr<PortAudioStream> stream)
        : output_(std::move(output)), stream_(std::move(stream)) {}

    int32_t setCooperativeLevel(int) override { return dsresult::kOk; }
    // Reports the stream's real channel count and rate, together with the bit depth last accepted
    // by setPrimaryFormat (16 until then).
    int32_t primaryFormat(WaveFormat& format) override {
        format = makePcmFormat(static_cast<uint16_t>(stream_->channels()),
                               stream_->engine().deviceRate(), bits_);
        return dsresult::kOk;
    }
    int32_t setPrimaryFormat(const WaveFormat& format) override {
        // Rates outside 100..200000 Hz are refused. Any bit depth other than 8 or 16 is accepted
        // without error but leaves bits_ unchanged; a 24-bit request at 48000 Hz keeps the old
        // bits_ and still tries the new rate.
        if (format.samplesPerSec < 100 || format.samplesPerSec > 200000)
            return dsresult::kBadFormat;
        if (format.bitsPerSample == 8 || format.bitsPerSample == 16) bits_ = format.bitsPerSample;
        // Mixing happens in float; only the rate matters to the device.
        stream_->changeRate(format.samplesPerSec);
        return dsresult::kOk;
    }
    int32_t setSpeakerConfig(uint32_t) override { return dsresult::kOk; }
    int32_t createBuffer(const WaveFormat& format, uint32_t sizeBytes,
                         std::unique_ptr<SoundBuffer>& buffer) override {
        // Buffers belong to the shared engine, so every handle on this device mixes into the same
        // stream.
        return stream_->engine().createBuffer(format, sizeBytes, buffer);
    }

private:
    // Holding the output keeps its destructor, and so Pa_Terminate, from running while any device
    // handle exists.
    std::shared_ptr<PortAudioOutput> output_;  // PortAudio stays initialised while we exist
    std::shared_ptr<PortAudioStream> stream_;
    uint16_t bits_ = 16;
};

}  // namespace

// The constructor is private, so this is the only way to get an output. Returning a shared_ptr is
// what lets openDevice call shared_from_this. On failure nothing is created, and the reason is
// PortAudio's error text.
std::shared_ptr<PortAudioOutput> PortAudioOutput::create(std::string* whyNot) {
    silenceHostLibraries();
    const PaError e = Pa_Initialize();
    if (e != paNoError) {
        if (whyNot) *whyNot = Pa_GetErrorText(e);
        return nullptr;
    }
    return std::shared_ptr<PortAudioOutput>(new PortAudioOutput());
}

PortAudioOutput::~PortAudioOutput() {
    // Every device holds this output, so no stream is open any more.
    streams_.clear();
    Pa_Terminate();
}

// Each device name passes through utf8ToWin1250, as does the fixed first entry.
std::vector<SoundDeviceInfo> PortAudioOutput::devices() {
    // As the system lists them: the default device without an id first, then the devices,
    // beginning with the one the default stands for.
    std::vector<SoundDeviceInfo> list;
    list.push_back({platform::utf8ToWin1250("Podstawowy sterownik dźwięku"), ""});
    const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
    auto add = [&](PaDeviceIndex i) {
        list.push_back({platform::utf8ToWin1250(Pa_GetDeviceInfo(i)->name), deviceId(i)});
    };
    // The default device is added first and skipped inside the loop so it is not listed twice.
    // With devices 0, 1 and 2 and device 2 as the default, the order is the entry with the empty
    // id, then 2, 0, 1.
    if (def != paNoDevice && isOutputDevice(def)) add(def);
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
        if (i != def && isOutputDevice(i)) add(i);
    return list;
}

int PortAudioOutput::deviceIndexOf(const std::string& id) const {
    // An empty id means the current default; this may be paNoDevice, which openDevice then
    // refuses.
    if (id.empty()) return Pa_GetDefaultOutputDevice();
    // A linear search; if two devices have the same host API and name, the lower index wins.
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
        if (isOutputDevice(i) && deviceId(i) == id) return i;
    return paNoDevice;
}

// streams_ holds weak pointers, so a stream closes as soon as its last device handle is gone.
// Expired entries are erased while searching. A live stream for the index is reused with kOk;
// otherwise a new one is opened at the preferred rate and recorded only if it opened.
std::shared_ptr<PortAudioStream> PortAudioOutput::streamFor(int deviceIndex, int32_t& result) {
    for (auto it = streams_.begin(); it != streams_.end();) {
        auto s = it->lock();
        if (!s) {
            it = streams_.erase(it);
            continue;
        }
        if (s->device() == deviceIndex) {
            result = dsresult::kOk;
            return s;
        }
        ++it;
    }
    auto s = std::make_shared<PortAudioStream>(deviceIndex);
    const PaError e = s->open(kPreferredRate);
    result = resultOf(e);
    if (e != paNoError) return nullptr;
    streams_.push_back(s);
    return s;
}

int32_t PortAudioOutput::openDevice(const std::string& id, std::unique_ptr<SoundDevice>& device) {
    // Clearing the device first means every failure path leaves the caller with no device.
    device.reset();
    const int index = deviceIndexOf(id);
    // Also rejects a default index that is paNoDevice or has no output channels.
    if (index == paNoDevice || !isOutputDevice(index)) return dsresult::kNoDriver;
    int32_t result = dsresult::kOk;
    auto stream = streamFor(index, result);
    if (!stream) return result;
    device = std::make_unique<PortAudioDevice>(shared_from_this(), std::move(stream));
    return dsresult::kOk;
}

uint32_t PortAudioOutput::tickCount() {
    return platform::tickCount();
}

// The probe stream is a local, not recorded in streams_, so its destructor closes it on return. If
// the default device already has a stream, this opens a second one.
bool PortAudioOutput::probeDefaultDevice(std::string* whyNot) {
    const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
    if (def == paNoDevice || !isOutputDevice(def)) {
        if (whyNot) *whyNot = "no output device";
        return false;
    }
    PortAudioStream probe(def);
    const PaError e = probe.open(kPreferredRate);
    if (e != paNoError) {
        if (whyNot) *whyNot = Pa_GetErrorText(e);
        return false;
    }
    return true;
}

}  // namespace audio
