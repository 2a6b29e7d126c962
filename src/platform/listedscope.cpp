// Name lookups of one directory answered from a listing read once (ListedDirectoryScope).
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/dirlisting.h"
#include "platform/doserror.h"
#include "platform/internal.h"

namespace platform {

namespace internal {

struct ListedDirectory {
    ParsedPath path;  // the directory, as given to the listing
    Resolved dir;     // its resolution when the scope began
    int fd = -1;      // for the stat of its entries
    // Host names of the entries that have a Windows form, by that form exactly and folded
    // (ties of the folded form go to the byte-wise smallest host name, as findHostName does).
    std::unordered_map<std::string, std::size_t> exact;
    std::unordered_map<std::string, std::size_t> folded;
    const std::vector<ListedName>* names = nullptr;
    const DirectoryListing* listing = nullptr;
    std::vector<std::size_t> hidden;  // names starting with "."
    // The directory spelt as listed, with its closing backslash, where it is an absolute path
    // of plain names: a path that is this followed by one plain name needs no parsing.
    std::string prefix;

    // The last component of winPath when winPath is prefix and one plain name (no backslash,
    // not "." or ".."): what parsing it would give as the entry of this directory. Empty
    // otherwise, and the caller parses.
    std::string_view plainNameIn(const std::string& winPath) const {
        if (prefix.empty() || winPath.size() <= prefix.size() ||
            winPath.compare(0, prefix.size(), prefix) != 0)
            return {};
        std::string_view name(winPath);
        name.remove_prefix(prefix.size());
        if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) return {};
        return name;
    }

