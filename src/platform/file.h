// Byte-level file I/O with the (per-thread) "shared file access mode". A build with the test
// hooks can make any counted operation fail (platform/testhooks.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/doserror.h"

namespace platform {

enum class FileAccess { ReadOnly, ReadWrite };

// What the host says about one directory entry or open file (no link followed for entries).
struct FileInfo {
    bool isRegular = false;
    bool isLink = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    uint32_t mode = 0;  // permission bits (07777)
    uint64_t links = 0;
    int64_t size = 0;
};

// The mode File::open() uses when none is given, on this thread (the loader switches it to
// read-only while it loads).
void setFileAccessMode(FileAccess mode);
FileAccess fileAccessMode();

// Every method returns errNone (0) or a DOS error number, which the caller must look at: one
// that ignores it on purpose writes (void) and says why. A File closes itself when destroyed (that
// implicit close is not counted by the fault injector). Opening a file nobody may write for
// read-write access, creating over one, or writing to a file opened read-only is refused
// (5, 5, 104). Writes go on after partial writes and interruptions until all is written.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    [[nodiscard]] DosError open(const std::string& winPath);  // shared access mode
    [[nodiscard]] DosError open(const std::string& winPath, FileAccess mode);
    [[nodiscard]] DosError create(const std::string& winPath);  // create or truncate, read-write
    // Creates a file that must not exist yet, never through a link (O_CREAT|O_EXCL|
    // O_NOFOLLOW): any entry of that name, a link included, makes it fail with 5.
    [[nodiscard]] DosError createExclusive(const std::string& winPath);
    // Opens an existing regular file that is not itself a symbolic link (5 for a link).
    [[nodiscard]] DosError openNoFollow(const std::string& winPath, FileAccess mode);
    // Opens for reading the regular file spelt exactly so on disk, every directory of its
    // path too, without a search in any other case; 2 (or why the open failed) otherwise.
    // open() of that path would open the same file.
    [[nodiscard]] DosError openExact(const std::string& winPath);
    // Creates a new file with no name yet in the directory winPath names a file of
    // (O_TMPFILE): nobody sees it until giveName() puts it there, so a crash before that
    // leaves nothing behind. Where the file system has no such files, *unsupported is set
    // and nothing is made; the caller then creates the file by its name.
    [[nodiscard]] DosError createUnnamedBeside(const std::string& winPath, bool* unsupported);
    // Gives the file createUnnamedBeside() made the name winPath, spelt exactly; never over an
    // existing entry, a link included (5).
    [[nodiscard]] DosError giveName(const std::string& winPath);
    // The open file was found by its name spelt exactly as on disk (openExact, or open()
    // for reading where that was so).
    bool openedExactly() const { return fd_ >= 0 && exact_; }
    [[nodiscard]] DosError close();
    bool isOpen() const { return fd_ >= 0; }

    // Reads up to n bytes; got receives the count (short at end of file, not an error).
    [[nodiscard]] DosError read(void* buf, std::size_t n, std::size_t& got);
    // Reads exactly n bytes or fails with errDiskRead (100).
    [[nodiscard]] DosError readExact(void* buf, std::size_t n);
    // seek(pos) and readExact(buf, n) as one operation (a chunk walk makes many of them).
    [[nodiscard]] DosError readExactAt(int64_t pos, void* buf, std::size_t n);
    [[nodiscard]] DosError write(const void* buf, std::size_t n);
    [[nodiscard]] DosError seek(int64_t pos);
    int64_t position() const { return pos_; }
    [[nodiscard]] DosError size(int64_t& out);
    [[nodiscard]] DosError truncate();  // at the current position
    [[nodiscard]] DosError flush();     // fsync
    [[nodiscard]] DosError info(FileInfo& out);
    // Size and modification time (nanoseconds since 1970) the file had when it was opened, as
    // fileStamp() gives them for a path: no further system call.
    void stampAtOpen(int64_t& size, int64_t& mtimeNs) const;
    // Gives the open file this owner, group and permission bits; 5 when the host refuses.
    [[nodiscard]] DosError setOwnerAndMode(uint32_t owner, uint32_t group, uint32_t mode);

    // Advisory lock on one byte far behind the end of any recording, so that a server that
    // enforces byte-range locks (CIFS) never stops others reading the file. Open file
    // description locks: held by this File, not by the process, and passed on to NFS and
    // CIFS servers as byte-range locks. 0, or errLockViolation (33) when another holder has
    // it; an exclusive lock needs the file open for writing.
    [[nodiscard]] DosError tryLock(bool exclusive);
    void unlock();

    // For a loader that reads a file opened for reading in many small pieces (chunk headers,
    // a description): reads of up to a block are served from a 4 KiB block read ahead, and
    // size() gives the size the file had when it was opened. What another writer changes
    // meanwhile is then not seen through this File; it lasts until the file is closed or
    // opened again.
    void setReadAhead(bool on);
    bool readsAhead() const { return readAhead_ && !writable_; }

private:
    static constexpr std::size_t kReadAheadBlock = 4096;
    void resetOpenState();  // what one open knew: read-ahead block, exactness
    [[nodiscard]] DosError readBlock(int64_t at);
    [[nodiscard]] DosError readUncounted(void* buf, std::size_t n, std::size_t& got);

    int fd_ = -1;
    int64_t pos_ = 0;
    bool writable_ = false;
    bool exact_ = false;
    int64_t openSize_ = 0;     // from the open's own fstat
    int64_t openMtimeNs_ = 0;  // likewise
    bool readAhead_ = false;
    std::unique_ptr<char[]> block_;
    int64_t blockPos_ = -1;
    std::size_t blockLen_ = 0;
};

}  // namespace platform
