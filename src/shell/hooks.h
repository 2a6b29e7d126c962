// The recording hooks the catalog calls through its slots: the title for view mode 3 and the
// technical line (rate, channels, duration) for view mode 4.
#pragma once

#include <string>

namespace shell {

// A path whose extension, upper-cased, is ".WAV", ".MP2" or ".MP3".
bool IsRecordingPath(const std::string& path);

// Slot 4: the recording's title in Windows-1250 (the loader's default title when it has
// none); text is left as the catalog passed it for anything that is not a recording.
void TitleHook(const std::string& path, std::string& text);

// Slot 5: "    44100 Hz    stereo       3m05s" for a recording; text left as it was otherwise.
void TechInfoHook(const std::string& path, std::string& text);

}  // namespace shell
