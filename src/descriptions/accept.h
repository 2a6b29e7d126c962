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

// ApplyDescriptionEdit on CurrentOpis, then SaveRecording of the working description; working's
// Title becomes the title the files now carry (what the next load gives). A save that fails
// throws services::EInOutError; working and CurrentOpis keep the edit, so the same accept may
// simply be run again.
void AcceptDescription(SygnalType& working, const DescriptionEdit& edit);

// What an editor loaded when it opened a recording, to tell at the accept what another
// workstation saved meanwhile: the description and the cue times, and the two files' stamps.
struct OpenedDescription {
    struct Stamp {
        bool Present = false;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t MtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    OpisType Opis;
    SygnalType Times;
    Stamp Recording;
    Stamp Sidecar;
};

// Captures the description just loaded into CurrentOpis and sygnal (call it right after the
// load, under the recording's lock).
OpenedDescription CaptureOpenedDescription(const SygnalType& sygnal);

// AcceptDescription against the files as they are at the accept. Under the recording's lock
// the description is loaded again where its files changed since the opening; then only the
// fields and cue times the editor changed go onto what is on disk now, and the rest keeps the
// other workstation's values. Where both changed a field to different values, a "Decyzja" box
// names the fields: Tak keeps the editor's values, Nie the disk's. Throws as AcceptDescription.
void AcceptDescriptionOnDisk(SygnalType& working, const OpenedDescription& opened,
                             const DescriptionEdit& edit);

// The label of a description field or cue time as the operator knows it ("Tytuł"), or its
// short name where it has none.
std::string FieldLabel(std::string_view shortName);

// A text typed by the operator (Windows-1250) as the description stores it (Mazovia).
std::string TypedTextToMazovia(std::string_view win1250);

}  // namespace descriptions
