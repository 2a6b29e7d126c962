// The process's sound output and the device list the mixers choose from, filled once at
// program start. The setting SONVERA_AUDIO (environment) picks the output: "portaudio",
// "null" or "capture"; unset, PortAudio is used when its default device opens, else Null.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/soundoutput.h"

namespace audio {

// Program start: chooses the output, fills DeviceNames and DeviceGuids, and writes one log
// line saying which output plays (and why there is no sound, when there is none).
void InitializeSoundDevices();
// Program end: frees the list and the output (after the last mixer is gone).
void FinalizeSoundDevices();

// The output in use (initialising on first use); null when no sound library is available,
// and then mixers fail to open with "DirectSoundCreate pointer not assigned.".
std::shared_ptr<SoundOutput> CurrentSoundOutput();
// Puts an output in place (tests use a CaptureOutput) and refills the device list.
void UseSoundOutput(std::shared_ptr<SoundOutput> output);

// Device descriptions and ids (empty for the default device), in parallel.
const std::vector<std::string>& DeviceNames();
const std::vector<std::string>& DeviceGuids();

struct SoundOutputChoice {
    std::shared_ptr<SoundOutput> output;
    std::string logText;  // Windows-1250
};
// The choice InitializeSoundDevices makes for a value of the setting ("" when unset).
SoundOutputChoice ChooseSoundOutput(const std::string& setting);

}  // namespace audio
