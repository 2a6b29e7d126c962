// Directory search, attributes, delete and rename, drive sizes and labels.
#include "platform/filesystem.h"
#include "platform/trash.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "platform/internal.h"
#include "platform/nameresolver.h"

namespace platform {

namespace internal {

// A regular file counts as read-only when no one has a write bit, or when access(W_OK) fails for
// any reason; access() judges by the real user and group IDs, and a failure such as a vanished
// file also yields true.
bool hostReadOnly(const std::string& host, const struct stat& st) {
    // No write bit for anyone makes a file read-only for every user, root included (root
    // passes access(W_OK) on any file of a writable file system); a read-only mount too.
    if ((st.st_mode & 0222) == 0) return true;
    return access(host.c_str(), W_OK) != 0;
}

// Hidden comes only from a leading dot in the Windows name ("." and ".." excepted), while the type
// and the read-only test come from the stat and the host path. For example, a directory ".cache"
// gives faHidden|faDirectory, and a writable "a.wav" gives faArchive alone.
uint32_t attributesOf(const std::string& winName, const struct stat& st, const std::string& host) {
    uint32_t attr = 0;
    if (!winName.empty() && winName[0] == '.' && winName != "." && winName != "..") {
        attr |= faHidden;
    }
    // Directories never get faArchive or faReadOnly, whatever their permission bits.
    if (S_ISDIR(st.st_mode)) return attr | faDirectory;
    if (S_ISREG(st.st_mode)) {
        attr |= faArchive;
        if (hostReadOnly(host, st)) attr |= faReadOnly;
        return attr;
    }
    // Devices, pipes, sockets and dangling links are nothing the program could use: they
    // count as system files, which ordinary searches leave out.
    return attr | faSysFile;
}

}  // namespace internal

namespace {

using internal::attributesOf;
using internal::joinHost;

// Matching is byte-exact and case-sensitive, so callers fold both sides first. An empty mask
// matches only an empty name, and an empty name matches a mask made only of '*'.
bool globMatch(std::string_view mask, std::string_view name) {
    // Iterative '*' matching with a single back-track point.
    std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m, ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            // On a mismatch after a '*', the star takes one more name character and the mask
            // resumes just after it. For example, with "a*c" against "abbc", the star first takes
            // nothing, then "b", then "bb", and then 'c' matches.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

bool wildMatch(const std::string& mask, const std::string& name) {
    // Both sides are folded with foldNameCase, so the match ignores case.
    return internal::foldedWildMatch(foldNameCase(mask), foldNameCase(name));
}

}  // namespace

namespace internal {

// Windows wildcard match without regard to case: '*' any run, '?' one character; a mask
// ending in ".*" also matches names without a dot ("*.*" matches every name), and a mask
// ending in "." matches names without a dot ("*." lists names without an extension).
bool foldedWildMatch(const std::string& m, const std::string& n) {
    // These two masks match any name at once, without a glob pass.
    if (m == "*" || m == "*.*") return true;
    if (globMatch(m, n)) return true;
    const bool noDot = n.find('.') == std::string::npos;
    // When the plain glob fails, the dot rules apply only to names without a dot. For example,
    // "REC.*" matches "REC" through globMatch("REC", "REC"), and "*." matches "README" through
    // globMatch("*", "README"), while "A.WAV" fails both rules.
    if (m.size() >= 2 && m.compare(m.size() - 2, 2, ".*") == 0 && noDot) {
        return globMatch(std::string_view(m).substr(0, m.size() - 2), n);
    }
    if (m.size() >= 2 && m.back() == '.' && noDot) {
        return globMatch(std::string_view(m).substr(0, m.size() - 1), n);
    }
    return false;
}

std::string listedWinName(const std::string& hostName) {
    // A name with no Windows-1250 form is listed with '?' in place of what is missing; such
    // a name is invalid, so it cannot be opened by it. Characters Windows forbids in names
    // (backslash, colon, control characters...) are shown as '?' the same way: a host name
    // "a" + backslash + "b.wav" listed as it stands would name b.wav in the subdirectory a,
    // another file.
    // Plain ASCII names, the usual case, are their own Windows names.
    bool plain = true;
    // Any control byte, any byte of 0x80 or above, or any of the listed characters sends the name
    // through conversion instead of returning it unchanged.
    for (const char ch : hostName) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32 || b >= 0x80 || b == '<' || b == '>' || b == ':' || b == '"' || b == '|' ||
            b == '/' || b == '\\' || b == '?' || b == '*') {
            plain = false;
            break;
        }
    }
    if (plain) return hostName;
    std::string winName = utf8ToWin1250(hostName);
    for (char& ch : winName) {
        // Each converted byte is tested alone as a one-character view, and any byte
        // hasForbiddenChar flags becomes '?', so the name keeps its length.
        if (hasForbiddenChar(std::string_view(&ch, 1), false)) ch = '?';
    }
    return winName;
}

}  // namespace internal

