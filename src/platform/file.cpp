// Byte-level file I/O on Windows paths and the shared access mode.
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/internal.h"
#include "platform/nameresolver.h"

namespace platform {

namespace {

// Per thread: the loader switches it while it loads, and a batch loads on several threads.
thread_local FileAccess gAccessMode = FileAccess::ReadWrite;

// An I/O error while writing is a write error, whatever errno says about the device.
DosError writeError(int err) {
    return err == EIO ? errDiskWrite : dosErrorFromErrno(err);
}

// Opens a host file that must be a regular file; returns the descriptor or minus the DOS
// error. A named pipe opened for reading would wait for a writer forever, and a device is no
// recording: the open itself does not wait (O_NONBLOCK), and what turns out not to be a
// regular file, even if it was put there after the path was looked up, is refused.
int openNonBlocking(const std::string& host, int flags) {
    int fd;
    do {
        fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -dosErrorFromErrno(errno) : fd;
}

int openRegular(const std::string& host, int flags, int64_t* size = nullptr,
                int64_t* mtimeNs = nullptr) {
    const int fd = openNonBlocking(host, flags);
    if (fd < 0) return fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -errAccessDenied;
    }
    if (size) *size = st.st_size;
    if (mtimeNs)
        *mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // O_NONBLOCK changes nothing for a regular file (open(2)); it is cleared all the same where
    // the file is written, and left where it is only read: two system calls fewer for every
    // file a scan of a library reads.
    if ((flags & O_ACCMODE) != O_RDONLY) {
        const int fl = fcntl(fd, F_GETFL);
        if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

// Byte the advisory lock covers: far behind the end of any RIFF file (4 GB at most), so a
// server that enforces byte-range locks never refuses a reader the bytes of the recording.
constexpr int64_t kLockByte = int64_t{1} << 33;

int lockCommand(int fd, int cmd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockByte;
    fl.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, cmd, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The resolution of a path that is to name a new file: its directory must be there.
DosError resolveNewName(const std::string& winPath, internal::Resolved& r) {
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (p.error) return p.error;
    if (p.parts.empty()) return errAccessDenied;
    r = internal::resolve(p);
    if (r.error) return r.error;
    return r.parentIsDir ? errNone : errPathNotFound;
}

DosError toFileInfo(const struct stat& st, FileInfo& out) {
    out.isRegular = S_ISREG(st.st_mode);
    out.isLink = S_ISLNK(st.st_mode);
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.owner = st.st_uid;
    out.group = st.st_gid;
    out.mode = st.st_mode & 07777;
    out.links = st.st_nlink;
    out.size = st.st_size;
    return errNone;
}

}  // namespace

DosError internal::fillFileInfo(const struct stat& st, FileInfo& out) {
    return toFileInfo(st, out);
}

void setFileAccessMode(FileAccess mode) {
    gAccessMode = mode;
}
FileAccess fileAccessMode() {
    return gAccessMode;
}

// ---- File -------------------------------------------------------------------------------

namespace {

// One read-ahead block kept per thread between files: a catalog page or a library scan opens
// one file after another, and a fresh 4 KiB allocation for each is measurable. The pointer is
// plain, so that a File destroyed late in a thread's exit still finds it; the release object
// frees the block when the thread ends, after which blocks are freed at once.
thread_local char* spareBlock = nullptr;
thread_local bool spareReleased = false;
struct SpareRelease {
    ~SpareRelease() {
        delete[] spareBlock;
        spareBlock = nullptr;
        spareReleased = true;
    }
};
thread_local SpareRelease spareRelease;

void giveBackBlock(std::unique_ptr<char[]>& block) {
    if (block && spareBlock == nullptr && !spareReleased) {
        (void)&spareRelease;  // brings the release into being on this thread
        spareBlock = block.release();
    }
    block.reset();
}

std::unique_ptr<char[]> takeBlock(std::size_t size) {
    char* p = spareBlock;
    spareBlock = nullptr;
    return std::unique_ptr<char[]>(p != nullptr ? p : new char[size]);
}

}  // namespace

File::~File() {
    // Not counted by the fault injector: only what the program asks for explicitly is.
    if (fd_ >= 0) ::close(fd_);
    giveBackBlock(block_);
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      pos_(other.pos_),
      writable_(other.writable_),
      exact_(other.exact_),
      openSize_(other.openSize_),
      openMtimeNs_(other.openMtimeNs_),
      readAhead_(other.readAhead_),
      block_(std::move(other.block_)),
      blockPos_(other.blockPos_),
      blockLen_(other.blockLen_) {
    other.fd_ = -1;
    other.pos_ = 0;
    other.resetOpenState();
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        giveBackBlock(block_);
        fd_ = other.fd_;
        pos_ = other.pos_;
        writable_ = other.writable_;
        exact_ = other.exact_;
        openSize_ = other.openSize_;
        openMtimeNs_ = other.openMtimeNs_;
        readAhead_ = other.readAhead_;
        block_ = std::move(other.block_);
        blockPos_ = other.blockPos_;
        blockLen_ = other.blockLen_;
        other.fd_ = -1;
        other.pos_ = 0;
        other.resetOpenState();
    }
    return *this;
}

void File::resetOpenState() {
    exact_ = false;
    readAhead_ = false;
    giveBackBlock(block_);
    blockPos_ = -1;
    blockLen_ = 0;
}

void File::setReadAhead(bool on) {
    giveBackBlock(block_);
    blockPos_ = -1;
    blockLen_ = 0;
    readAhead_ = on;
}

DosError File::openExact(const std::string& winPath) {
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    pos_ = 0;
    resetOpenState();
    std::string host;
    if (!internal::exactHostPath(internal::parsePath(winPath), host)) return errFileNotFound;
    const int fd = openRegular(host, O_RDONLY, &openSize_, &openMtimeNs_);
    if (fd < 0) return static_cast<DosError>(-fd);
    fd_ = fd;
    writable_ = false;
    exact_ = true;
    return errNone;
}

DosError File::open(const std::string& winPath) {
    return open(winPath, fileAccessMode());
}

DosError File::open(const std::string& winPath, FileAccess mode) {
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    pos_ = 0;
    resetOpenState();
    const bool rw = mode == FileAccess::ReadWrite;
    const internal::ParsedPath p = internal::parsePath(winPath);
    // A file spelt exactly as it is on disk (as the catalog's listing gives them) opens
    // without looking its path up first: the look-up would find that very file. Anything
    // else goes the long way, which also says why it cannot be opened.
    if (std::string host; !rw && internal::exactHostPath(p, host)) {
        const int fd = openRegular(host, O_RDONLY, &openSize_, &openMtimeNs_);
        if (fd >= 0) {
            fd_ = fd;
            writable_ = false;
            exact_ = true;
            return errNone;
        }
    }
    const internal::Resolved r = internal::resolve(p);
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    if (S_ISDIR(r.st.st_mode)) return errAccessDenied;
    // A file nobody may write stays read-only for root as well, as on Windows.
    if (rw && S_ISREG(r.st.st_mode) && internal::hostReadOnly(r.host, r.st)) {
        return errAccessDenied;
    }
    if (!S_ISREG(r.st.st_mode) && !S_ISLNK(r.st.st_mode)) return errAccessDenied;
    const int fd = openRegular(r.host, rw ? O_RDWR : O_RDONLY, &openSize_, &openMtimeNs_);
    if (fd < 0) return static_cast<DosError>(-fd);
    fd_ = fd;
    writable_ = rw;
    return errNone;
}

DosError File::create(const std::string& winPath) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    pos_ = 0;
    resetOpenState();
    const internal::ParsedPath p = internal::parsePath(winPath);
    if (!p.parts.empty() && !p.error && p.parts.back().find_first_of("*?") != std::string::npos) {
        return errInvalidName;
    }
    const internal::Resolved r = internal::resolve(p);
    if (r.error) return r.error;
    if (p.parts.empty()) return errAccessDenied;  // a drive root
    if (r.exists) {
        if (!S_ISREG(r.st.st_mode) && !S_ISLNK(r.st.st_mode)) return errAccessDenied;
        if (S_ISREG(r.st.st_mode) && internal::hostReadOnly(r.host, r.st)) return errAccessDenied;
    } else if (!r.parentIsDir) {
        return errPathNotFound;
    }
    // A new name: the name resolver takes it over.
    std::optional<internal::DirectoryChange> change;
    if (!r.exists) change.emplace(internal::hostDirOf(r.host), r.dirKnown ? &r.dirSt : nullptr);
    const int fd = openRegular(r.host, O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0) return static_cast<DosError>(-fd);
    if (change) change->made({}, r.host.substr(r.host.find_last_of('/') + 1), DT_REG);
    fd_ = fd;
    writable_ = true;
    return errNone;
}

DosError File::createExclusive(const std::string& winPath) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    pos_ = 0;
    resetOpenState();
    internal::Resolved r;
    if (DosError e = resolveNewName(winPath, r)) return e;
    if (r.exists) return errAccessDenied;
    internal::DirectoryChange change(internal::hostDirOf(r.host), r.dirKnown ? &r.dirSt : nullptr);
    int fd;
    do {
        fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return dosErrorFromErrno(errno);
    change.made({}, r.host.substr(r.host.find_last_of('/') + 1), DT_REG);
    fd_ = fd;
    writable_ = true;
    return errNone;
}

DosError File::openNoFollow(const std::string& winPath, FileAccess mode) {
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    pos_ = 0;
    resetOpenState();
    const internal::Resolved r = internal::resolve(internal::parsePath(winPath));
    if (r.error) return r.error;
    if (!r.exists) return internal::missingError(r);
    const bool rw = mode == FileAccess::ReadWrite;
    if (rw && S_ISREG(r.st.st_mode) && internal::hostReadOnly(r.host, r.st)) {
        return errAccessDenied;
    }
    const int fd =
        openRegular(r.host, (rw ? O_RDWR : O_RDONLY) | O_NOFOLLOW, &openSize_, &openMtimeNs_);
    if (fd < 0)
        return -fd == errPathNotFound ? errAccessDenied
                                      : static_cast<DosError>(-fd);  // ELOOP: a link
    fd_ = fd;
    writable_ = rw;
    return errNone;
}

DosError File::info(FileInfo& out) {
    out = FileInfo{};
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ < 0) return errFileNotOpen;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return dosErrorFromErrno(errno);
    return toFileInfo(st, out);
}

DosError File::setOwnerAndMode(uint32_t owner, uint32_t group, uint32_t mode) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ < 0) return errFileNotOpen;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return dosErrorFromErrno(errno);
    if ((st.st_uid != owner || st.st_gid != group) && fchown(fd_, owner, group) != 0) {
        return dosErrorFromErrno(errno);
    }
    if ((st.st_mode & 07777) != (mode & 07777) && fchmod(fd_, mode & 07777) != 0) {
        return dosErrorFromErrno(errno);
    }
    return errNone;
}

