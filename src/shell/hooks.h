// The recording hooks the catalog calls through its slots: the description dialog of the
// recording under the cursor, playing it in the monitor window, the title for view mode 3 and the
// technical line (rate, channels, duration) for view mode 4.
#pragma once

#include <string>

namespace shell {

// Slot 1: checks the file (the reasons it cannot be described are shown in their boxes) and
// opens the description dialog for a recording, returning when it has closed. changed is true
// when the dialog saved a description that carries another title than the one it opened
// with, or the record was marked changed; the catalog then draws its list anew, and anything
// that keeps row texts must drop them. Anything that is not a recording leaves changed false.
void InfoHook(const std::string& base, const std::string& path, bool& changed);

// Slot 2: plays a recording in the monitor window from its start, showing the time played,
// and returns when the window has closed. Playing from a network drive is refused with an
// error box unless CzyGranieSiec allows it; a missing file, one of no length or one that is
// not a recording is passed over without a word. A file the monitor cannot play raises.
void PlayHook(const std::string& base, const std::string& path);

// Slot 4: the recording's title in Windows-1250 (the loader's default title when it has
// none); text is left as the catalog passed it for anything that is not a recording.
void TitleHook(const std::string& path, std::string& text);

// Slot 5: "    44100 Hz    stereo       3m05s" for a recording; text left as it was otherwise.
void TechInfoHook(const std::string& path, std::string& text);

}  // namespace shell