namespace {

bool statAny(const std::string& host, struct stat& st) {
    // stat follows links, and when that fails, as for a dangling link, lstat describes the link
    // itself. The entry is then still listed, and attributesOf makes it a system file.
    return stat(host.c_str(), &st) == 0 || lstat(host.c_str(), &st) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    // Device and inode name one file whatever path or link reached it, which is how two spellings
    // of one directory are recognised as the same.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

internal::ParsedPath parentOf(internal::ParsedPath p) {
    // Drops the last part; a drive root, with no parts, stays the drive root.
    if (!p.parts.empty()) p.parts.pop_back();
    return p;
}

std::string lastName(const std::string& host) {
    // When there is no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole string
    // is returned.
    return host.substr(host.find_last_of('/') + 1);
}

// Translates a stat mode to the dirent type codes that DirectoryChange::made takes; devices, pipes
// and sockets become DT_UNKNOWN.
unsigned char typeOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
}

// The removal of an entry resolve() found, taken over by the name resolver.
DosError removeResolved(const internal::Resolved& r) {
    // The change record is set up before the unlink, but made() reports the removal only after
    // unlink succeeded; a failed unlink returns its error with nothing reported.
    internal::DirectoryChange change(internal::hostDirOf(r.host), r.dirKnown ? &r.dirSt : nullptr);
    if (unlink(r.host.c_str()) != 0) return dosErrorFromErrno(errno);
    change.made(lastName(r.host), {}, 0);
    return errNone;
}

// Decodes the \xHH escapes udev writes into /dev/disk/by-label names.
std::string decodeUdevName(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The test i + 3 < size makes sure both hex digits exist before they are read. For
        // example, "a\x41b" becomes "aAb", while a trailing "\x4" is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && isxdigit(s[i + 2]) &&
            isxdigit(s[i + 3])) {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The root's st_dev is compared with the st_rdev of each block device that /dev/disk/by-label
// links to. The first entry readdir yields with that device gives the label, decoded and converted
// to Windows-1250; an unreadable root or directory, or no match, gives an empty string.
std::string fileSystemLabel(const std::string& root) {
    struct stat rootSt {};
    if (stat(root.c_str(), &rootSt) != 0) return {};
    const std::string byLabel = "/dev/disk/by-label";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(byLabel.c_str()), closedir);
    if (!dir) return {};
    while (const dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat dev {};
        if (stat(joinHost(byLabel, name).c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) &&
            dev.st_rdev == rootSt.st_dev) {
            return utf8ToWin1250(decodeUdevName(name));
        }
    }
    return {};
}

}  // namespace

// ---- Directory search --------------------------------------------------------------------

