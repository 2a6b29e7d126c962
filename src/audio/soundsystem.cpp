// Choosing the sound output and keeping the device list.
#include "audio/soundsystem.h"

#include <cstdlib>

#include "audio/captureoutput.h"
#include "audio/nulloutput.h"
#include "audio/portaudiooutput.h"
#include "platform/codepage.h"
#include "services/texthelpers.h"

namespace audio {

namespace {

// Process-wide sound state. names and ids are filled together from the same device list, so the
// same index in both describes one device.
struct SoundSystem {
    bool initialised = false;
    std::shared_ptr<SoundOutput> output;
    std::vector<std::string> names;
    std::vector<std::string> ids;
};

// Function-local static: built on first use and shared by every function below.
SoundSystem& soundSystem() {
    static SoundSystem s;
    return s;
}

// Both lists are cleared first, so a null output leaves them empty rather than stale.
void fillDeviceList(SoundSystem& s) {
    s.names.clear();
    s.ids.clear();
    if (!s.output) return;
    for (const SoundDeviceInfo& d : s.output->devices()) {
        s.names.push_back(d.name);
        s.ids.push_back(d.id);
    }
}

// Log texts are kept as Windows-1250, while the literals in this file are UTF-8, so each literal
// is converted here.
std::string win(const std::string& utf8) {
    return platform::utf8ToWin1250(utf8);
}

}  // namespace

// Any setting other than "null" or "capture" opens PortAudio before the value is compared further.
// "portaudio" takes the result as it is, even null, and then the log carries the reason. Unset or
// unknown settings use PortAudio only when the default device also probes well; otherwise they get
// a NullOutput. For example, "pulse" with no working device gives NullOutput, and the log line
// ends with the unknown value.
SoundOutputChoice ChooseSoundOutput(const std::string& setting) {
    SoundOutputChoice c;
    if (setting == "null") {
        c.output = std::make_shared<NullOutput>();
        c.logText = win("Dźwięk: bez urządzenia (SONVERA_AUDIO=null)");
        return c;
    }
    if (setting == "capture") {
        c.output = std::make_shared<CaptureOutput>();
        c.logText = win("Dźwięk: zapis próbny, nic nie gra (SONVERA_AUDIO=capture)");
        return c;
    }
    std::string why;
    // why is passed along so a failure reason can go into the log text.
    auto pa = PortAudioOutput::create(&why);
    if (setting == "portaudio") {
        // Asked for explicitly: no quiet fall-back.
        c.output = pa;
        c.logText = pa ? win("Dźwięk: PortAudio (SONVERA_AUDIO=portaudio)")
                       : win("Dźwięk: PortAudio niedostępne: ") + why;
        return c;
    }
    // The same why string is passed to the probe, so the fallback log line below can report why
    // the device was not used.
    if (pa && pa->probeDefaultDevice(&why)) {
        c.output = pa;
        c.logText = win("Dźwięk: PortAudio");
        return c;
    }
    c.output = std::make_shared<NullOutput>();
    c.logText = win("Dźwięk: brak urządzenia (") + why + win("), odtwarzanie bez dźwięku");
    if (!setting.empty()) c.logText += win(", nieznane SONVERA_AUDIO=") + setting;
    return c;
}

// Runs once until FinalizeSoundDevices. An unset variable is treated as "". The output and flag
// are stored before the list is filled, and the log line is written last.
void InitializeSoundDevices() {
    SoundSystem& s = soundSystem();
    if (s.initialised) return;
    const char* setting = std::getenv("SONVERA_AUDIO");
    SoundOutputChoice c = ChooseSoundOutput(setting ? setting : "");
    s.output = std::move(c.output);
    s.initialised = true;
    fillDeviceList(s);
    services::WriteLogLine(c.logText);
}

// After this, the next lazy call chooses again and re-reads the environment.
void FinalizeSoundDevices() {
    SoundSystem& s = soundSystem();
    s.names.clear();
    s.ids.clear();
    s.output.reset();
    s.initialised = false;
}

// The returned shared pointer keeps the output alive for the caller even if FinalizeSoundDevices
// runs later.
std::shared_ptr<SoundOutput> CurrentSoundOutput() {
    InitializeSoundDevices();
    return soundSystem().output;
}

// Setting initialised stops a later lazy call from replacing this output with the environment's
// choice. No log line is written.
void UseSoundOutput(std::shared_ptr<SoundOutput> output) {
    SoundSystem& s = soundSystem();
    s.output = std::move(output);
    s.initialised = true;
    fillDeviceList(s);
}

// The reference stays valid, but its contents change whenever the list is refilled or finalized.
const std::vector<std::string>& DeviceNames() {
    InitializeSoundDevices();
    return soundSystem().names;
}

const std::vector<std::string>& DeviceGuids() {
    InitializeSoundDevices();
    return soundSystem().ids;
}

}  // namespace audio
