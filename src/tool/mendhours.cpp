// sonvera-tool mend-hours: puts back the hours that an old writer dropped from the ends of a
// recording of an hour and more (scan names such recordings). Only what the stored
// description proves is changed: the new end, the fade-out and the outro that hold the stored
// length are set to the recording's length; other times are left as they are, since nothing
// tells whether they lost an hour.
#include <ostream>

#include "descriptions/accept.h"
#include "descriptions/libraryhealth.h"
#include "descriptions/opis.h"
#include "descriptions/sidecar.h"
#include "services/texthelpers.h"
#include "tool/batch.h"
#include "tool/commands.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

namespace d = descriptions;

int mendHours(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<BatchArgs> a = parseBatchArgs(args, err, {.noOperands = "brak zbioru"});
    if (!a) return kExitUsage;
    bool failed = false;
    const std::vector<std::string> files = expandRecordings(a->operands, false, err, failed);
    for (const std::string& file : files) {
        const std::optional<std::string> winPath = windowsPathFor(file, err);
        if (!winPath) {
            failed = true;
            continue;
        }
        std::string said;
        auto edit = [&](const d::SygnalType& s) -> std::optional<d::DescriptionEdit> {
            // The description as stored: the loader has not moved these texts.
            bool dropped = false;
            const std::vector<std::size_t> ends = d::HourDroppedEnds(d::CurrentOpis, s.TotMs, dropped);
            if (!dropped || ends.empty()) {
                said = ": nic do naprawy\n";
                return std::nullopt;
            }
            d::DescriptionEdit change;
            said = ":";
            for (const std::size_t i : ends) {
                change.Times.emplace_back(d::kCueTimeMembers[i], s.TotMs);
                said += std::string(" ") + d::kCueTimeNames[i] + " " +
                        services::FormatCueTime(d::CueTimeOf(d::CurrentOpis, i)) + " -> " +
                        services::FormatCueTime(s.TotMs);
            }
            said += ", zapisane\n";
            return change;
        };
        if (editRecording(file, *winPath, edit, err) != kExitOk) {
            failed = true;
            continue;
        }
        out << file << said;
    }
    return failed ? kExitFileError : kExitOk;
}

}  // namespace tool::internal
