// The freedesktop.org trash: where a file goes, its ".trashinfo", the move.
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace platform {

namespace {

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::string homeTrash() {
    std::string data = envValue("XDG_DATA_HOME");
    if (data.empty() || data.front() != '/') {
        const std::string home = envValue("HOME");
        if (home.empty()) return {};
        data = home + "/.local/share";
    }
    return data + "/Trash";
}

// Makes dir (and its parents) with mode for the last step; true when it exists as a real
// directory afterwards.
bool makeDirectories(const std::string& dir, mode_t mode) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir != "/" && !makeDirectories(parentOf(dir), 0700)) return false;
    if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return false;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A trash directory fit for this user: a real directory of ours, not reachable by others
// (mode 0700 or tighter where we made it), with its "files" and "info" inside.
bool usableTrash(const std::string& trash, bool makeIt) {
    struct stat st {};
    if (lstat(trash.c_str(), &st) != 0) {
        if (!makeIt || errno != ENOENT) return false;
        if (mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (lstat(trash.c_str(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    for (const char* sub : {"files", "info"}) {
        const std::string p = join(trash, sub);
        struct stat s {};
        if (lstat(p.c_str(), &s) != 0) {
            if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
            if (lstat(p.c_str(), &s) != 0) return false;
        }
        if (!S_ISDIR(s.st_mode) || s.st_uid != geteuid()) return false;
    }
    return true;
}

// The top directory of the mount holding path: the highest ancestor on the same device.
std::string topDirectoryOf(const std::string& dir, dev_t device) {
    std::string top = dir;
    while (top != "/") {
        const std::string up = parentOf(top);
        struct stat st {};
        if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

// Percent-encoding of a path for the ".trashinfo", as file managers read it (RFC 2396: the
// slashes stay, every byte outside the unreserved set is %XX).
std::string encodedPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' ||
                           c == '.' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string trashDirectoryFor(const std::string& hostPath, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::string();
    };
    struct stat file {};
    if (lstat(hostPath.c_str(), &file) != 0) return fail("nie ma zbioru");
    const std::string home = homeTrash();
    if (!home.empty()) {
        // The home trash serves the home file system (the data directory's device).
        const std::string data = parentOf(home);
        struct stat dataSt {};
        const bool dataThere = stat(data.c_str(), &dataSt) == 0 ||
                               (makeDirectories(data, 0700) && stat(data.c_str(), &dataSt) == 0);
        if (dataThere && dataSt.st_dev == file.st_dev) {
            if (usableTrash(home, true)) return home;
            return fail("kosza w " + home + " nie można użyć");
        }
    }
    const std::string top = topDirectoryOf(parentOf(hostPath), file.st_dev);
    const std::string uid = std::to_string(geteuid());
    // The administrator's shared trash: a real directory with the sticky bit, a folder per user.
    const std::string shared = join(top, ".Trash");
    struct stat sh {};
    if (lstat(shared.c_str(), &sh) == 0 && S_ISDIR(sh.st_mode) && (sh.st_mode & S_ISVTX)) {
        const std::string mine = join(shared, uid);
        if (usableTrash(mine, true)) return mine;
    }
    const std::string own = join(top, ".Trash-" + uid);
    if (usableTrash(own, true)) return own;
    return fail("na tym dysku (" + top + ") nie ma kosza i nie można go zrobić");
}

int moveHostFileToTrash(const std::string& hostPath, const std::string& trashDir,
                        std::string* trashedName) {
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EISDIR;
    // The path the info names: relative to the top directory for a trash there (the mount
    // may be elsewhere on another machine), absolute for the home trash.
    std::string original = hostPath;
    const std::string trashParent = parentOf(trashDir);
    const std::string topOfTrash = baseNameOf(trashParent) == ".Trash" ? parentOf(trashParent)
                                                                      : trashParent;
    if (baseNameOf(trashDir).rfind(".Trash-", 0) == 0 || baseNameOf(trashParent) == ".Trash") {
        const std::string prefix = topOfTrash == "/" ? "/" : topOfTrash + "/";
        if (hostPath.rfind(prefix, 0) == 0) original = hostPath.substr(prefix.size());
    }
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string info =
        "[Trash Info]\nPath=" + encodedPath(original) + "\nDeletionDate=" + when + "\n";

    const std::string base = baseNameOf(hostPath);
    for (int n = 1; n < 10000; ++n) {
        std::string name = base;
        if (n > 1) {
            const std::size_t dot = base.rfind('.');
            name = dot == std::string::npos || dot == 0
                       ? base + "." + std::to_string(n)
                       : base.substr(0, dot) + "." + std::to_string(n) + base.substr(dot);
        }
        const std::string infoPath = join(join(trashDir, "info"), name + ".trashinfo");
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const bool written = writeAll(fd, info) && fsync(fd) == 0;
        const int writeErr = errno;
        close(fd);
        if (!written) {
            unlink(infoPath.c_str());
            return writeErr ? writeErr : EIO;
        }
        const std::string target = join(join(trashDir, "files"), name);
        // Never over a file already there (one left without its info): another name then.
        int moved = renameat2(AT_FDCWD, hostPath.c_str(), AT_FDCWD, target.c_str(),
                              RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            struct stat taken {};
            moved = lstat(target.c_str(), &taken) == 0 ? (errno = EEXIST, -1)
                                                        : rename(hostPath.c_str(), target.c_str());
        }
        if (moved != 0) {
            const int e = errno;
            unlink(infoPath.c_str());
            if (e == EEXIST) continue;
            return e;
        }
        if (trashedName) *trashedName = name;
        return 0;
    }
    return EEXIST;
}

}  // namespace platform
