// Drive letters, current directories and the resolution of Windows paths to host paths.
#include "platform/drivemap.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/filesystem.h"
#include "platform/internal.h"
#include "platform/lookupstep.h"
#include "platform/nameresolver.h"

namespace platform {

namespace {

struct Drive {
    bool mapped = false;
    std::string root;           // absolute host directory as configured, no trailing '/'
    std::string canonicalRoot;  // the same with symbolic links resolved (when it exists)
    std::string label;
    std::vector<std::string> cwd;  // current directory: Windows-1250 names below the root
};

struct DriveMap {
    std::mutex mutex;
    std::array<Drive, 26> drives;
    char current = 'C';
    // The current directories follow the host working directory until the program first
    // changes directory; until then a new mapping re-derives them (the configuration file
    // may map the directory the program was started in to a letter of its own).
    bool initialised = false;
    bool changedByProgram = false;

    DriveMap() { resetLocked(); }

    void resetLocked() {
        drives = {};
        drives['C' - 'A'].mapped = true;
        drives['C' - 'A'].root = "/";
        drives['C' - 'A'].canonicalRoot = "/";
        current = 'C';
        initialised = false;
        changedByProgram = false;
    }
};

DriveMap& state() {
    static DriveMap map;
    return map;
}

int driveIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

std::string normalisedHostDir(const std::string& dir) {
    std::filesystem::path p(dir);
    if (p.is_relative()) {
        std::error_code ec;
        p = std::filesystem::current_path(ec) / p;
    }
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Components of host below root, or false when host is not under root.
bool splitUnder(const std::string& root, const std::string& host, std::vector<std::string>& out) {
    if (root.empty()) return false;
    std::string rest;
    if (root == "/") {
        rest = host.substr(1);
    } else if (host == root) {
        rest.clear();
    } else if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
               host[root.size()] == '/') {
        rest = host.substr(root.size() + 1);
    } else {
        return false;
    }
    out.clear();
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) out.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Windows drive and components of a host path under the longest mapping (names in UTF-8).
bool mapHostLocked(DriveMap& m, const std::string& hostPath, char& drive,
                   std::vector<std::string>& utf8Parts) {
    const std::string host = normalisedHostDir(hostPath);
    std::size_t best = 0;
    bool found = false;
    for (int i = 0; i < 26; ++i) {
        const Drive& d = m.drives[i];
        if (!d.mapped) continue;
        for (const std::string* root : {&d.root, &d.canonicalRoot}) {
            std::vector<std::string> parts;
            if (root->empty() || !splitUnder(*root, host, parts)) continue;
            if (!found || root->size() > best) {
                found = true;
                best = root->size();
                drive = static_cast<char>('A' + i);
                utf8Parts = std::move(parts);
            }
        }
    }
    return found;
}

void initialiseLocked(DriveMap& m) {
    if (m.initialised) return;
    m.initialised = true;
    for (Drive& d : m.drives) d.cwd.clear();
    char buf[PATH_MAX];
    char drive = 0;
    std::vector<std::string> utf8Parts;
    if (getcwd(buf, sizeof buf) != nullptr && mapHostLocked(m, buf, drive, utf8Parts)) {
        // A directory whose name has no Windows-1250 form cannot be current: stop above it.
        std::vector<std::string> parts;
        for (const std::string& p : utf8Parts) {
            bool ok = true;
            std::string w = utf8ToWin1250(p, &ok);
            if (!ok || internal::hasForbiddenChar(w, false)) break;
            parts.push_back(std::move(w));
        }
        m.current = drive;
        m.drives[drive - 'A'].cwd = std::move(parts);
        return;
    }
    m.current = 'C';
    if (!m.drives['C' - 'A'].mapped) {
        for (int i = 0; i < 26; ++i) {
            if (m.drives[i].mapped) {
                m.current = static_cast<char>('A' + i);
                break;
            }
        }
    }
}

void appendComponents(std::vector<std::string>& parts, const std::string& rel) {
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t end = rel.find('\\', start);
        if (end == std::string::npos) end = rel.size();
        const std::string comp = rel.substr(start, end - start);
        if (comp.empty() || comp == ".") {
            // Repeated or trailing backslashes and "." change nothing.
        } else if (comp == "..") {
            if (!parts.empty()) parts.pop_back();  // ".." in a root stays in the root
        } else {
            parts.push_back(comp);
        }
        start = end + 1;
    }
}

bool isDirectory(const std::string& host, struct stat* st = nullptr) {
    struct stat s {};
    if (stat(host.c_str(), &s) != 0) return false;
    if (st) *st = s;
    return S_ISDIR(s.st_mode);
}

}  // namespace

