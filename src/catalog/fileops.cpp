// Delete and new name for the catalog, keeping a recording and its companions together.
#include "catalog/fileops.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/trash.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace catalog {

namespace {

// The companion extensions a new name is checked against, whether or not the recording has such
// companions.
constexpr const char* kCompanions[] = {".DAT", ".OBW"};

// Keeps what follows the last backslash or colon: "C:\NAGR\A.WAV" and "C:A.WAV" both give "A.WAV",
// and a path with neither comes back whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

using Companions = services::RecordingCompanions;

// Own lists the companions that go with the recording; Shared lists those another recording,
// SharedWith, uses too, and they stay.
Companions companionsOf(const std::string& path) {
    return services::CompanionsOf(path);
}

// One log line per delete or rename, so a station can tell what became of a recording.
void logOperation(const std::string& what, const std::vector<std::string>& companions,
                  platform::DosError err, const Companions* kept = nullptr) {
    // Operation, companions taken, shared ones kept, then any error: "Skasowano zbior C:\A.WAV, z
    // nim: A.OBW; zostaje, bo nalezy tez do A.MP3: A.DAT".
    std::string line = what;
    if (!companions.empty()) {
        line += ", z nim:";
        for (const std::string& c : companions) line += " " + c;
    }
    if (kept != nullptr && !kept->Shared.empty()) {
        line += "; zostaje, bo nalezy tez do " + kept->SharedWith + ":";
        for (const std::string& c : kept->Shared) line += " " + fileNameOf(c);
    }
    if (err != 0) line += " - nieudane (blad " + std::to_string(err) + ")";
    services::WriteLogLine(line);
}

}  // namespace

// The recording goes first and its companions only once it is gone; deleted can be true beside a
// nonzero error when a companion failed afterwards.
platform::DosError DeleteWithCompanions(const std::string& path, bool& deleted) {
    deleted = false;
    const Companions companions = companionsOf(path);
    std::vector<std::string> taken;
    platform::DosError err = platform::deleteFile(path);
    if (err == 0) {
        deleted = true;
        for (const std::string& companion : companions.Own) {
            // A companion that does not exist is skipped, so its absence is no error.
            if (!services::FileExistsAny(companion)) continue;
            // The first failure stops the loop; taken lists only the companions already gone.
            if ((err = platform::deleteFile(companion)) != 0) break;
            taken.push_back(fileNameOf(companion));
        }
    }
    logOperation("Skasowano zbior " + path, taken, err, &companions);
    return err;
}

// A path with no host path gives an empty result and, when why is given, the reason.
std::string TrashOf(const std::string& path, std::string* why) {
    const std::optional<std::string> host = platform::hostPathOf(path);
    if (!host) {
        if (why) *why = "ścieżka poza dyskami programu";
        return {};
    }
    return platform::trashDirectoryFor(*host, why);
}

// As DeleteWithCompanions; trashDir comes from the recording's own move, each companion's trash
// directory being dropped with companionTrash.
platform::DosError TrashWithCompanions(const std::string& path, bool& trashed,
                                       std::string& trashDir) {
    trashed = false;
    const Companions companions = companionsOf(path);
    std::vector<std::string> taken;
    std::string why;
    platform::DosError err = platform::trashFile(path, trashDir, &why);
    if (err == 0) {
        trashed = true;
        for (const std::string& companion : companions.Own) {
            if (!services::FileExistsAny(companion)) continue;
            std::string companionTrash;
            if ((err = platform::trashFile(companion, companionTrash)) != 0) break;
            taken.push_back(fileNameOf(companion));
        }
    }
    logOperation("Do kosza zbior " + path + (trashDir.empty() ? "" : " (" + trashDir + ")") +
                     (why.empty() ? "" : " - " + why),
                 taken, err, &companions);
    return err;
}

// Shared companions are sorted by extension, ".DAT" to dat and any other to obw, so two of one
// kind leave the last; A.DAT and A.OBW shared with A.MP3 give "Opis A.DAT i obwiednia A.OBW należą
// też do A.MP3: zostają".
std::string SharedCompanionsNote(const std::string& path) {
    const Companions c = companionsOf(path);
    if (c.Shared.empty()) return {};
    std::string dat, obw;
    for (const std::string& s : c.Shared) {
        (services::FileExtUpper(s) == ".DAT" ? dat : obw) = fileNameOf(s);
    }
    std::string note;
    if (!dat.empty() && !obw.empty()) {
        note = "Opis " + dat + " i obwiednia " + obw + " należą też do " + c.SharedWith +
               ": zostają";
    } else if (!dat.empty()) {
        note = "Opis " + dat + " należy też do " + c.SharedWith + ": zostaje";
    } else {
        note = "Obwiednia " + obw + " należy też do " + c.SharedWith + ": zostaje";
    }
    return platform::utf8ToWin1250(note);
}

