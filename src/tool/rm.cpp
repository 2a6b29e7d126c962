// sonvera-tool rm: recordings to the desktop's trash with the companions that belong to them
// (a companion another recording uses too stays), as the catalog's "Kasuj" does; where no trash
// can be had the file is left and the reason said (nothing is deleted for ever from a script).
#include <ostream>

#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/trash.h"
#include "services/paths.h"
#include "tool/batch.h"
#include "tool/commands.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

int removeToTrash(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
        const services::RecordingCompanions companions = services::CompanionsOf(*winPath);
        std::string trash, why;
        if (const platform::DosError e = platform::trashFile(*winPath, trash, &why)) {
            if (!why.empty()) {
                err << "sonvera-tool: " << file << ": nie ma kosza: " << why
                    << " (zbiór zostaje)\n";
            } else {
                fileError(err, file, e);
            }
            failed = true;
            continue;
        }
        std::string line = file + ": do kosza " + trash;
        for (const std::string& c : companions.Own) {
            std::string companionTrash;
            if (const platform::DosError e = platform::trashFile(c, companionTrash)) {
                fileError(err, win1250ToUtf8(c), e);
                failed = true;
                continue;
            }
            line += ", z nim " + win1250ToUtf8(c.substr(c.find_last_of('\\') + 1));
        }
        if (!companions.Shared.empty()) {
            line += "; zostaje, bo należy też do " + win1250ToUtf8(companions.SharedWith) + ":";
            for (const std::string& c : companions.Shared)
                line += " " + win1250ToUtf8(c.substr(c.find_last_of('\\') + 1));
        }
        out << line << "\n";
    }
    return failed ? kExitFileError : kExitOk;
}

}  // namespace tool::internal
