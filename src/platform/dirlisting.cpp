// One pass over a directory: readdir once, types from the entries, fstatat on demand.
#include "platform/dirlisting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/file.h"
#include "platform/internal.h"
#include "platform/nameresolver.h"

namespace platform {

namespace {

// When internal::entryTypesWithheld() is true, every name becomes Unknown, so each needs
// describe() before its type is known. Links and DT_UNKNOWN are Unknown because only a stat tells
// what lies behind them; pipes, sockets and devices are Other.
EntryKind kindOf(unsigned char type) {
    if (internal::entryTypesWithheld()) return EntryKind::Unknown;
    switch (type) {
        case DT_DIR:
            return EntryKind::Directory;
        case DT_REG:
            return EntryKind::File;
        case DT_LNK:
        case DT_UNKNOWN:
            return EntryKind::Unknown;
        default:
            return EntryKind::Other;
    }
}

SearchRec recordOf(const std::string& winName, const struct stat& st, uint32_t attr) {
    SearchRec rec;
    rec.name = winName;
    // Only regular files carry a size; directories and others report 0.
    rec.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    rec.time = internal::dosTimeOf(st.st_mtime);
    rec.attr = attr;
    return rec;
}

// At a root there is no part to drop, so the root counts as its own parent.
internal::ParsedPath parentOf(internal::ParsedPath p) {
    if (!p.parts.empty()) p.parts.pop_back();
    return p;
}

}  // namespace

DirectoryListing::~DirectoryListing() {
    if (dirFd_ >= 0) close(dirFd_);
}

// Every field is reset first, so a failed read leaves an empty listing with no open descriptor.
DosError DirectoryListing::read(const std::string& winDir) {
    if (dirFd_ >= 0) close(dirFd_);
    dirFd_ = -1;
    names_.clear();
    described_.clear();
    looked_.clear();
    winDir_ = winDir;
    const internal::ParsedPath p = internal::parsePath(winDir);
    if (p.error) return p.error;
    const internal::Resolved dir = internal::resolve(p);
    if (dir.error) return dir.error;
    // A missing path and a path that names a file both give errPathNotFound.
    if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return errPathNotFound;
    // A path with no parts is a drive root, which lists no "." or "..".
    hasDots_ = !p.parts.empty();
    const int64_t readStart = internal::realtimeNs();
    const int err = readNames(dir.host, &dir.st, readStart);
    if (err == 0) return errNone;
    const DosError e = dosErrorFromErrno(err);
    // The errno comes from opening or reading the directory, so a vanished name means the path,
    // not a file, was not found.
    return e == errFileNotFound ? errPathNotFound : e;
}

int DirectoryListing::readHost(const std::string& hostDir) {
    if (dirFd_ >= 0) close(dirFd_);
    dirFd_ = -1;
    names_.clear();
    described_.clear();
    looked_.clear();
    winDir_.clear();
    hasDots_ = true;
    // The name resolver knows a directory by its absolute path, as the look-ups spell it.
    std::error_code ec;
    // For example "lib/" under /home/x becomes /home/x/lib; "/" keeps its slash because of the
    // size check. If absolute() fails, the path is used as given.
    std::string absolute = std::filesystem::absolute(hostDir, ec).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return readNames(ec ? hostDir : absolute, nullptr, internal::realtimeNs());
}

int DirectoryListing::readNames(const std::string& hostDir, const struct stat* dirSt,
                                int64_t readStart) {
    const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // dirFd_ stays -1 on this failure.
    if (fd < 0) return errno;
    struct stat st {};
    // read() passes the stat it already has from resolving; readHost() has none, so the descriptor
    // is stat'ed once.
    if (dirSt != nullptr) {
        st = *dirSt;
    } else if (fstat(fd, &st) != 0) {
        const int e = errno;
        close(fd);
        return e;
    }
    // The names are read through the descriptor kept for the fstatat calls.
    dirFd_ = fd;
    // Called once for each entry. Unknown kinds are stored as DT_UNKNOWN, so withheld types and
    // links are seeded as unknown too.
    const int readError = internal::readDirectoryEntries(fd, [&](const char* n, unsigned char type) {
        ListedName ln;
        ln.hostName = n;
        ln.name = internal::listedWinName(ln.hostName);
        ln.folded = foldNameCase(ln.name);
        ln.kind = kindOf(type);
        ln.type = ln.kind == EntryKind::Unknown ? static_cast<unsigned char>(DT_UNKNOWN) : type;
        names_.push_back(std::move(ln));
    });
    // Sized even when reading failed, so an index into the names read so far stays valid for
    // describe().
    described_.resize(names_.size());
    looked_.assign(names_.size(), false);
    // On a read error the names read so far are kept but not seeded, and the descriptor stays
    // open.
    if (readError != 0) return readError;
    // What was read answers the name look-ups in this directory too (the rows' sidecars),
    // while its stamp holds.
    std::vector<internal::SeedName> seed;
    seed.reserve(names_.size());
    // The seed points into names_, which is not changed during the call.
    for (const ListedName& n : names_) seed.push_back({&n.hostName, n.type});
    internal::seedDirectoryTable(hostDir, st, readStart, seed.data(), seed.size());
    return 0;
}

std::optional<SearchRec> DirectoryListing::describe(std::size_t index) {
    if (index >= names_.size()) return std::nullopt;
    // A failed look-up is cached too: it stays nullopt and is not asked again.
    if (looked_[index]) return described_[index];
    looked_[index] = true;
    const ListedName& n = names_[index];
    struct stat st {};
    // Following the link fails for a dangling one, so the link itself is described instead. After
    // closeDirectory() dirFd_ is -1 and both calls fail.
    if (fstatat(dirFd_, n.hostName.c_str(), &st, 0) != 0 &&
        fstatat(dirFd_, n.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;  // vanished meanwhile
    uint32_t attr = n.name[0] == '.' ? faHidden : 0;
    if (S_ISDIR(st.st_mode)) {
        attr |= faDirectory;
    } else if (S_ISREG(st.st_mode)) {
        attr |= faArchive;
        // Mode 0444 gives read-only; 0644 does not.
        if ((st.st_mode & 0222) == 0) attr |= faReadOnly;
    } else {
        attr |= faSysFile;  // devices, pipes, sockets, dangling links
    }
    described_[index] = recordOf(n.name, st, attr);
    return described_[index];
}

void DirectoryListing::closeDirectory() {
    if (dirFd_ >= 0) close(dirFd_);
    dirFd_ = -1;
}

// If the parent cannot be resolved, the directory's own stat supplies the time; at a drive root
// the parent is the root itself.
SearchRec DirectoryListing::dotDotEntry() const {
    const internal::ParsedPath p = internal::parsePath(winDir_);
    const internal::Resolved parent = internal::resolve(parentOf(p));
    if (parent.exists) return recordOf("..", parent.st, faDirectory);
    const internal::Resolved dir = internal::resolve(p);
    return recordOf("..", dir.st, faDirectory);
}

// Example: "*.WAV" is longer than one character, starts with '*', has no other wildcard and does
// not end in '.', so it is suffix-only; "*", "*.*" and "*." are not.
WildcardMask::WildcardMask(const std::string& winMask)
    : folded_(foldNameCase(winMask)), valid_(!internal::hasForbiddenChar(winMask, true)) {
    // "*.WAV": a star and a plain ending (not one of the dot rules) is matched by any name
    // that ends so.
    suffixOnly_ = folded_.size() > 1 && folded_[0] == '*' &&
                  folded_.find_first_of("*?", 1) == std::string::npos && folded_.back() != '.';
}

bool WildcardMask::matches(const ListedName& n) const {
    if (!valid_) return false;
    if (suffixOnly_) {
        // For "*.WAV", k = 4: "SONG.WAV" matches because its last four bytes equal ".WAV", and
        // ".WAV" itself matches with an empty star.
        const std::size_t k = folded_.size() - 1;
        return n.folded.size() >= k && n.folded.compare(n.folded.size() - k, k, folded_, 1, k) == 0;
    }
    return internal::foldedWildMatch(folded_, n.folded);
}

int listHostDirectory(const std::string& dir, std::vector<HostEntry>& out) {
    out.clear();
    DirectoryListing listing;
    if (const int e = listing.readHost(dir); e != 0) return e;
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    const std::vector<ListedName>& names = listing.names();
    // Indices are sorted rather than names, so each index still addresses the listing's describe()
    // cache.
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return names[a].hostName < names[b].hostName; });
    out.reserve(names.size());
    for (const std::size_t i : order) {
        const ListedName& n = names[i];
        HostEntry e{n.hostName, prefix + n.hostName};
        if (n.kind == EntryKind::Directory) {
            e.isDir = true;
        } else if (n.kind == EntryKind::File) {
            e.isFile = true;
        } else if (n.kind == EntryKind::Unknown) {
            // A link, or a file system that does not tell: a stat, and for what turns out a
            // directory, whether it was reached through a link.
            if (const std::optional<SearchRec> rec = listing.describe(i)) {
                if (rec->attr & faDirectory) {
                    FileInfo self;
                    // A directory reached through a link, or one whose info cannot be read, is
                    // left as neither.
                    e.isDir = hostEntryInfo(e.path, self) == 0 && !self.isLink;
                } else {
                    // Pipes, devices, sockets and dangling links are not files.
                    e.isFile = (rec->attr & faSysFile) == 0;
                }
            }
        }
        out.push_back(std::move(e));
    }
    return 0;
}

}  // namespace platform
