// What every sonvera-tool command shares: error lines, host/Windows paths, text conversion
// for the terminal, loading a recording as the description dialog does.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/doserror.h"

namespace descriptions {
struct SygnalType;
struct DescriptionEdit;
}  // namespace descriptions

namespace tool::internal {

// Texts of the description are Mazovia in memory; the terminal gets UTF-8.
std::string mazoviaToUtf8(const std::string& text);
std::string win1250ToUtf8(const std::string& text);

// "sonvera-tool: <file>: <Polish message> (błąd <n>)" on err; returns kExitFileError.
int fileError(std::ostream& err, const std::string& file, platform::DosError code);

// "sonvera-tool: <dir>: katalogu nie można odczytać (<errno's text>)" on err.
void unreadableDirectory(std::ostream& err, const std::string& dir, int errnoValue);

// The Windows path of a host file, or an error already reported on err.
std::optional<std::string> windowsPathFor(const std::string& file, std::ostream& err);

// ".WAV", ".MP2", ".MP3" in any case: the files the catalog lists as recordings.
bool isRecordingExtension(const std::string& path);

// Loads a recording with its description into s and CurrentOpis as the description dialog
// does; returns 0 or kExitFileError with the reason on err.
[[nodiscard]] int loadRecording(const std::string& file, const std::string& winPath,
                                descriptions::SygnalType& s, std::ostream& err);

// Changes a recording's description: the one path of `set`, `trim --apply` and `import`. The
// recording's lock is taken and held from the load to the end of the save; the file is checked
// as the catalog's Info button checks it and loaded; edit(s) gives the change (nothing: no
// save) and the one accept sequence saves it. Returns 0, or kExitFileError with the reason on
// err.
using EditFunction =
    std::function<std::optional<descriptions::DescriptionEdit>(const descriptions::SygnalType&)>;
[[nodiscard]] int editRecording(const std::string& file, const std::string& winPath,
                                const EditFunction& edit, std::ostream& err);

// Text from outside (UTF-8) as a description stores it (Mazovia), converted or refused as the
// description editor converts or refuses a typed character: typographic quotes and dashes
// become ASCII; characters outside Windows-1250, control characters and characters the
// description would store as another letter are refused. why gets the reason (UTF-8).
bool descriptionText(const std::string& utf8, std::string& mazovia, std::string& why);

}  // namespace tool::internal