DosError findFiles(const std::string& winPattern, uint32_t attrFilter,
                   std::vector<SearchRec>& out) {
    // The output is cleared first, so a caller sees no entries after any error.
    out.clear();
    internal::ParsedPath p = internal::parsePath(winPattern);
    if (p.error) return p.error;
    if (p.parts.empty()) return errFileNotFound;  // a drive root is no entry of its own
    // The last part is the mask, and what remains names the directory to search.
    const std::string mask = p.parts.back();
    p.parts.pop_back();
    if (internal::hasForbiddenChar(mask, true)) return errInvalidName;
    const internal::Resolved dir = internal::resolve(p);
    if (dir.error) return dir.error;
    if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return errPathNotFound;

    // Without '*' or '?' the directory is not listed: findHostName gives the single host name for
    // the mask, or an empty string when there is none.
    const bool wild = mask.find_first_of("*?") != std::string::npos;
    std::vector<std::string> hostNames;
    if (wild) {
        std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.host.c_str()), closedir);
        // resolve() just found this directory, so ENOENT here means it vanished since then; this
        // is reported as a missing path, not as a missing file.
        if (!d)
            return dosErrorFromErrno(errno) == errFileNotFound ? errPathNotFound
                                                               : dosErrorFromErrno(errno);
        while (const dirent* e = readdir(d.get())) {
            const std::string name = e->d_name;
            // The host's own "." and ".." are dropped here, because the entries added further down
            // stand in for them.
            if (name != "." && name != "..") hostNames.push_back(name);
        }
    } else {
        std::string name = internal::findHostName(dir.host, mask, &dir.st);
        if (!name.empty()) hostNames.push_back(std::move(name));
    }

    // Entries whose attributes hold a bit the filter lacks are left out, as FindFirst does.
    const uint32_t excluded = ~attrFilter & (faHidden | faSysFile | faVolumeID | faDirectory);
    // Counts every entry that matched the mask, including those the attribute filter drops, so the
    // final result can tell "nothing matched" from "all filtered out".
    int matched = 0;
    auto add = [&](const std::string& winName, const struct stat& st, uint32_t attr) {
        ++matched;
        if (attr & excluded) return;
        SearchRec rec;
        rec.name = winName;
        // Only regular files report a size; directories and other entries give 0.
        rec.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
        rec.time = internal::dosTimeOf(st.st_mtime);
        rec.attr = attr;
        out.push_back(std::move(rec));
    };

    for (const std::string& hostName : hostNames) {
        const std::string winName = internal::listedWinName(hostName);
        // The mask is tested against the listed Windows name, not the raw host name.
        if (wild && !wildMatch(mask, winName)) continue;
        const std::string host = joinHost(dir.host, hostName);
        struct stat st {};
        if (!statAny(host, st)) continue;  // vanished meanwhile
        add(winName, st, attributesOf(winName, st, host));
    }
    // Below a drive root a directory lists "." and ".." as plain directories.
    if (wild && !p.parts.empty()) {
        if (wildMatch(mask, ".")) add(".", dir.st, faDirectory);
        if (wildMatch(mask, "..")) {
            const internal::Resolved parent = internal::resolve(parentOf(p));
            add("..", parent.exists ? parent.st : dir.st, faDirectory);
        }
    }
    // Results are sorted by plain byte order of their Windows names.
    std::sort(out.begin(), out.end(),
              [](const SearchRec& a, const SearchRec& b) { return a.name < b.name; });
    if (!out.empty()) return errNone;
    // For example, a mask that matches only hidden files under filter 0 gives errNoMoreFiles,
    // while a mask that matches nothing gives errFileNotFound.
    return matched > 0 ? errNoMoreFiles : errFileNotFound;
}

// ---- File operations -------------------------------------------------------------------

namespace {

// A file about to be deleted or moved to the trash, resolved and checked as Windows checks a
// delete: it exists, is no directory, and is not read-only.
DosError resolveForRemoval(const std::string& winPath, internal::Resolved& r) {
    // The fault injector counts the operation before any check, so an injected failure happens
    // even for a path that would have failed anyway.
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    r = internal::resolve(internal::parsePath(winPath));
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    if (S_ISDIR(r.st.st_mode)) return errAccessDenied;
    // Windows refuses to delete a read-only file; a recording protected that way stays.
    if (S_ISREG(r.st.st_mode) && internal::hostReadOnly(r.host, r.st)) return errAccessDenied;
    return errNone;
}

}  // namespace

// Resolves and checks the path through resolveForRemoval, then unlinks it; the operation is
// counted once.
DosError deleteFile(const std::string& winPath) {
    internal::Resolved r;
    if (const DosError e = resolveForRemoval(winPath, r)) return e;
    return removeResolved(r);
}

std::optional<std::string> hostPathOf(const std::string& winPath) {
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    // A parse or resolve error and a missing entry both give nullopt.
    if (r.error || !r.exists) return std::nullopt;
    return r.host;
}

