// Path splitting and file queries over the platform's file system.
#include "services/paths.h"

#include <optional>
#include <vector>

#include "platform/dirlisting.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/texthelpers.h"

namespace services {

EInOutError::EInOutError(platform::DosError errorCode, const std::string& fileName)
    : std::runtime_error("I/O error " + std::to_string(errorCode)), ErrorCode(errorCode) {
    FileName = fileName;
}

std::string EInOutError::OperatorText() const {
    return ErrorText(ErrorCode);
}

namespace {

bool isRootDir(const std::string& dir) {
    return dir == "\\" || (dir.size() == 3 && dir[1] == ':' && dir[2] == '\\');
}

}  // namespace

void SplitFilePath(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
    const std::size_t cut = path.find_last_of("\\:");
    std::string fileName;
    if (cut == std::string::npos) {
        dir.clear();
        fileName = path;
    } else {
        dir = path.substr(0, cut + 1);
        fileName = path.substr(cut + 1);
        if (dir.back() == '\\' && !isRootDir(dir)) dir.pop_back();
    }
    const std::size_t dot = fileName.rfind('.');
    ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
    // Up to the first occurrence of the extension: X.WAV.WAV is named X.
    name = ext.empty() ? fileName : fileName.substr(0, fileName.find(ext));
}

std::string FileDirUpper(const std::string& path) {
    std::string dir, name, ext;
    SplitFilePath(path, dir, name, ext);
    return UpperCasedAscii(dir);
}

std::string FileNameUpper(const std::string& path) {
    std::string dir, name, ext;
    SplitFilePath(path, dir, name, ext);
    return UpperCasedAscii(name);
}

std::string FileExtUpper(const std::string& path) {
    // The extension SplitFilePath gives: from the last dot of the file name on.
    const std::size_t cut = path.find_last_of("\\:");
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return {};
    return UpperCasedAscii(path.substr(dot));
}

std::string SiblingFileName(const std::string& path, const std::string& suffix) {
    std::string dir, name, ext;
    SplitFilePath(path, dir, name, ext);
    // "C:\" already ends in the separator; a second one would give "C:\\A.DAT".
    const bool separator = !dir.empty() && dir.back() != '\\';
    return dir + (separator ? "\\" : "") + name + suffix;
}

RecordingExt RecordingExtOf(const std::string& path) {
    // The extension is the last four characters or none: only they are looked at.
    if (path.size() < 4) return RecordingExt::None;
    const std::size_t dot = path.size() - 4;
    if (path[dot] != '.') return RecordingExt::None;
    for (std::size_t i = dot + 1; i < path.size(); ++i)
        if (path[i] == '.' || path[i] == '\\' || path[i] == ':') return RecordingExt::None;
    auto up = [&](std::size_t i) {
        const char c = path[dot + i];
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    };
    if (up(1) == 'W' && up(2) == 'A' && up(3) == 'V') return RecordingExt::Wav;
    if (up(1) == 'M' && up(2) == 'P' && up(3) == '2') return RecordingExt::Mp2;
    if (up(1) == 'M' && up(2) == 'P' && up(3) == '3') return RecordingExt::Mp3;
    return RecordingExt::None;
}

bool IsRecordingName(const std::string& path) {
    return RecordingExtOf(path) != RecordingExt::None;
}

bool IsNetworkDrive(char letter, char lastLocalDrive) {
    return static_cast<unsigned char>(letter) > static_cast<unsigned char>(lastLocalDrive);
}

bool IsOnNetworkDrive(const std::string& path, char lastLocalDrive) {
    const std::string letter = DriveLetterOf(path);
    return !letter.empty() && IsNetworkDrive(letter[0], lastLocalDrive);
}

namespace {

// The name of a file as the directory spells it: the exact name when it exists, else the
// one the path resolves to without regard to case; the given name when nothing exists.
std::string realFileName(const std::string& path, const std::string& given) {
    std::string found = platform::regularFileName(path);
    return found.empty() ? given : found;
}

std::string baseNameOf(const std::string& fileName) {
    std::string dir, name, ext;
    SplitFilePath(fileName, dir, name, ext);
    return name;
}

// Another recording than self whose base name is exactly base lives in dirPrefix.
bool anotherRecordingNamed(const std::string& dirPrefix, const std::string& base,
                           const std::string& self) {
    for (const char* ext : {".WAV", ".MP2", ".MP3"}) {
        for (const std::string& name : platform::caseVariants(dirPrefix + base + ext)) {
            if (name != self && baseNameOf(name) == base) return true;
        }
    }
    return false;
}

std::string directoryPrefix(const std::string& path) {
    std::string dir, name, ext;
    SplitFilePath(path, dir, name, ext);
    const bool separator = !dir.empty() && dir.back() != '\\';
    return dir + (separator ? "\\" : "");
}

}  // namespace

std::string FindCompanion(const std::string& recordingPath, const std::string& ext) {
    std::string dir, name, recExt;
    SplitFilePath(recordingPath, dir, name, recExt);
    const std::string prefix = directoryPrefix(recordingPath);
    const std::string self = realFileName(recordingPath, name + recExt);
    const std::string base = baseNameOf(self);
    const std::string wanted = prefix + base + ext;
    // The usual case costs one lookup: the companion spelt exactly, or nothing at all.
    const std::string first = realFileName(wanted, {});
    if (first.empty()) return {};
    if (baseNameOf(first) == base) return prefix + first;
    const std::vector<std::string> variants = platform::caseVariants(wanted);
    for (const std::string& v : variants) {
        if (baseNameOf(v) == base) return prefix + v;
    }
    for (const std::string& v : variants) {
        if (!anotherRecordingNamed(prefix, baseNameOf(v), self)) return prefix + v;
    }
    return {};
}

std::string OwnCompanionPath(const std::string& recordingPath, const std::string& ext) {
    std::string found = FindCompanion(recordingPath, ext);
    if (!found.empty()) return found;
    // Something that is no file (a directory, a device) under the companion's own name is
    // still the companion, if one that cannot be read.
    // The directory's table says first whether any name is spelt so (in any case): where none
    // is, nothing is asked of the disk.
    const std::string own = CompanionPathOf(recordingPath, ext);
    if (platform::caseVariants(own).empty()) return {};
    platform::FileInfo info;
    return platform::entryInfoExact(own, info) == 0 ? own : std::string();
}

std::string ExactCompanionPathOf(const std::string& recordingPath, const std::string& ext) {
    std::string dir, name, recExt;
    SplitFilePath(recordingPath, dir, name, recExt);
    return directoryPrefix(recordingPath) + name + ext;
}

std::string CompanionPathOf(const std::string& recordingPath, const std::string& ext) {
    std::string found = FindCompanion(recordingPath, ext);
    if (!found.empty()) return found;
    std::string dir, name, recExt;
    SplitFilePath(recordingPath, dir, name, recExt);
    return directoryPrefix(recordingPath) + baseNameOf(realFileName(recordingPath, name + recExt)) +
           ext;
}

std::string DriveLetterOf(const std::string& path) {
    if (path.empty()) return "C";
    std::string dir, name, ext;
    SplitFilePath(path, dir, name, ext);
    if (dir.empty()) return std::string(1, platform::currentDrive());
    return UpperCasedAscii(dir.substr(0, 1));
}

std::string VolumeLabel(const std::string& drive) {
    if (drive.empty()) return {};
    char letter = drive[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return {};
    return platform::volumeLabel(letter);
}

bool FileExistsAny(const std::string& path) {
    std::vector<platform::SearchRec> found;
    return platform::findFiles(path, platform::faAnyFile, found) == 0 && !found.empty();
}

void ClearIfMissing(std::string& path) {
    if (!FileExistsAny(path)) path.clear();
}

bool IsReadOnlyFile(const std::string& path) {
    uint32_t attr = 0;
    return platform::fileAttributes(path, attr) == 0 && (attr & platform::faReadOnly) != 0;
}

bool DirExists(const std::string& path) {
    return platform::dirExists(path);
}

int64_t FileSizeOf(const std::string& path) {
    platform::File file;
    platform::DosError error = file.open(path, platform::FileAccess::ReadOnly);
    if (error != 0) throw EInOutError(error);
    int64_t size = 0;
    error = file.size(size);
    if (error != 0) throw EInOutError(error);
    return size;
}

namespace {

std::string fileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Another recording of path's directory whose companion of this kind is companion too.
std::string otherRecordingUsing(const std::string& path, const std::string& ext,
                                const std::string& companion) {
    std::string dir, name, recExt;
    SplitFilePath(path, dir, name, recExt);
    const std::string prefix = path.substr(0, path.size() - fileNameOf(path).size());
    for (const char* other : {".WAV", ".MP2", ".MP3"}) {
        // A case twin of the same kind (Take.wav beside TAKE.WAV) keeps to its own companions
        // as FindCompanion settles them; it shares nothing.
        if (UpperCasedAscii(recExt) == other) continue;
        for (const std::string& variant : platform::caseVariants(prefix + name + other)) {
            if (prefix + variant == path) continue;
            if (FindCompanion(prefix + variant, ext) == companion) return variant;
        }
    }
    return {};
}

}  // namespace

RecordingCompanions CompanionsOf(const std::string& recordingPath) {
    RecordingCompanions found;
    if (!IsRecordingName(recordingPath)) return found;
    for (const char* ext : {".DAT", ".OBW"}) {
        std::string companion = FindCompanion(recordingPath, ext);
        if (companion.empty()) continue;
        if (std::string other = otherRecordingUsing(recordingPath, ext, companion); !other.empty()) {
            found.Shared.push_back(std::move(companion));
            found.SharedWith = std::move(other);
        } else {
            found.Own.push_back(std::move(companion));
        }
    }
    return found;
}

}  // namespace services
