// Accepting an edited description: the one sequence that the description dialog's "Akceptuj"
// and `sonvera-tool set` both run, so a description saved either way comes out the same.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptions/opis.h"

namespace descriptions {

// What an editor changed. Texts are Mazovia bytes, stored in the order given, each cut to
// its field's capacity; times are set after the texts have been read back as times, so a
// time set here wins over the text of the same cue.
struct DescriptionEdit {
    std::vector<std::pair<OpisMember, std::string>> Texts;
    std::vector<std::pair<CueTimeMember, int32_t>> Times;
};

// The cue times of the recording become texts, the edited texts go in, the cue texts become
// times again (a typed mix time reaches MixMs this way), the edited times are set, and the
// final times become the cue texts once more, so the description chunk and the sidecar carry
// the same times.
void ApplyDescriptionEdit(SygnalType& working, OpisType& opis, const DescriptionEdit& edit);

// ApplyDescriptionEdit on CurrentOpis, then SaveRecording of the working description. A save
// that fails throws services::EInOutError; working and CurrentOpis keep the edit, so the same
// accept may simply be run again.
void AcceptDescription(SygnalType& working, const DescriptionEdit& edit);

// A text typed by the operator (Windows-1250) as the description stores it (Mazovia).
std::string TypedTextToMazovia(std::string_view win1250);

}  // namespace descriptions