// Beside "a.wav" the extension ".WAV" leaves 8 characters, so base "KONCERTOWY1" gives
// "KONCERTO.WAV".
std::string NewFileName(const std::string& base, const std::string& path) {
    const std::string ext = services::FileExtUpper(path);
    // The extension stays whole: a name cut into it would no longer be a recording. Only an
    // extension that alone fills the 12 characters is cut as the name always was.
    if (ext.size() >= 12) return (base + ext).substr(0, 12);
    // Trimming follows the cut since a cut can end on a space: "ABCDEFG X" cut to 8 is "ABCDEFG "
    // and gives "ABCDEFG.WAV".
    return TrimNewBaseName(base.substr(0, 12 - ext.size())) + ext;
}

std::string TrimNewBaseName(std::string base) {
    while (!base.empty() && (base.back() == '.' || base.back() == ' ')) base.pop_back();
    return base;
}

std::size_t NewBaseNameLimit(const std::string& path) {
    const std::size_t ext = services::FileExtUpper(path).size();
    // SIZE_MAX stands for no limit; no extension leaves 12.
    return ext >= 12 ? SIZE_MAX : 12 - ext;
}

std::string NameTooLongText(std::size_t limit) {
    // The Polish plural: 1 takes "znak", 2 to 4 "znaki", the rest "znaków", so 8 gives "Nazwa może
    // mieć najwyżej 8 znaków".
    const char* noun = limit == 1 ? " znak" : (limit >= 2 && limit <= 4) ? " znaki" : " znaków";
    return platform::pl("Nazwa może mieć najwyżej ") + std::to_string(limit) + platform::pl(noun);
}

// Empty and length checks use the trimmed name, the character and dot checks the name as typed, so
// " .A" passes the dot check.
NameProblem CheckNewBaseName(const std::string& base, std::size_t maxLength) {
    const std::string trimmed = TrimNewBaseName(base);
    if (trimmed.empty()) return nameEmpty;
    for (unsigned char c : base) {
        if (c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            return nameHasForbiddenCharacter;
    }
    if (base[0] == '.') return nameStartsWithDot;
    if (trimmed.size() > maxLength) return nameTooLong;
    return nameOk;
}

// All refusals come before any file is touched; companion targets keep their own extensions on the
// new base name.
platform::DosError RenameWithCompanions(const std::string& path, const std::string& newPath) {
    const std::string what = "Nowa nazwa zbioru " + path + " -> " + fileNameOf(newPath);
    if (services::FileExistsAny(newPath)) {
        logOperation(what, {}, platform::errNameExists);
        return platform::errNameExists;
    }
    std::vector<std::pair<std::string, std::string>> companions;  // old, new
    if (services::IsRecordingName(path)) {
        // A file already named like a companion of the new name would be taken for its
        // description: refused, even when the recording has no such companion.
        for (const char* ext : kCompanions) {
            if (services::FileExistsAny(services::SiblingFileName(newPath, ext))) {
                logOperation(what, {}, platform::errNameExists);
                return platform::errNameExists;
            }
        }
    }
    const Companions found = companionsOf(path);
    for (const std::string& source : found.Own) {
        companions.emplace_back(source,
                                services::SiblingFileName(newPath, services::FileExtUpper(source)));
    }
    std::vector<std::string> moved;
    // Prepared before any rename, so a failed run logs all the planned moves.
    for (const auto& [source, target] : companions)
        moved.push_back(fileNameOf(source) + " -> " + fileNameOf(target));
    // A failed recording rename has changed nothing, so there is nothing to undo.
    if (platform::DosError err = platform::renameFile(path, newPath)) {
        logOperation(what, {}, err);
        return err;
    }
    for (std::size_t k = 0; k < companions.size(); ++k) {
        if (platform::DosError err =
                platform::renameFile(companions[k].first, companions[k].second)) {
            // Keep the recording and its descriptions together: undo what was done. The move's
            // error is the one to report; a name that cannot be put back shows in the catalog.
            for (std::size_t back = k; back-- > 0;)
                (void)platform::renameFile(companions[back].second, companions[back].first);
            (void)platform::renameFile(newPath, path);
            logOperation(what, moved, err, &found);
            return err;
        }
    }
    logOperation(what, moved, platform::errNone, &found);
    return platform::errNone;
}

}  // namespace catalog