DosError trashFile(const std::string& winPath, std::string& trashDir, std::string* why) {
    internal::Resolved r;
    if (const DosError e = resolveForRemoval(winPath, r)) return e;
    trashDir = trashDirectoryFor(r.host, why);
    // An empty trash directory from trashDirectoryFor is refused as access denied; the reason, if
    // any, is left in *why.
    if (trashDir.empty()) return errAccessDenied;
    internal::DirectoryChange change(internal::hostDirOf(r.host), r.dirKnown ? &r.dirSt : nullptr);
    // moveHostFileToTrash returns 0 on success or an errno value, which is translated here; a
    // failed move reports no directory change.
    if (const int e = moveHostFileToTrash(r.host, trashDir)) return dosErrorFromErrno(e);
    change.made(lastName(r.host), {}, 0);
    return errNone;
}

DosError renameFile(const std::string& oldWinPath, const std::string& newWinPath) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    const internal::ParsedPath po = internal::parsePath(oldWinPath);
    const internal::ParsedPath pn = internal::parsePath(newWinPath);
    if (po.error) return po.error;
    if (pn.error) return pn.error;
    // A new path that is only a drive root cannot be a target.
    if (pn.parts.empty()) return errAccessDenied;
    const std::string newName = pn.parts.back();
    if (!isValidFileName(newName)) return errInvalidName;

    const internal::Resolved ro = internal::resolve(po);
    if (ro.error) return ro.error;
    if (!ro.exists) return internal::missingError(ro);
    if (po.parts.empty()) return errAccessDenied;  // a drive root
    const internal::Resolved oldDir = internal::resolve(parentOf(po));
    const internal::Resolved newDir = internal::resolve(parentOf(pn));
    if (newDir.error) return newDir.error;
    if (!newDir.exists || !S_ISDIR(newDir.st.st_mode)) return errPathNotFound;
    // The program only ever gives a file a new name in its own directory; a typed name that
    // would move the file ("..\X.WAV", "SUB\X.WAV", another drive) is refused here.
    if (po.drive != pn.drive || !oldDir.exists || !sameFile(oldDir.st, newDir.st)) {
        return errNotSameDevice;
    }

    // The target is the new name as typed, converted to UTF-8; a case-insensitive match already on
    // disk is handled next.
    const std::string target = joinHost(newDir.host, win1250ToUtf8(newName));
    bool caseChangeOnly = false;
    const std::string existing = internal::findHostName(newDir.host, newName, &newDir.st);
    if (!existing.empty()) {
        struct stat st {};
        // An entry found under the new name must be the file being renamed, or the rename is
        // refused. For example, renaming "rec.wav" to "REC.WAV" finds rec.wav itself, which is a
        // case change only.
        if (!statAny(joinHost(newDir.host, existing), st) || !sameFile(st, ro.st)) {
            return errAccessDenied;  // never replace another file
        }
        // The same spelling at the same path means there is nothing to do.
        if (joinHost(newDir.host, existing) == target && target == ro.host) return errNone;
        caseChangeOnly = true;
    }
    internal::DirectoryChange change(newDir.host, &newDir.st);
    const auto renamed = [&] {
        change.made(lastName(ro.host), lastName(target), typeOf(ro.st));
        return errNone;
    };
    // RENAME_NOREPLACE makes the kernel refuse to replace any existing target.
    if (renameat2(AT_FDCWD, ro.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return renamed();
    }
    const int err = errno;
    // A file system that compares names without regard to case reports the file itself as
    // existing; one without RENAME_NOREPLACE says EINVAL. Both fall back to a checked rename.
    if ((err == EEXIST && caseChangeOnly) || err == EINVAL || err == ENOSYS) {
        struct stat st {};
        // The fallback checks by lstat that the target is absent or is the file itself before a
        // plain rename, which would replace any existing target.
        if (lstat(target.c_str(), &st) == 0 && !sameFile(st, ro.st)) return errAccessDenied;
        if (rename(ro.host.c_str(), target.c_str()) == 0) return renamed();
        return dosErrorFromErrno(errno);
    }
    return dosErrorFromErrno(err);
}

