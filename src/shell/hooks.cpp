// Recording hooks of the catalog's third column; see hooks.h.
#include "hooks.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "catalog/catalogsettings.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "editors/dmagnet.h"
#include "editors/dopisnagr.h"
#include "platform/codepage.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace shell {

namespace {

// Each hook works on a fresh record: placeholder variant 1 with the file name set.
descriptions::SygnalType freshRecord(const std::string& path) {
    descriptions::SygnalType s;
    descriptions::MakePlaceholder(s, 1);
    s.FileName = path;
    return s;
}

// The list is drawn row by row from these hooks, so they never show a message: a file that
// cannot be read leaves the loader's defaults in the record. Without the description only
// the recording's header is read.
void loadQuietly(descriptions::SygnalType& s, bool withDescription = true) {
    try {
        descriptions::LoadRecording(s, withDescription);
    } catch (const std::exception&) {
    }
}

}  // namespace

void InfoHook(const std::string& base, const std::string& path, bool& changed) {
    if (!descriptions::CheckRecordingFile(path)) return;
    changed = false;
    if (!services::IsRecordingName(path)) return;
    descriptions::SygnalType s = freshRecord(path);
    s.Name = base;
    s.Changed = 0;
    // The dialog loads the record (under the recording's lock) and leaves it as loaded; what it
    // saved comes back with the title the files now carry, so an edited title shows in the
    // list as soon as the dialog has closed.
    const std::optional<descriptions::SygnalType> saved = editors::ShowDescriptionDialog(s, true);
    changed = (saved && saved->Title.str() != s.Title.str()) || s.Changed != 0;
}

void PlayHook(const std::string& /*base*/, const std::string& path) {
    if (services::IsOnNetworkDrive(path, catalog::Settings.DyskOstatni) &&
        !catalog::Settings.CzyGranieSiec) {
        services::ShowError(
            platform::utf8ToWin1250("Można grać nagrania tylko z dysku lokalnego (do ") +
            catalog::Settings.DyskOstatni + ":)");
        return;
    }
    if (!services::IsRecordingName(path)) return;
    if (descriptions::RecordingDurationOf(path) <= 0) return;
    editors::PlayOnMonitor(path, 0, editors::mmElapsed, 0, 0, 0);
}

void TitleHook(const std::string& path, std::string& text) {
    if (!services::IsRecordingName(path)) return;
    // The loader puts its own placeholder in the record before it reads anything.
    descriptions::SygnalType s;
    s.FileName = path;
    loadQuietly(s);
    // Descriptions are kept in the Mazovia code page; the screen draws Windows-1250, so the
    // title is converted for its Polish letters to read right.
    text = services::MazoviaToWin1250(s.Title.str());
}

void TechInfoHook(const std::string& path, std::string& text) {
    if (!services::IsRecordingName(path)) return;
    descriptions::SygnalType s;
    s.FileName = path;
    // Rate, channels and duration come from the header alone; the description would only
    // cost two more opens per row.
    loadQuietly(s, false);

    // The file's own rate: a 96 kHz recording is no 44100 Hz one, whatever its family.
    const unsigned hz = s.FileSampleRate > 0 ? s.FileSampleRate : s.SampleRate;
    const char* channels = s.Channels == 1 ? "  mono" : s.Channels == 2 ? "stereo" : "?";
    std::string minutes, seconds, millis;
    services::SplitDuration(descriptions::RecordingDuration(s), minutes, seconds, millis);
    // "    %5u Hz    <channels>     <minutes, three wide>m<seconds>s", put together in place.
    const std::string rate = std::to_string(hz);
    text.assign(4 + (rate.size() < 5 ? 5 - rate.size() : 0), ' ');
    text += rate;
    text += " Hz    ";
    text += channels;
    text += "     ";
    if (minutes.size() == 2) text += ' ';
    text += minutes;
    text += 'm';
    text += seconds;
    text += 's';
}

}  // namespace shell