    // Index into names of the entry a Windows name finds, or -1.
    long find(const std::string& winName) const {
        if (auto it = exact.find(winName); it != exact.end()) return static_cast<long>(it->second);
        if (auto it = folded.find(foldNameCase(winName)); it != folded.end())
            return static_cast<long>(it->second);
        return -1;
    }
    bool isDir(const ParsedPath& p) const { return p.drive == path.drive && p.parts == path.parts; }
    bool isParentOf(const ParsedPath& p) const {
        if (p.drive != path.drive || p.parts.size() != path.parts.size() + 1) return false;
        for (std::size_t i = 0; i < path.parts.size(); ++i)
            if (p.parts[i] != path.parts[i]) return false;
        return true;
    }
};

thread_local const ListedDirectory* active = nullptr;
// Write-type operations of the whole process so far: a kept index holds while it is unchanged.
std::atomic<uint64_t> writesSoFar{0};

const ListedDirectory* activeListing() {
    return active;
}

void endListingAnswers() {
    active = nullptr;
    writesSoFar.fetch_add(1, std::memory_order_relaxed);
}

bool resolveFromListing(const ListedDirectory& l, const ParsedPath& path, Resolved& r) {
    if (l.isDir(path)) {
        r = l.dir;
        return true;
    }
    if (!l.isParentOf(path)) return false;
    r = l.dir;
    r.exists = false;
    r.parentIsDir = true;
    r.st = {};
    const std::string& last = path.parts.back();
    const long i = l.find(last);
    const std::string name = i < 0 ? win1250ToUtf8(last) : (*l.names)[i].hostName;
    r.host = joinHost(l.dir.host, name);
    if (name.size() > NAME_MAX || r.host.size() >= PATH_MAX) {
        r.error = errNameTooLong;
        return true;
    }
    if (i < 0) return true;
    r.hostNames.push_back(name);
    struct stat st {};
    // A dangling symbolic link still names an entry; stat it as itself.
    if (fstatat(l.fd, name.c_str(), &st, 0) != 0 &&
        fstatat(l.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    r.exists = true;
    r.st = st;
    return true;
}

bool hostNameFromListing(const ListedDirectory& l, const std::string& hostDir,
                         const std::string& winName, std::string& out) {
    if (hostDir != l.dir.host) return false;
    const long i = l.find(winName);
    out = i < 0 ? std::string() : (*l.names)[i].hostName;
    return true;
}

namespace {

bool listedRegularEntry(const ListedDirectory& l, const std::string& winName, std::string& name,
                        int& dirFd, int64_t& listedSize) {
    const long i = l.find(winName);
    if (i < 0 || (*l.names)[i].kind != EntryKind::File) return false;
    name = (*l.names)[i].hostName;
    dirFd = l.fd;
    const SearchRec* rec = l.listing->described(static_cast<std::size_t>(i));
    listedSize = rec != nullptr && (rec->attr & (faDirectory | faSysFile)) == 0 ? rec->size : -1;
    return l.dir.host.size() + 1 + name.size() < PATH_MAX;
}

}  // namespace

bool listedRegularFile(const ListedDirectory& l, const ParsedPath& path, std::string& name,
                       int& dirFd, int64_t& listedSize) {
    if (path.error || !l.isParentOf(path)) return false;
    for (const std::string& part : path.parts)
        if (hasForbiddenChar(part, false)) return false;
    return listedRegularEntry(l, path.parts.back(), name, dirFd, listedSize);
}

std::optional<bool> listedRegularFile(const ListedDirectory& l, const std::string& winPath,
                                      std::string& name, int& dirFd, int64_t& listedSize) {
    const std::string_view plain = l.plainNameIn(winPath);
    if (plain.empty()) return std::nullopt;
    // A forbidden character: parsed, the path would not be answered from the listing either.
    if (hasForbiddenChar(plain, false)) return false;
    return listedRegularEntry(l, std::string(plain), name, dirFd, listedSize);
}

bool listingLacksExactly(const ListedDirectory& l, const ParsedPath& path) {
    return l.isParentOf(path) && l.exact.count(path.parts.back()) == 0;
}

}  // namespace internal

ListedDirectoryIndex::ListedDirectoryIndex(const DirectoryListing& listing)
    : writes_(internal::writesSoFar.load(std::memory_order_relaxed)) {
    auto l = std::make_unique<internal::ListedDirectory>();
    l->path = internal::parsePath(listing.winDir());
    if (l->path.error) return;
    l->dir = internal::resolve(l->path);
    if (l->dir.error || !l->dir.exists || !S_ISDIR(l->dir.st.st_mode)) return;
    l->fd = open(l->dir.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (l->fd < 0) return;
    l->names = &listing.names();
    l->listing = &listing;
    const std::string& winDir = listing.winDir();
    bool plainDir = winDir.size() >= 3 && winDir[1] == ':' && winDir[2] == '\\';
    for (const std::string& part : l->path.parts)
        if (part.empty() || internal::hasForbiddenChar(part, false)) plainDir = false;
    if (plainDir) l->prefix = winDir.back() == '\\' ? winDir : winDir + '\\';
    for (std::size_t i = 0; i < listing.names().size(); ++i) {
        const ListedName& n = listing.names()[i];
        if (n.hostName[0] == '.') l->hidden.push_back(i);
        bool ok = true;
        const std::string w = utf8ToWin1250(n.hostName, &ok);
        if (!ok) continue;  // a name with no Windows-1250 form is never found by name
        l->exact.emplace(w, i);
        auto [it, added] = l->folded.try_emplace(foldNameCase(w), i);
        if (!added && n.hostName < listing.names()[it->second].hostName) it->second = i;
    }
    dir_ = l.release();
}

ListedDirectoryIndex::~ListedDirectoryIndex() {
    if (dir_ == nullptr) return;
    if (internal::active == dir_) internal::active = nullptr;
    close(dir_->fd);
    delete dir_;
}

bool ListedDirectoryIndex::current() const {
    return dir_ != nullptr && internal::writesSoFar.load(std::memory_order_relaxed) == writes_;
}

ListedDirectoryScope::ListedDirectoryScope(const DirectoryListing& listing) {
    if (internal::active != nullptr) return;  // scopes do not nest: the outer one stays
    owned_ = std::make_unique<ListedDirectoryIndex>(listing);
    activate(*owned_);
}

ListedDirectoryScope::ListedDirectoryScope(const ListedDirectoryIndex& index) {
    if (internal::active != nullptr) return;
    activate(index);
}

void ListedDirectoryScope::activate(const ListedDirectoryIndex& index) {
    if (!index.current()) return;
    active_ = index.dir_;
    internal::active = active_;
}

ListedDirectoryScope::~ListedDirectoryScope() {
    if (active_ != nullptr && internal::active == active_) internal::active = nullptr;
    owned_.reset();
}

std::optional<bool> listedHiddenNameEndingWith(const std::string& winPath,
                                               std::string_view suffix) {
    const internal::ListedDirectory* l = internal::active;
    if (l == nullptr) return std::nullopt;
    if (l->plainNameIn(winPath).empty()) {
        const internal::ParsedPath p = internal::parsePath(winPath);
        if (p.error || !l->isParentOf(p)) return std::nullopt;
    }
    for (const std::size_t i : l->hidden) {
        const std::string& name = (*l->names)[i].hostName;
        if (name.size() >= suffix.size() &&
            std::string_view(name).substr(name.size() - suffix.size()) == suffix)
            return true;
    }
    return false;
}

std::optional<std::string> listedFileName(const std::string& winPath) {
    const internal::ListedDirectory* l = internal::active;
    if (l == nullptr) return std::nullopt;
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error || !l->isParentOf(p)) return std::nullopt;
    if (internal::hasForbiddenChar(p.parts.back(), false)) return std::nullopt;
    const long i = l->find(p.parts.back());
    if (i < 0) return std::string();
    const ListedName& n = (*l->names)[i];
    if (n.kind == EntryKind::File) return utf8ToWin1250(n.hostName);
    if (n.kind == EntryKind::Unknown) return std::nullopt;
    return std::string();  // a directory or a device is no file
}

}  // namespace platform
