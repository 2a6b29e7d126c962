// The accept sequence shared by the description dialog and the tool; see accept.h.
#include "descriptions/accept.h"

#include "descriptions/recording.h"
#include "descriptions/sidecar.h"
#include "services/texthelpers.h"

namespace descriptions {

void ApplyDescriptionEdit(SygnalType& working, OpisType& opis, const DescriptionEdit& edit) {
    TimesToOpis(working, opis);
    for (const auto& [member, text] : edit.Texts) opis.*member = text;  // cut by the field
    OpisToTimes(opis, working);
    for (const auto& [member, ms] : edit.Times) working.*member = ms;
    // Without this the chunk would keep the texts of the opening while the sidecar, which
    // writes the times themselves, got the new ones.
    TimesToOpis(working, opis);
}

void AcceptDescription(SygnalType& working, const DescriptionEdit& edit) {
    ApplyDescriptionEdit(working, CurrentOpis, edit);
    SaveRecording(working);
}

std::string TypedTextToMazovia(std::string_view win1250) {
    // A quote that would come back as a Polish letter becomes its ASCII form; an editor that
    // refuses what cannot be stored asks services::TypedDescriptionText first.
    const services::TypedText typed = services::TypedDescriptionText(win1250);
    return typed.Ok ? typed.Mazovia : services::Win1250ToMazovia(win1250);
}

}  // namespace descriptions