// ---- Internal helpers ------------------------------------------------------------------

namespace internal {

bool hasForbiddenChar(std::string_view name, bool allowWildcards) {
    for (char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32) return true;
        switch (b) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '|':
            case '/':
            case '\\':
                return true;
            case '?':
            case '*':
                if (!allowWildcards) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

std::string joinHost(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

ParsedPath parsePath(const std::string& winPath) {
    ParsedPath out;
    if (winPath.empty()) {
        out.error = errPathNotFound;
        return out;
    }
    if (winPath.size() >= 2 && winPath[0] == '\\' && winPath[1] == '\\') {
        // UNC names: shares are mounted by the system and mapped to letters instead.
        out.error = errPathNotFound;
        return out;
    }
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    std::string rest = winPath;
    if (winPath.size() >= 2 && winPath[1] == ':') {
        const int idx = driveIndex(winPath[0]);
        if (idx < 0) {
            out.error = errInvalidName;
            return out;
        }
        out.drive = static_cast<char>('A' + idx);
        rest = winPath.substr(2);
    } else {
        initialiseLocked(m);
        out.drive = m.current;
    }
    if (rest.empty() || rest[0] != '\\') {
        initialiseLocked(m);
        out.parts = m.drives[out.drive - 'A'].cwd;
    }
    appendComponents(out.parts, rest);
    return out;
}

std::string formatWinPath(char drive, const std::vector<std::string>& parts) {
    std::string s{drive, ':'};
    if (parts.empty()) return s + "\\";
    for (const std::string& p : parts) s += "\\" + p;
    return s;
}

namespace {

// stat of a host path, answered from the look-up step where it is a directory checked in it.
bool statStep(const std::string& host, struct stat& st) {
    if (stepStat(host, st)) return true;
    if (stat(host.c_str(), &st) != 0) return false;
    rememberStepStat(host, st);
    return true;
}

Resolved resolveChecked(const ParsedPath& path) {
    Resolved r;
    // A path spelt exactly as on disk is what the look-up below would find, name by name
    // (each is looked for exactly first): one stat then tells it all.
    std::string host;
    const bool exact = exactHostPath(path, host);
    if (exact) {
        struct stat st {};
        if (statStep(host, st) && (!path.parts.empty() || S_ISDIR(st.st_mode))) {
            r.host = std::move(host);
            r.exists = true;
            r.parentIsDir = true;
            r.st = st;
            for (const std::string& p : path.parts) r.hostNames.push_back(win1250ToUtf8(p));
            return r;
        }
    }
    if (path.parts.empty()) {
        std::string root;
        {
            DriveMap& m = state();
            std::lock_guard lock(m.mutex);
            const Drive& d = m.drives[path.drive - 'A'];
            if (!d.mapped) {
                r.error = errInvalidDrive;
                return r;
            }
            root = d.root;
        }
        r.host = root;
        r.exists = isDirectory(root, &r.st);
        return r;
    }
    // The directory first, then the last name in it through the name resolver, which the
    // directory's own stat serves as the stamp to check.
    ParsedPath parent = path;
    parent.parts.pop_back();
    const Resolved dir = resolveChecked(parent);
    if (dir.error) return dir;
    r.host = dir.host;
    r.hostNames = dir.hostNames;
    r.parentIsDir = dir.exists && S_ISDIR(dir.st.st_mode);
    std::string name;
    if (r.parentIsDir) {
        r.dirSt = dir.st;
        r.dirKnown = true;
        name = findHostName(dir.host, path.parts.back(), &dir.st);
    }
    const bool found = !name.empty();
    if (found) {
        r.hostNames.push_back(name);
    } else {
        name = win1250ToUtf8(path.parts.back());
    }
    r.host = joinHost(r.host, name);
    // A name or path over the system's limits can never be opened; say so rather than
    // report it missing.
    if (name.size() > NAME_MAX || r.host.size() >= PATH_MAX) {
        r.error = errNameTooLong;
        return r;
    }
    if (!found) return r;
    // A dangling symbolic link still names an entry; stat it as itself.
    struct stat st {};
    if (stat(r.host.c_str(), &st) != 0 && lstat(r.host.c_str(), &st) != 0) return r;
    r.exists = true;
    r.st = st;
    if (S_ISDIR(st.st_mode)) rememberStepStat(r.host, st);
    return r;
}

}  // namespace

Resolved resolve(const ParsedPath& path) {
    Resolved r;
    if (path.error) {
        r.error = path.error;
        return r;
    }
    for (const std::string& p : path.parts) {
        if (hasForbiddenChar(p, false)) {
            r.error = errInvalidName;
            return r;
        }
    }
    return resolveChecked(path);
}

bool exactHostPath(const ParsedPath& path, std::string& host) {
    if (path.error) return false;
    {
        DriveMap& m = state();
        std::lock_guard lock(m.mutex);
        const Drive& d = m.drives[path.drive - 'A'];
        if (!d.mapped) return false;
        host = d.root;
    }
    for (const std::string& p : path.parts) {
        if (hasForbiddenChar(p, false)) return false;
        const std::string name = win1250ToUtf8(p);
        if (name.size() > NAME_MAX) return false;
        host = joinHost(host, name);
    }
    return host.size() < PATH_MAX;
}

DosError missingError(const Resolved& r) {
    if (r.error) return r.error;
    return r.parentIsDir ? errFileNotFound : errPathNotFound;
}

}  // namespace internal

// ---- Drive map -------------------------------------------------------------------------

void resetDriveMap() {
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    m.resetLocked();
}

void mapDrive(char letter, const std::string& hostRoot, const std::string& label) {
    const int idx = driveIndex(letter);
    if (idx < 0) return;
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    Drive& d = m.drives[idx];
    d = Drive{};
    if (!hostRoot.empty()) {
        d.mapped = true;
        d.root = normalisedHostDir(hostRoot);
        char buf[PATH_MAX];
        d.canonicalRoot = realpath(d.root.c_str(), buf) ? std::string(buf) : d.root;
        d.label = label;
    }
    if (!m.changedByProgram) m.initialised = false;
}

std::optional<std::string> driveRoot(char letter) {
    const int idx = driveIndex(letter);
    if (idx < 0) return std::nullopt;
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    if (!m.drives[idx].mapped) return std::nullopt;
    return m.drives[idx].root;
}

std::string internal::configuredVolumeLabel(char letter) {
    const int idx = driveIndex(letter);
    if (idx < 0) return {};
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    return m.drives[idx].label;
}

// ---- Paths ------------------------------------------------------------------------------

std::string expandPath(const std::string& winPath) {
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error) return winPath;
    return internal::formatWinPath(p.drive, p.parts);
}

HostPath resolvePath(const std::string& winPath) {
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    HostPath out;
    out.error = r.error;
    if (!r.error) {
        out.host = r.host;
        out.exists = r.exists;
    }
    return out;
}

std::optional<std::string> windowsPathOf(const std::string& hostPath) {
    if (hostPath.empty()) return std::nullopt;
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    char drive = 0;
    std::vector<std::string> utf8Parts;
    if (!mapHostLocked(m, hostPath, drive, utf8Parts)) return std::nullopt;
    std::vector<std::string> parts;
    for (const std::string& p : utf8Parts) {
        bool ok = true;
        parts.push_back(utf8ToWin1250(p, &ok));
        // A host name holding a backslash or a colon would read as another path.
        if (!ok || internal::hasForbiddenChar(parts.back(), false)) return std::nullopt;
    }
    return internal::formatWinPath(drive, parts);
}

bool isValidFileName(const std::string& win1250Name) {
    if (win1250Name.empty() || win1250Name == "." || win1250Name == "..") return false;
    return !internal::hasForbiddenChar(win1250Name, false);
}

// ---- Current directory ------------------------------------------------------------------

std::string currentDirectory() {
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    initialiseLocked(m);
    return internal::formatWinPath(m.current, m.drives[m.current - 'A'].cwd);
}

std::string currentDirectoryOf(char letter) {
    const int idx = driveIndex(letter);
    if (idx < 0) return {};
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    initialiseLocked(m);
    return internal::formatWinPath(static_cast<char>('A' + idx), m.drives[idx].cwd);
}

char currentDrive() {
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    initialiseLocked(m);
    return m.current;
}

DosError changeDirectory(const std::string& winPath) {
    const internal::ParsedPath p = internal::parsePath(winPath);
    const internal::Resolved r = internal::resolve(p);
    if (r.error) return r.error;
    if (!r.exists || !S_ISDIR(r.st.st_mode)) return errPathNotFound;
    if (access(r.host.c_str(), X_OK) != 0) return dosErrorFromErrno(errno);
    // Remember the names as the host spells them, so the catalog shows the real names.
    std::vector<std::string> parts;
    for (const std::string& name : r.hostNames) parts.push_back(utf8ToWin1250(name));
    DriveMap& m = state();
    std::lock_guard lock(m.mutex);
    initialiseLocked(m);
    Drive& d = m.drives[p.drive - 'A'];
    if (!d.mapped) return errInvalidDrive;  // unmapped meanwhile
    d.cwd = std::move(parts);
    m.current = p.drive;
    m.changedByProgram = true;
    return errNone;
}

}  // namespace platform