DosError File::tryLock(bool exclusive) {
    if (fd_ < 0) return errFileNotOpen;
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    if (lockCommand(fd_, F_OFD_SETLK, type) == 0) return errNone;
    const int err = errno;
    if (err == EAGAIN || err == EACCES) return errLockViolation;
    return dosErrorFromErrno(err);
}

void File::unlock() {
    if (fd_ >= 0) lockCommand(fd_, F_OFD_SETLK, F_UNLCK);
}

DosError File::close() {
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ < 0) return errFileNotOpen;
    const int fd = fd_;
    fd_ = -1;
    pos_ = 0;
    resetOpenState();
    // close() must not be retried on EINTR on Linux: the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR) return writeError(errno);
    return errNone;
}

DosError File::readBlock(int64_t at) {
    if (!block_) block_ = takeBlock(kReadAheadBlock);  // no need to clear it first
    blockPos_ = -1;
    std::size_t len = 0;
    while (len < kReadAheadBlock) {
        const ssize_t k =
            ::pread(fd_, block_.get() + len, kReadAheadBlock - len, at + static_cast<int64_t>(len));
        if (k < 0) {
            if (errno == EINTR) continue;
            return errno == EIO ? errDiskRead : dosErrorFromErrno(errno);
        }
        if (k == 0) break;  // end of file
        len += static_cast<std::size_t>(k);
        if (at + static_cast<int64_t>(len) >= openSize_) break;  // as far as the file went
    }
    blockPos_ = at;
    blockLen_ = len;
    return errNone;
}