// Moves a regular source over the destination, which rename() replaces when it exists. Both must
// be in one directory, and an existing destination must be a regular file that is not read-only.
// With exactName set, the name is used exactly as typed, with no case lookup.
DosError replaceFile(const std::string& srcWinPath, const std::string& dstWinPath, bool exactName) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    const internal::ParsedPath ps = internal::parsePath(srcWinPath);
    const internal::ParsedPath pd = internal::parsePath(dstWinPath);
    if (ps.error) return ps.error;
    if (pd.error) return pd.error;
    if (ps.parts.empty() || pd.parts.empty()) return errAccessDenied;
    const std::string dstName = pd.parts.back();
    if (!isValidFileName(dstName)) return errInvalidName;

    const internal::Resolved rs = internal::resolve(ps);
    if (rs.error) return rs.error;
    if (!rs.exists) return internal::missingError(rs);
    if (!S_ISREG(rs.st.st_mode)) return errAccessDenied;
    const internal::Resolved srcDir = internal::resolve(parentOf(ps));
    const internal::Resolved dstDir = internal::resolve(parentOf(pd));
    if (dstDir.error) return dstDir.error;
    if (!dstDir.exists || !S_ISDIR(dstDir.st.st_mode)) return errPathNotFound;
    if (ps.drive != pd.drive || !srcDir.exists || !sameFile(srcDir.st, dstDir.st)) {
        return errNotSameDevice;
    }
    // The file keeps the name it already has on the host when only the case differs.
    const std::string existing =
        exactName ? std::string() : internal::findHostName(dstDir.host, dstName, &dstDir.st);
    const std::string target =
        joinHost(dstDir.host, existing.empty() ? win1250ToUtf8(dstName) : existing);
    struct stat st {};
    // lstat does not follow links, so a link, directory or device at the target is refused; a
    // missing target is simply created by the rename.
    if (lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return errAccessDenied;
        if (internal::hostReadOnly(target, st)) return errAccessDenied;
    }
    internal::DirectoryChange change(dstDir.host, &dstDir.st);
    if (rename(rs.host.c_str(), target.c_str()) != 0) return dosErrorFromErrno(errno);
    change.made(lastName(rs.host), lastName(target), DT_REG);
    return errNone;
}

std::vector<std::string> caseVariants(const std::string& winPath) {
    std::vector<std::string> names;
    internal::ParsedPath p = internal::parsePath(winPath);
    // A parse error, a drive root, a forbidden character or a missing directory all give an empty
    // list.
    if (p.error || p.parts.empty()) return names;
    const std::string wanted = p.parts.back();
    if (internal::hasForbiddenChar(wanted, false)) return names;
    p.parts.pop_back();
    const internal::Resolved dir = internal::resolve(p);
    if (dir.error || !dir.exists || !S_ISDIR(dir.st.st_mode)) return names;
    for (const std::string& host : internal::hostNamesFolded(dir.host, wanted, &dir.st))
        names.push_back(utf8ToWin1250(host));
    std::sort(names.begin(), names.end());
    return names;
}

std::string regularFileName(const std::string& winPath) {
    internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error || p.parts.empty()) return {};
    const std::string wanted = p.parts.back();
    if (internal::hasForbiddenChar(wanted, false)) return {};
    p.parts.pop_back();
    const internal::Resolved dir = internal::resolve(p);
    if (dir.error || !dir.exists || !S_ISDIR(dir.st.st_mode)) return {};
    unsigned char type = DT_UNKNOWN;
    // findHostName also reports the directory entry type, which often settles the question without
    // a further stat.
    const std::string host = internal::findHostName(dir.host, wanted, &dir.st, &type);
    if (host.empty() || type == DT_DIR) return {};
    if (type != DT_REG) {
        // A link, or a file system that does not say: only the entry itself tells.
        struct stat st {};
        // stat follows a link, so a link to a regular file is accepted and a dangling link is
        // rejected.
        if (stat(joinHost(dir.host, host).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    }
    return internal::listedWinName(host);
}

bool mayHoldHiddenNameEndingWith(const std::string& winPath, std::string_view suffix) {
    internal::ParsedPath p = internal::parsePath(winPath);
    // Whenever the directory cannot be examined, the answer is "may", meaning true, never a wrong
    // "no".
    if (p.error || p.parts.empty()) return true;
    p.parts.pop_back();
    const internal::Resolved dir = internal::resolve(p);
    if (dir.error || !dir.exists || !S_ISDIR(dir.st.st_mode)) return true;
    return internal::holdsHiddenNameEndingWith(dir.host, &dir.st, suffix);
}

DosError entryInfo(const std::string& winPath, FileInfo& out) {
    // out is reset first, so a failure leaves default values in it.
    out = FileInfo{};
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error) return p.error;
    const internal::Resolved r = internal::resolve(p);
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    struct stat st {};
    // lstat describes a link itself, not its target, which is what FileInfo::isLink needs.
    if (lstat(r.host.c_str(), &st) != 0) return dosErrorFromErrno(errno);
    return internal::fillFileInfo(st, out);
}

