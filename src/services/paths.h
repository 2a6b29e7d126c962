// File and path helpers over the platform's Windows-like file system. Paths are
// Windows-1250 texts such as C:\NAGR\ABC.WAV.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/doserror.h"
#include "services/operatorerror.h"

namespace services {

// An I/O error raised to the caller; ErrorCode is the DOS-style error number. The operator
// reads the number's Polish text and the file, when the thrower named it.
class EInOutError : public std::runtime_error, public OperatorError {
public:
    explicit EInOutError(platform::DosError errorCode, const std::string& fileName = {});
    std::string OperatorText() const override;
    platform::DosError ErrorCode;
};

// Dir: up to the last "\" or ":", without a trailing "\" unless it is a root (C:\);
// Ext: from the last "." of the file name on (dot included), or empty;
// Name: the file name up to the first occurrence of Ext in it.
void SplitFilePath(const std::string& path, std::string& dir, std::string& name, std::string& ext);
std::string FileDirUpper(const std::string& path);
std::string FileNameUpper(const std::string& path);
std::string FileExtUpper(const std::string& path);  // e.g. ".WAV"
// Dir + "\" + Name + suffix in the case of path (C:\NAGR\A.WAV, ".DAT" -> C:\NAGR\A.DAT).
// A root directory is not given a second backslash.
std::string SiblingFileName(const std::string& path, const std::string& suffix);
// A recording's companion with the extension ext (".DAT" sidecar, ".OBW" envelope): the file
// of its directory whose base name is the recording's own exactly, when there is one; only
// otherwise one whose name matches without regard to case, and never one whose base name is
// exactly that of another recording (a case twin: Take.wav beside TAKE.WAV). Returns that
// file's real path, or empty when the recording has no companion of that kind.
std::string FindCompanion(const std::string& recordingPath, const std::string& ext);
// A recording's existing companions (".DAT", ".OBW"), looked up while it still has its name:
// its own, and those another recording of its directory uses too (A.DAT of A.WAV beside
// A.MP3), which a delete or a new name leaves where they are.
struct RecordingCompanions {
    std::vector<std::string> Own;
    std::vector<std::string> Shared;
    std::string SharedWith;  // the other recording's name
};
RecordingCompanions CompanionsOf(const std::string& recordingPath);
// The companion to open for reading: FindCompanion's file, or any entry spelt exactly as a
// new companion would be (a directory there is an error to report, not a missing file); empty
// when the recording has none. Never a case twin's companion.
std::string OwnCompanionPath(const std::string& recordingPath, const std::string& ext);
// FindCompanion, or the path a new companion gets: the recording's base name + ext.
std::string CompanionPathOf(const std::string& recordingPath, const std::string& ext);
// The companion's path spelt with the recording's base name as given, beside it, without
// asking the disk. For a recording spelt exactly as on disk this is what FindCompanion
// returns whenever a regular file of exactly this name exists.
std::string ExactCompanionPathOf(const std::string& recordingPath, const std::string& ext);
// True for the extensions of recordings: .WAV, .MP2, .MP3 in any case.
bool IsRecordingName(const std::string& path);
// Which recording FileExtUpper's extension names, compared in place (asked for every row).
enum class RecordingExt { None, Wav, Mp2, Mp3 };
RecordingExt RecordingExtOf(const std::string& path);
// "C" for an empty path, else the first character of the directory part, upper-cased; a
// name without a directory part gives the current drive.
std::string DriveLetterOf(const std::string& path);
// The drives above the last local drive (the setting DyskOstatni) are network drives; letters
// compare as the unsigned bytes they are.
bool IsNetworkDrive(char letter, char lastLocalDrive);
// IsNetworkDrive for the path's drive (DriveLetterOf).
bool IsOnNetworkDrive(const std::string& path, char lastLocalDrive);
// Volume label of the drive named by the first character of drive; empty when unknown.
std::string VolumeLabel(const std::string& drive);
// True when a directory search for path finds any entry (any attributes, directories too).
bool FileExistsAny(const std::string& path);
// Empties path when FileExistsAny(path) is false.
void ClearIfMissing(std::string& path);
bool IsReadOnlyFile(const std::string& path);
bool DirExists(const std::string& path);
// Size in bytes, the file opened for reading only; throws EInOutError when it cannot be
// opened or measured.
int64_t FileSizeOf(const std::string& path);

}  // namespace services
