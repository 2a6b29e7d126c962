// Delete and new name for the catalog, keeping a recording and its companions together.
#include "catalog/fileops.h"

#include <utility>
#include <vector>

#include "platform/filesystem.h"
#include "services/paths.h"

namespace catalog {

namespace {

constexpr const char* kCompanions[] = {".DAT", ".OBW"};
constexpr int kNameExists = 212;

}  // namespace

bool IsRecordingPath(const std::string& path) {
    const std::string ext = services::FileExtUpper(path);
    return ext == ".MP3" || ext == ".MP2" || ext == ".WAV";
}

int DeleteWithCompanions(const std::string& path, bool& deleted) {
    deleted = false;
    if (int err = platform::deleteFile(path)) return err;
    deleted = true;
    if (!IsRecordingPath(path)) return 0;
    for (const char* ext : kCompanions) {
        const std::string companion = services::SiblingFileName(path, ext);
        if (!services::FileExistsAny(companion)) continue;
        if (int err = platform::deleteFile(companion)) return err;
    }
    return 0;
}

std::string NewFileName(const std::string& base, const std::string& path) {
    return (base + services::FileExtUpper(path)).substr(0, 12);
}

NameProblem CheckNewBaseName(const std::string& base) {
    for (unsigned char c : base) {
        if (c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            return nameHasForbiddenCharacter;
    }
    if (!base.empty() && base[0] == '.') return nameStartsWithDot;
    return nameOk;
}

int RenameWithCompanions(const std::string& path, const std::string& newPath) {
    if (services::FileExistsAny(newPath)) return kNameExists;
    std::vector<std::pair<std::string, std::string>> companions;  // old, new
    if (IsRecordingPath(path)) {
        for (const char* ext : kCompanions) {
            const std::string target = services::SiblingFileName(newPath, ext);
            if (services::FileExistsAny(target)) return kNameExists;
            const std::string source = services::SiblingFileName(path, ext);
            if (services::FileExistsAny(source)) companions.emplace_back(source, target);
        }
    }
    if (int err = platform::renameFile(path, newPath)) return err;
    for (std::size_t k = 0; k < companions.size(); ++k) {
        if (int err = platform::renameFile(companions[k].first, companions[k].second)) {
            // Keep the recording and its descriptions together: undo what was done.
            for (std::size_t back = k; back-- > 0;)
                platform::renameFile(companions[back].second, companions[back].first);
            platform::renameFile(newPath, path);
            return err;
        }
    }
    return 0;
}

}  // namespace catalog