DosError hostEntryInfo(const std::string& hostPath, FileInfo& out) {
    out = FileInfo{};
    struct stat st {};
    // The host path is used as given, with no Windows path parsing and no case lookup.
    if (lstat(hostPath.c_str(), &st) != 0) return dosErrorFromErrno(errno);
    return internal::fillFileInfo(st, out);
}

DosError entryInfoExact(const std::string& winPath, FileInfo& out) {
    out = FileInfo{};
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error) return p.error;
    if (p.parts.empty()) return errAccessDenied;
    if (internal::hasForbiddenChar(p.parts.back(), false)) return errInvalidName;
    if (std::string host; internal::exactHostPath(p, host)) {
        // Where the directory is spelt exactly as on disk, its look-up would find just that
        // directory: the entry is asked for straight away (one call where the name is there,
        // two where it is not, whatever the depth).
        struct stat st {};
        if (lstat(host.c_str(), &st) == 0) return internal::fillFileInfo(st, out);
        const int err = errno;
        struct stat dirSt {};
        // The fast path ends with an error only on a definite ENOENT while the exactly spelt
        // parent is a directory; any other failure falls back to the full resolve below. host is
        // reused here to hold the parent's path.
        if (err == ENOENT && internal::exactHostPath(parentOf(p), host) &&
            stat(host.c_str(), &dirSt) == 0 && S_ISDIR(dirSt.st_mode)) {
            return dosErrorFromErrno(err);
        }
    }
    const internal::Resolved dir = internal::resolve(parentOf(p));
    if (dir.error) return dir.error;
    if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return errPathNotFound;
    struct stat st {};
    // The last name is used as typed, with no case-insensitive search, so an entry that differs
    // only in case is reported missing.
    const std::string host = internal::joinHost(dir.host, win1250ToUtf8(p.parts.back()));
    if (lstat(host.c_str(), &st) != 0) return dosErrorFromErrno(errno);
    return internal::fillFileInfo(st, out);
}

DosError removeEntry(const std::string& winPath) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error) return p.error;
    if (p.parts.empty()) return errAccessDenied;
    const internal::Resolved r = internal::resolve(p);
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    struct stat st {};
    // Unlike deleteFile, there is no read-only check here. Because of lstat, a link to a directory
    // is removed as a link, and only a real directory is refused.
    if (lstat(r.host.c_str(), &st) != 0) return dosErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode)) return errAccessDenied;
    return removeResolved(r);
}

DosError syncDirectoryOf(const std::string& winPath) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error) return p.error;
    const internal::Resolved dir = internal::resolve(parentOf(p));
    if (dir.error) return dir.error;
    if (!dir.exists) return internal::missingError(dir);
    // The parent directory is opened and fsync'd so that entries created or renamed in it reach
    // the disk.
    const int fd = open(dir.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return dosErrorFromErrno(errno);
    int rc = fsync(fd);
    // errno is saved before close(), which could otherwise overwrite it.
    const int err = errno;
    close(fd);
    // Some file systems cannot sync a directory; their renames are what they are.
    if (rc != 0 && err != EINVAL && err != EROFS) return errDiskWrite;
    return errNone;
}

bool canGiveOwnership(uint32_t owner, uint32_t group) {
    // An effective root user may give any owner and group; any other user may keep only themselves
    // as owner, with a group they belong to.
    if (geteuid() == 0) return true;
    if (owner != geteuid()) return false;
    if (group == getegid()) return true;
    // getgroups(0, nullptr) returns only the count of supplementary groups, which is used to size
    // the buffer for the second call.
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    }
    return false;
}

bool userCouldWrite(uint32_t uid, const FileInfo& file) {
    // The answer comes from the owner, root and permission bits only. The owner, or root, counts
    // as able to write even when the owner write bit is clear.
    if (uid == 0 || uid == file.owner) return true;
    if ((file.mode & S_IWOTH) != 0) return true;
    if ((file.mode & S_IWGRP) == 0) return false;
    // Membership of the file's group, as the user's account says (primary and supplementary).
    long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf gives no size (-1), a 16384-byte buffer is used instead.
    std::vector<char> buf(static_cast<std::size_t>(bufSize > 0 ? bufSize : 16384));
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return false;
    if (pw.pw_gid == file.group) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When 64 slots are too few, getgrouplist returns -1 and sets count to the number needed, and
    // the one retry uses that size.
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<std::size_t>(i)] == file.group) return true;
    }
    return false;
}