DosError File::read(void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    if (DosError injected = internal::countFileOperation()) return injected;
    return readUncounted(buf, n, got);
}

DosError File::readExactAt(int64_t pos, void* buf, std::size_t n) {
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ < 0) return errFileNotOpen;
    if (pos < 0) return errSeek;
    pos_ = pos;
    std::size_t got = 0;
    if (DosError err = readUncounted(buf, n, got)) return err;
    return got == n ? errNone : errDiskRead;
}

DosError File::readUncounted(void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return errFileNotOpen;
    auto* p = static_cast<char*>(buf);
    if (readAhead_ && !writable_ && n > 0 && n <= kReadAheadBlock) {
        const bool inBlock = blockPos_ >= 0 && pos_ >= blockPos_ &&
                             pos_ <= blockPos_ + static_cast<int64_t>(blockLen_);
        // A short block ends at the end of the file: what lies behind it is not there.
        const bool covered = inBlock && (pos_ + static_cast<int64_t>(n) <=
                                             blockPos_ + static_cast<int64_t>(blockLen_) ||
                                         blockLen_ < kReadAheadBlock);
        if (!covered) {
            if (DosError err = readBlock(pos_)) return err;
        }
        const std::size_t off = static_cast<std::size_t>(pos_ - blockPos_);
        got = std::min(n, blockLen_ - off);
        std::memcpy(p, block_.get() + off, got);
        pos_ += static_cast<int64_t>(got);
        return errNone;
    }
    while (got < n) {
        const ssize_t k = ::pread(fd_, p + got, n - got, pos_ + static_cast<int64_t>(got));
        if (k < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            pos_ += static_cast<int64_t>(got);
            return err == EIO ? errDiskRead : dosErrorFromErrno(err);
        }
        if (k == 0) break;  // end of file
        got += static_cast<std::size_t>(k);
    }
    pos_ += static_cast<int64_t>(got);
    return errNone;
}

