// Deleting a recording with its sidecar description (.DAT) and envelope (.OBW), and giving it
// a new name with both companions following it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/doserror.h"

namespace catalog {

// Companions are found as services::FindCompanion finds them (a case twin's are never
// taken). Each delete and rename writes one log line with the companions it took along.

// Deletes path and then, for a recording, its existing .DAT and .OBW companions. Stops at the
// first failure and returns its DOS error number (0 when everything went); a recording that
// cannot be deleted keeps its companions. deleted tells whether path itself is gone.
// A companion another recording of the same base name uses too (A.DAT of A.WAV beside
// A.MP3) is left in place by both, and the log line says so.
[[nodiscard]] platform::DosError DeleteWithCompanions(const std::string& path, bool& deleted);
// The desktop's trash that path (Windows) would go to (host path, UTF-8), made when missing;
// empty when none can be had, why then says why (Polish, UTF-8).
std::string TrashOf(const std::string& path, std::string* why = nullptr);
// As DeleteWithCompanions, but into the desktop's trash, each file with its ".trashinfo", so
// that any file manager restores it; trashDir gets the trash (host path). trashed tells
// whether path itself went. A companion another recording uses too stays.
[[nodiscard]] platform::DosError TrashWithCompanions(const std::string& path, bool& trashed,
                                                     std::string& trashDir);
// What the delete question adds for such companions ("Opis A.DAT należy też do A.WAV:
// zostaje", Windows-1250), or empty.
std::string SharedCompanionsNote(const std::string& path);

// New file name of the recording: base + its upper-cased extension in at most 12 characters.
// The base is cut so that the extension stays whole, then loses trailing dots and spaces.
std::string NewFileName(const std::string& base, const std::string& path);

// An entered base name without its trailing dots and spaces (Windows drops them too).
std::string TrimNewBaseName(std::string base);

// The longest base name the file at path may take so that NewFileName keeps it whole: what
// its extension leaves of 12 characters (8 beside ".WAV"). An extension that alone fills the
// 12 characters leaves no limit to check (the name is cut as it always was).
std::size_t NewBaseNameLimit(const std::string& path);

// Why an entered base name cannot become a file name here: 0 when it can, else a reason code
// below. The name is looked at as TrimNewBaseName leaves it for the empty and length checks;
// a name longer than maxLength would be cut, so it is refused rather than cut.
enum NameProblem {
    nameOk = 0,
    nameHasForbiddenCharacter,
    nameStartsWithDot,
    nameEmpty,
    nameTooLong,
};
NameProblem CheckNewBaseName(const std::string& base, std::size_t maxLength = SIZE_MAX);
// The refusal of a name longer than limit: "Nazwa może mieć najwyżej 8 znaków" (Windows-1250).
std::string NameTooLongText(std::size_t limit);

// Gives path the name newPath (same directory) and, for a recording, moves its existing .DAT
// and .OBW companions to the new base name. Returns platform::errNameExists before anything
// changes when newPath or a companion of the new name already exists. When a companion cannot
// be moved, what was moved is put back, the recording gets its old name again, and the error
// number is returned.
[[nodiscard]] platform::DosError RenameWithCompanions(const std::string& path,
                                                      const std::string& newPath);

}  // namespace catalog