std::string userName(uint32_t uid) {
    long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(static_cast<std::size_t>(bufSize > 0 ? bufSize : 16384));
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr)
        return std::to_string(uid);
    return pw.pw_name;
}

uint32_t currentUser() {
    return geteuid();
}

DosError renameInDirectory(const std::string& oldWinPath, const std::string& newName) {
    if (!isValidFileName(newName)) {
        // Counted like the rename it stands for, so the fault injector sees the same sequence.
        if (DosError injected = internal::countFileOperation()) return injected;
        return errInvalidName;
    }
    const internal::ParsedPath po = internal::parsePath(oldWinPath);
    // An unparseable path or a drive root is passed to renameFile as it stands, which counts the
    // operation and then reports the error.
    if (po.error || po.parts.empty()) return renameFile(oldWinPath, newName);
    internal::ParsedPath pn = parentOf(po);
    pn.parts.push_back(newName);
    // The new path is the old path's parent parts plus newName, so the renamed file stays in the
    // same directory.
    return renameFile(oldWinPath, internal::formatWinPath(pn.drive, pn.parts));
}

bool fileExists(const std::string& winPath) {
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    // Only a regular file counts as existing; a directory or a device gives false.
    return !r.error && r.exists && S_ISREG(r.st.st_mode);
}

bool dirExists(const std::string& winPath) {
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    return !r.error && r.exists && S_ISDIR(r.st.st_mode);
}

bool isReadOnly(const std::string& winPath) {
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    // Only an existing regular file can be read-only here; directories give false.
    return !r.error && r.exists && S_ISREG(r.st.st_mode) && internal::hostReadOnly(r.host, r.st);
}

DosError fileAttributes(const std::string& winPath, uint32_t& attr) {
    attr = 0;
    const internal::ParsedPath p = internal::parsePath(winPath);
    const internal::Resolved r = internal::resolve(p);
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    // A drive root resolves with no host names, so its empty name is never hidden.
    const std::string name =
        r.hostNames.empty() ? std::string() : utf8ToWin1250(r.hostNames.back());
    attr = attributesOf(name, r.st, r.host);
    return errNone;
}

DosError fileSize(const std::string& winPath, int64_t& size) {
    size = 0;
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    // Only a regular file has a size here; anything else is refused as access denied.
    if (!S_ISREG(r.st.st_mode)) return errAccessDenied;
    size = r.st.st_size;
    return errNone;
}

DosError fileStamp(const std::string& winPath, FileStamp& out) {
    out = FileStamp{};
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    if (!S_ISREG(r.st.st_mode)) return errAccessDenied;
    out.size = r.st.st_size;
    // For example, 1 second plus 5 nanoseconds gives 1000000005.
    out.mtimeNs = static_cast<int64_t>(r.st.st_mtim.tv_sec) * 1'000'000'000 + r.st.st_mtim.tv_nsec;
    return errNone;
}

// ---- Drives -----------------------------------------------------------------------------

int64_t diskSize(char letter) {
    const auto root = driveRoot(letter);
    struct statvfs vfs {};
    // Both an unknown drive letter and a failed statvfs give -1.
    if (!root || statvfs(root->c_str(), &vfs) != 0) return -1;
    return static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t diskFree(char letter) {
    const auto root = driveRoot(letter);
    struct statvfs vfs {};
    if (!root || statvfs(root->c_str(), &vfs) != 0) return -1;
    // f_bavail counts the blocks available to unprivileged users, which is less than f_bfree when
    // blocks are reserved.
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string volumeLabel(char letter) {
    const auto root = driveRoot(letter);
    if (!root) return {};
    // A configured label takes precedence over the file system label; an empty configured label
    // falls through to the by-label search.
    std::string label = internal::configuredVolumeLabel(letter);
    if (!label.empty()) return label;
    return fileSystemLabel(*root);
}

}  // namespace platform