DosError File::readExact(void* buf, std::size_t n) {
    std::size_t got = 0;
    if (DosError err = read(buf, n, got)) return err;
    return got == n ? errNone : errDiskRead;
}

DosError File::write(const void* buf, std::size_t n) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ < 0) return errFileNotOpen;
    if (!writable_) return errFileNotOpenForOutput;
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t k = ::pwrite(fd_, p + done, n - done, pos_ + static_cast<int64_t>(done));
        if (k < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            pos_ += static_cast<int64_t>(done);
            return writeError(err);
        }
        if (k == 0) {  // no progress and no error: the device is full
            pos_ += static_cast<int64_t>(done);
            return errDiskWrite;
        }
        done += static_cast<std::size_t>(k);
    }
    pos_ += static_cast<int64_t>(done);
    return errNone;
}

DosError File::seek(int64_t pos) {
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ < 0) return errFileNotOpen;
    if (pos < 0) return errSeek;
    pos_ = pos;
    return errNone;
}

void File::stampAtOpen(int64_t& size, int64_t& mtimeNs) const {
    size = openSize_;
    mtimeNs = openMtimeNs_;
}

DosError File::size(int64_t& out) {
    out = 0;
    if (DosError injected = internal::countFileOperation()) return injected;
    if (fd_ < 0) return errFileNotOpen;
    if (readAhead_ && !writable_) {
        out = openSize_;
        return errNone;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) return dosErrorFromErrno(errno);
    out = st.st_size;
    return errNone;
}

DosError File::truncate() {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ < 0) return errFileNotOpen;
    if (!writable_) return errFileNotOpenForOutput;
    int rc;
    do {
        rc = ::ftruncate(fd_, pos_);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? errNone : writeError(errno);
}

DosError File::flush() {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ < 0) return errFileNotOpen;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return writeError(errno);
    return errNone;
}

DosError File::createUnnamedBeside(const std::string& winPath, bool* unsupported) {
    if (unsupported != nullptr) *unsupported = false;
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
    pos_ = 0;
    resetOpenState();
    internal::Resolved r;
    if (DosError e = resolveNewName(winPath, r)) return e;
    const std::string dir = internal::hostDirOf(r.host);
    int fd;
    do {
        fd = ::open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Older kernels and network file systems answer in several ways that all mean the
        // same: no unnamed files here.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS) {
            if (unsupported != nullptr) *unsupported = true;
        }
        return dosErrorFromErrno(errno);
    }
    fd_ = fd;
    writable_ = true;
    return errNone;
}

DosError File::giveName(const std::string& winPath) {
    if (DosError injected = internal::countFileOperation()) return injected;
    internal::writePoint();
    if (fd_ < 0) return errFileNotOpen;
    internal::Resolved r;
    if (DosError e = resolveNewName(winPath, r)) return e;
    // The directory as the host spells it, the new name exactly as given.
    const std::string name = win1250ToUtf8(internal::parsePath(winPath).parts.back());
    const std::string host = internal::joinHost(internal::hostDirOf(r.host), name);
    internal::DirectoryChange change(internal::hostDirOf(r.host), r.dirKnown ? &r.dirSt : nullptr);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // linkat never replaces: an entry of that name, a link too, makes it fail.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, host.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return dosErrorFromErrno(errno);
    change.made({}, name, DT_REG);
    return errNone;
}

}  // namespace platform
