// File I/O on Windows paths, the shared access mode and the fault injector.
#include "platform/file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/doserror.h"
#include "platform/filesystem.h"
#include "platform/testhooks.h"
#include "tempdrive.h"

// ---- pread/pwrite stand-ins ---------------------------------------------------------------
// The test program defines pread and pwrite itself, so the platform library linked into it
// calls these; they pass through to the C library unless a test makes them misbehave the way
// a signal or a full device would.
namespace {
struct Misbehaviour {
    bool on = false;
    std::size_t maxChunk = 0;  // short transfers of at most this many bytes (0: no limit)
    bool interruptEveryOther = false;
    int failWith = 0;  // errno of every call when not 0
    // Counted only while on is set, so it measures the system calls made during a test.
    int calls = 0;
};
Misbehaviour gWrite, gRead;

template <typename Fn, typename Buf>
ssize_t misbehave(Misbehaviour& m, const char* name, int fd, Buf buf, size_t n, off_t off) {
    // Cached once per function-pointer type. pread and pwrite have different types, so each gets
    // its own entry.
    static Fn real = nullptr;
    // RTLD_NEXT skips this program's definition and finds the C library's.
    if (!real) real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (!m.on) return real(fd, buf, n, off);
    ++m.calls;
    if (m.failWith) {
        errno = m.failWith;
        return -1;
    }
    // Calls 1, 3, 5 and so on fail with EINTR, so every transfer is interrupted once before a real
    // call.
    if (m.interruptEveryOther && m.calls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    // A short transfer: the real call moves at most maxChunk bytes and reports how many it moved.
    if (m.maxChunk && n > m.maxChunk) n = m.maxChunk;
    return real(fd, buf, n, off);
}
}  // namespace

// With C linkage and the C library's names, these definitions are the ones the platform library's
// calls reach.
extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    using Fn = ssize_t (*)(int, const void*, size_t, off_t);
    return misbehave<Fn>(gWrite, "pwrite", fd, buf, n, off);
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t off) {
    using Fn = ssize_t (*)(int, void*, size_t, off_t);
    return misbehave<Fn>(gRead, "pread", fd, buf, n, off);
}

namespace {

class FileIo : public testsupport::TempDriveTest {
protected:
    // Cleared before the base tear-down, so no later code sees a misbehaviour left over from this
    // test.
    void TearDown() override {
        gWrite = {};
        gRead = {};
        TempDriveTest::TearDown();
    }
};

// Traced: "0123456789" is written, then "ab" at 4 gives "0123ab6789". The read at 6 returns "678".
// Truncating at 8 leaves "0123ab67".
TEST_F(FileIo, WriteSeekReadAndTruncateKeepThePosition) {
    platform::File f;
    ASSERT_EQ(f.create("T:\\NOWY.WAV"), 0);
    ASSERT_EQ(f.write("0123456789", 10), 0);
    EXPECT_EQ(f.position(), 10);
    ASSERT_EQ(f.seek(4), 0);
    ASSERT_EQ(f.write("ab", 2), 0);
    EXPECT_EQ(f.position(), 6);
    char buf[3];
    std::size_t got = 0;
    ASSERT_EQ(f.read(buf, 3, got), 0);
    EXPECT_EQ(std::string(buf, got), "678");
    ASSERT_EQ(f.seek(8), 0);
    ASSERT_EQ(f.truncate(), 0);
    int64_t size = 0;
    ASSERT_EQ(f.size(size), 0);
    EXPECT_EQ(size, 8);
    ASSERT_EQ(f.flush(), 0);
    ASSERT_EQ(f.close(), 0);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(drive.readFile("NOWY.WAV"), "0123ab67");
}

// got starts at 99 so the checks show that read sets it. Reading at end of file succeeds with a
// short or zero count.
TEST_F(FileIo, ReadAtEndIsShortAndReadExactFailsWithReadError) {
    drive.writeFile("a.wav", "abcde");
    platform::File f;
    ASSERT_EQ(f.open("T:\\A.WAV"), 0);
    char buf[10];
    std::size_t got = 99;
    ASSERT_EQ(f.seek(3), 0);
    EXPECT_EQ(f.read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(f.read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(f.seek(0), 0);
    // readExact asks for 6 of the file's 5 bytes, and a short exact read is errDiskRead.
    EXPECT_EQ(f.readExact(buf, 6), platform::errDiskRead);
    EXPECT_EQ(f.seek(-1), platform::errSeek);
}

// Create finds the existing lower-case file, truncates it and keeps its name. No upper-case second
// file appears.
TEST_F(FileIo, CreateTruncatesAnExistingFileFoundWithoutRegardToCase) {
    drive.writeFile("take1.wav", "old content");
    platform::File f;
    ASSERT_EQ(f.create("T:\\TAKE1.WAV"), 0);
    ASSERT_EQ(f.write("new", 3), 0);
    ASSERT_EQ(f.close(), 0);
    EXPECT_EQ(drive.readFile("take1.wav"), "new");
    EXPECT_FALSE(drive.exists("TAKE1.WAV"));
}

TEST_F(FileIo, OpenAndCreateFailures) {
    drive.makeDir("KAT");
    drive.writeFile("ro.wav", "x");
    // Read-only host permissions are what the read-write open and the create over ro.wav run into.
    ASSERT_EQ(chmod(drive.hostPath("ro.wav").c_str(), 0444), 0);
    const struct {
        const char* what;
        std::function<int(platform::File&)> op;
        int error;
    } cases[] = {
        {"open missing", [](auto& f) { return f.open("T:\\BRAK.WAV"); }, platform::errFileNotFound},
        {"open in missing dir", [](auto& f) { return f.open("T:\\BRAK\\A.WAV"); },
         platform::errPathNotFound},
        {"open directory", [](auto& f) { return f.open("T:\\KAT"); }, platform::errAccessDenied},
        {"open unmapped", [](auto& f) { return f.open("Q:\\A.WAV"); }, platform::errInvalidDrive},
        {"open invalid", [](auto& f) { return f.open("T:\\a>b"); }, platform::errInvalidName},
        {"open read-only file rw",
         [](auto& f) { return f.open("T:\\RO.WAV", platform::FileAccess::ReadWrite); },
         platform::errAccessDenied},
        {"create over read-only", [](auto& f) { return f.create("T:\\RO.WAV"); },
         platform::errAccessDenied},
        {"create in missing dir", [](auto& f) { return f.create("T:\\BRAK\\A.WAV"); },
         platform::errPathNotFound},
        {"create wildcard", [](auto& f) { return f.create("T:\\*.WAV"); },
         platform::errInvalidName},
        {"create directory", [](auto& f) { return f.create("T:\\KAT"); },
         platform::errAccessDenied},
    };
    for (const auto& c : cases) {
        platform::File f;
        EXPECT_EQ(c.op(f), c.error) << c.what;
        EXPECT_FALSE(f.isOpen()) << c.what;
    }
    // The failed create left the read-only file's content alone, and a read-only open still works.
    EXPECT_EQ(drive.readFile("ro.wav"), "x");
    platform::File f;
    EXPECT_EQ(f.open("T:\\RO.WAV", platform::FileAccess::ReadOnly), 0);
}

// Opening a named pipe for reading would wait for a writer for ever; a pipe, a device or a
// socket is never a recording, whatever it is called.
TEST_F(FileIo, OnlyRegularFilesOpenAndNothingWaits) {
    // A named pipe given a recording's name. Opening it must fail at once, not block.
    ASSERT_EQ(mkfifo(drive.hostPath("pipe.wav").c_str(), 0666), 0);
    // A socket stands for the other special files (a device node needs root to make).
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = drive.hostPath("sock.wav").string();
    // sun_path must keep a terminating zero after the copied name, and addr was zero-filled for
    // that.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    sockPath.copy(addr.sun_path, sockPath.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // Closing the socket leaves its file behind on disk for the open calls below.
    close(sock);
    drive.writeFile("real.wav", "abc");
    // The relative link target resolves inside the link's own directory.
    ASSERT_EQ(symlink("real.wav", drive.hostPath("link.wav").c_str()), 0);
    const struct {
        const char* what;
        std::function<int(platform::File&)> op;
        int error;
    } cases[] = {
        {"pipe read-only",
         [](auto& f) { return f.open("T:\\PIPE.WAV", platform::FileAccess::ReadOnly); },
         platform::errAccessDenied},
        {"pipe read-write",
         [](auto& f) { return f.open("T:\\PIPE.WAV", platform::FileAccess::ReadWrite); },
         platform::errAccessDenied},
        {"pipe created over", [](auto& f) { return f.create("T:\\PIPE.WAV"); },
         platform::errAccessDenied},
        {"socket read-only",
         [](auto& f) { return f.open("T:\\SOCK.WAV", platform::FileAccess::ReadOnly); },
         platform::errAccessDenied},
        {"socket created over", [](auto& f) { return f.create("T:\\SOCK.WAV"); },
         platform::errAccessDenied},
        {"link to a file", [](auto& f) { return f.open("T:\\LINK.WAV"); }, 0},
    };
    for (const auto& c : cases) {
        platform::File f;
        EXPECT_EQ(c.op(f), c.error) << c.what;
        // A case that fails must leave the File closed. Only the link opens.
        EXPECT_EQ(f.isOpen(), c.error == 0) << c.what;
    }
    struct stat st {};
    // The create over the pipe did not replace it: lstat still sees a FIFO.
    ASSERT_EQ(lstat(drive.hostPath("pipe.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A file opened through a link reads and writes normally (blocking mode is back).
    platform::File f;
    ASSERT_EQ(f.open("T:\\LINK.WAV", platform::FileAccess::ReadWrite), 0);
    ASSERT_EQ(f.seek(3), 0);
    ASSERT_EQ(f.write("def", 3), 0);
    char buf[6];
    ASSERT_EQ(f.seek(0), 0);
    ASSERT_EQ(f.readExact(buf, 6), 0);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

// open without an access argument follows the shared mode: a read-only mode refuses writes and
// truncation, and the file is unchanged.
TEST_F(FileIo, SharedAccessModeDecidesWhatPlainOpenMayDo) {
    drive.writeFile("a.wav", "abc");
    platform::setFileAccessMode(platform::FileAccess::ReadOnly);
    EXPECT_EQ(platform::fileAccessMode(), platform::FileAccess::ReadOnly);
    platform::File f;
    ASSERT_EQ(f.open("T:\\A.WAV"), 0);
    EXPECT_EQ(f.write("x", 1), platform::errFileNotOpenForOutput);
    EXPECT_EQ(f.truncate(), platform::errFileNotOpenForOutput);
    EXPECT_EQ(drive.readFile("a.wav"), "abc");

    // The same File is opened again, now read-write, and the write lands at the start.
    platform::setFileAccessMode(platform::FileAccess::ReadWrite);
    ASSERT_EQ(f.open("T:\\A.WAV"), 0);
    EXPECT_EQ(f.write("x", 1), 0);
    ASSERT_EQ(f.close(), 0);
    EXPECT_EQ(drive.readFile("a.wav"), "xbc");
}

// Every operation on a File that was never opened returns errFileNotOpen, close included.
TEST_F(FileIo, OperationsOnAClosedFileSayItIsNotOpen) {
    platform::File f;
    char buf[1];
    std::size_t got;
    int64_t size;
    EXPECT_EQ(f.read(buf, 1, got), platform::errFileNotOpen);
    EXPECT_EQ(f.write(buf, 1), platform::errFileNotOpen);
    EXPECT_EQ(f.seek(0), platform::errFileNotOpen);
    EXPECT_EQ(f.size(size), platform::errFileNotOpen);
    EXPECT_EQ(f.truncate(), platform::errFileNotOpen);
    EXPECT_EQ(f.flush(), platform::errFileNotOpen);
    EXPECT_EQ(f.close(), platform::errFileNotOpen);
}

TEST_F(FileIo, MovedFileKeepsItsDescriptor) {
    drive.writeFile("a.wav", "abc");
    platform::File a;
    ASSERT_EQ(a.open("T:\\A.WAV"), 0);
    ASSERT_EQ(a.seek(1), 0);
    // The moved-from object reports closed, and the new one keeps the descriptor and the position
    // 1.
    platform::File b(std::move(a));
    EXPECT_FALSE(a.isOpen());
    ASSERT_TRUE(b.isOpen());
    EXPECT_EQ(b.position(), 1);
    char c;
    ASSERT_EQ(b.readExact(&c, 1), 0);
    EXPECT_EQ(c, 'b');
}

TEST_F(FileIo, WritesGoOnAfterShortWritesAndInterruptions) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += static_cast<char>('a' + i % 26);
    platform::File f;
    ASSERT_EQ(f.create("T:\\A.WAV"), 0);
    // Short writes of at most 7 bytes, with every other call interrupted.
    gWrite = {true, 7, true, 0, 0};
    ASSERT_EQ(f.write(data.data(), data.size()), 0);
    // 1000 bytes in pieces of 7 take 143 successful calls, each after an interrupted one: 286
    // calls. 2 * 1000 / 7 is 285 in integer arithmetic.
    EXPECT_GE(gWrite.calls, 2 * 1000 / 7);
    gWrite = {};
    EXPECT_EQ(f.position(), 1000);

    // The read side misbehaves the same way with pieces of 5. readExact must still collect all
    // 1000 bytes.
    gRead = {true, 5, true, 0, 0};
    std::string back(1000, '\0');
    ASSERT_EQ(f.seek(0), 0);
    ASSERT_EQ(f.readExact(back.data(), back.size()), 0);
    gRead = {};
    EXPECT_EQ(back, data);
    ASSERT_EQ(f.close(), 0);
    EXPECT_EQ(drive.readFile("A.WAV"), data);  // created with the name as given
}

// During file I/O, ENOSPC, EIO and EDQUOT all become errDiskWrite, and EIO while reading becomes
// errDiskRead.
TEST_F(FileIo, DeviceErrorsWhileWritingAreWriteErrors) {
    platform::File f;
    ASSERT_EQ(f.create("T:\\A.WAV"), 0);
    for (int err : {ENOSPC, EIO, EDQUOT}) {
        gWrite = {true, 0, false, err, 0};
        EXPECT_EQ(f.write("abc", 3), platform::errDiskWrite) << err;
    }
    gWrite = {};
    gRead = {true, 0, false, EIO, 0};
    char buf[3];
    std::size_t got;
    EXPECT_EQ(f.read(buf, 3, got), platform::errDiskRead);
}

// ---- Fault injector --------------------------------------------------------------------------

// One save-like sequence of eight counted operations.
std::vector<int> runSequence(const std::string& path) {
    // Each result is kept, including those after a failure, so the tests can check all eight.
    std::vector<int> results;
    platform::File f;
    results.push_back(f.create(path));     // 1
    results.push_back(f.write("abc", 3));  // 2
    results.push_back(f.write("def", 3));  // 3
    results.push_back(f.seek(0));          // 4
    char buf[6];
    std::size_t got = 0;
    results.push_back(f.read(buf, 6, got));  // 5
    int64_t size;
    results.push_back(f.size(size));  // 6
    results.push_back(f.flush());     // 7
    results.push_back(f.close());     // 8
    return results;
}

// For each n from 1 to 8, exactly operation n returns the injected error, and the ones before it
// succeed.
TEST_F(FileIo, FaultInjectorFailsExactlyTheNthOperation) {
    for (int n = 1; n <= 8; ++n) {
        platform::resetFileOperationCount();
        platform::failNthFileOperation(n, platform::errWriteFault);
        const std::vector<int> results = runSequence("T:\\SEQ.WAV");
        ASSERT_EQ(results.size(), 8u);
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(results[i - 1], i == n ? platform::errWriteFault : 0)
                << "operation " << i << " with n = " << n;
        }
        // When n is 1 the create fails, so the File never opens and the later calls cannot
        // succeed. They are checked only from n = 2.
        if (n >= 2) {
            // Once the injected failure is past, everything works again.
            for (int i = n + 1; i <= 8; ++i) {
                EXPECT_EQ(results[i - 1], 0) << "operation " << i << " with n = " << n;
            }
        }
        // All eight calls are counted even when some of them fail.
        EXPECT_EQ(platform::fileOperationCount(), 8) << n;
    }
}

// Two failures: exactly the two operations named, and a single one named again clears the
// second.
TEST_F(FileIo, FaultInjectorFailsTwoNamedOperations) {
    // A first operation of 0 names no operation, so in that pair only operation 4 fails.
    const struct { int first, second; } pairs[] = {{2, 3}, {2, 5}, {3, 8}, {0, 4}};
    for (const auto& p : pairs) {
        platform::resetFileOperationCount();
        platform::failFileOperationsAt(p.first, p.second, platform::errWriteFault);
        const std::vector<int> results = runSequence("T:\\SEQ.WAV");
        ASSERT_EQ(results.size(), 8u);
        for (int i = 1; i <= 8; ++i) {
            const bool named = i == p.first || i == p.second;
            EXPECT_EQ(results[i - 1], named ? platform::errWriteFault : 0)
                << "operation " << i << " with " << p.first << " and " << p.second;
        }
    }
    // No error is given here, so the named operations use the default, errDiskWrite.
    platform::resetFileOperationCount();
    platform::failFileOperationsAt(1, 2);
    // Naming a single operation replaces the earlier pair: only operation 3 fails.
    platform::failNthFileOperation(3);
    const std::vector<int> results = runSequence("T:\\SEQ.WAV");
    EXPECT_EQ(results, (std::vector<int>{0, 0, platform::errDiskWrite, 0, 0, 0, 0, 0}));
}

// An injected failure has no effect on the file. The write leaves the position at 0, and truncate
// and close change nothing.
TEST_F(FileIo, InjectedFailuresDoNothing) {
    drive.writeFile("a.wav", "abc");
    platform::File f;
    ASSERT_EQ(f.open("T:\\A.WAV"), 0);
    platform::failNthFileOperation(1, platform::errDiskWrite);
    EXPECT_EQ(f.write("XYZ", 3), platform::errDiskWrite);
    EXPECT_EQ(f.position(), 0);
    platform::failNthFileOperation(1, platform::errDiskWrite);
    EXPECT_EQ(f.truncate(), platform::errDiskWrite);
    platform::failNthFileOperation(1, platform::errDiskWrite);
    EXPECT_EQ(f.close(), platform::errDiskWrite);
    // A close that failed leaves the File open, so the real close after it still returns 0.
    EXPECT_TRUE(f.isOpen());
    ASSERT_EQ(f.close(), 0);
    EXPECT_EQ(drive.readFile("a.wav"), "abc");

    // Delete, rename, open and create take injected errors as well, and neither A.WAV nor B.WAV
    // changes.
    platform::failNthFileOperation(1, platform::errAccessDenied);
    EXPECT_EQ(platform::deleteFile("T:\\A.WAV"), platform::errAccessDenied);
    platform::failNthFileOperation(1, platform::errAccessDenied);
    EXPECT_EQ(platform::renameFile("T:\\A.WAV", "T:\\B.WAV"), platform::errAccessDenied);
    platform::failNthFileOperation(1, platform::errDriveNotReady);
    EXPECT_EQ(f.open("T:\\A.WAV"), platform::errDriveNotReady);
    EXPECT_FALSE(f.isOpen());
    platform::failNthFileOperation(1, platform::errDriveNotReady);
    EXPECT_EQ(f.create("T:\\A.WAV"), platform::errDriveNotReady);
    EXPECT_EQ(drive.readFile("a.wav"), "abc");
    EXPECT_FALSE(drive.exists("B.WAV"));
}

// Byte i is 'a' + 7i mod 26, so each offset has a known value to compare against.
TEST_F(FileIo, ReadAheadServesSmallReadsFromABlockWithTheFilesBytes) {
    std::string bytes;
    for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>('a' + (i * 7) % 26));
    drive.writeFile("long.wav", bytes);
    platform::File f;
    ASSERT_EQ(f.open("T:\\LONG.WAV", platform::FileAccess::ReadOnly), 0);
    f.setReadAhead(true);
    // Nothing is made to misbehave: gRead only counts the real reads behind the read-ahead block.
    gRead.on = true;
    struct Piece {
        int64_t at;
        std::size_t n;
    };
    // Chunk headers near the start, one across the block's end, one far on, the end.
    const Piece pieces[] = {{0, 12},    {12, 8},   {20, 16},   {36, 8},
                            {4090, 12}, {9000, 8}, {9995, 10}, {10000, 4}};
    for (const Piece& p : pieces) {
        char buf[16] = {};
        std::size_t got = 99;
        ASSERT_EQ(f.seek(p.at), 0);
        ASSERT_EQ(f.read(buf, p.n, got), 0) << p.at;
        // The start is clamped to the file size. The read at 10000 expects an empty result, and
        // got is 0.
        const std::string want = bytes.substr(std::min<std::size_t>(p.at, bytes.size()), p.n);
        EXPECT_EQ(std::string(buf, got), want) << "read of " << p.n << " at " << p.at;
        EXPECT_EQ(f.position(), p.at + static_cast<int64_t>(got)) << p.at;
    }
    // One block for the four headers, one for the read across its end, one at 9000 that
    // reaches the end of the file and so serves the last two reads as well.
    EXPECT_EQ(gRead.calls, 3);
    // A read bigger than the block goes to the file as before.
    std::string big(6000, '\0');
    // A 6000-byte read is larger than the block and bypasses it, and it still returns the right
    // bytes.
    ASSERT_EQ(f.seek(100), 0);
    ASSERT_EQ(f.readExact(big.data(), big.size()), 0);
    EXPECT_EQ(big, bytes.substr(100, 6000));
}

// With read-ahead the File keeps the file as it was when opened (size 10, bytes "4567"). Without
// it the rewritten file shows (size 14, bytes "efgh").
TEST_F(FileIo, ReadAheadKeepsWhatTheFileWasWhenOpenedWithoutItReadsAfresh) {
    drive.writeFile("a.wav", "0123456789");
    for (const bool ahead : {false, true}) {
        platform::File f;
        ASSERT_EQ(f.open("T:\\A.WAV", platform::FileAccess::ReadOnly), 0);
        f.setReadAhead(ahead);
        char buf[4];
        ASSERT_EQ(f.readExact(buf, 4), 0);
        drive.writeFile("a.wav", "abcdefghijklmn");
        int64_t size = 0;
        ASSERT_EQ(f.size(size), 0);
        EXPECT_EQ(size, ahead ? 10 : 14) << "read ahead " << ahead;
        ASSERT_EQ(f.readExact(buf, 4), 0);
        EXPECT_EQ(std::string(buf, 4), ahead ? "4567" : "efgh") << "read ahead " << ahead;
        // The file is restored so the second pass starts from the same ten bytes.
        drive.writeFile("a.wav", "0123456789");
    }
}

// On a read-write File, setReadAhead does not hide later writes: reading after the write returns
// "wxyz".
TEST_F(FileIo, ReadAheadIsForFilesOpenForReadingOnly) {
    drive.writeFile("a.wav", "0123456789");
    platform::File f;
    ASSERT_EQ(f.open("T:\\A.WAV", platform::FileAccess::ReadWrite), 0);
    f.setReadAhead(true);
    char buf[4];
    ASSERT_EQ(f.readExact(buf, 4), 0);
    ASSERT_EQ(f.seek(0), 0);
    ASSERT_EQ(f.write("wxyz", 4), 0);
    ASSERT_EQ(f.seek(0), 0);
    ASSERT_EQ(f.readExact(buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "wxyz");
}

// openExact succeeds only on the host's exact spelling. openedExactly stays true after a read-only
// open of that exact name.
TEST_F(FileIo, AFileSpeltExactlyIsOpenedByThatNameAndOnlyThenCountsAsExact) {
    drive.makeDir("Kat");
    drive.writeFile("Kat/Take1.wav", "abc");
    struct Case {
        const char* path;
        bool exact;  // what openExact manages
        bool opens;  // what open() for reading manages
    };
    const Case cases[] = {
        {"T:\\Kat\\Take1.wav", true, true},  {"T:\\Kat\\TAKE1.WAV", false, true},
        {"T:\\KAT\\Take1.wav", false, true}, {"T:\\Kat\\Take2.wav", false, false},
        {"T:\\Kat", false, false},  // a directory
    };
    for (const Case& c : cases) {
        platform::File f;
        EXPECT_EQ(f.openExact(c.path) == 0, c.exact) << c.path;
        EXPECT_EQ(f.openedExactly(), c.exact) << c.path;
        EXPECT_EQ(f.open(c.path, platform::FileAccess::ReadOnly) == 0, c.opens) << c.path;
        EXPECT_EQ(f.openedExactly(), c.exact) << c.path;
        if (c.opens) {
            char buf[3];
            ASSERT_EQ(f.readExact(buf, 3), 0) << c.path;
            EXPECT_EQ(std::string(buf, 3), "abc") << c.path;
        }
        // Opened for writing the file is looked up the usual way.
        if (c.opens) {
            // The read-write open of the same name clears openedExactly, even for the exact
            // spelling.
            ASSERT_EQ(f.open(c.path, platform::FileAccess::ReadWrite), 0) << c.path;
            EXPECT_FALSE(f.openedExactly()) << c.path;
        }
    }
}

// A read at a position is a seek and an exact read in one operation, with or without the
// read-ahead block: the bytes, a short read at the end, a position before the start.
TEST_F(FileIo, ReadExactAtReadsThereOrSaysWhyNot) {
    // Both passes, with and without read-ahead, must give the same results for each position.
    drive.writeFile("a.wav", "0123456789");
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "plain");
        platform::File f;
        ASSERT_EQ(f.open("T:\\A.WAV"), 0);
        f.setReadAhead(ahead);
        char buf[4] = {};
        const int before = platform::fileOperationCount();
        ASSERT_EQ(f.readExactAt(6, buf, 4), 0);
        EXPECT_EQ(std::string(buf, 4), "6789");
        // A read at a position counts as one file operation, not two.
        EXPECT_EQ(platform::fileOperationCount(), before + 1);
        ASSERT_EQ(f.readExactAt(2, buf, 3), 0);
        EXPECT_EQ(std::string(buf, 3), "234");
        // The position ends after the bytes read: 2 plus 3 gives 5.
        EXPECT_EQ(f.position(), 5);
        // Four bytes at 8 of a 10-byte file is a short exact read, so errDiskRead is returned.
        EXPECT_EQ(f.readExactAt(8, buf, 4), platform::errDiskRead);
        EXPECT_EQ(f.readExactAt(-1, buf, 1), platform::errSeek);
        // The next operation is the read at 0, and it fails with the injected error.
        platform::failNthFileOperation(1, platform::errDriveNotReady);
        EXPECT_EQ(f.readExactAt(0, buf, 1), platform::errDriveNotReady);
    }
}

TEST_F(FileIo, FaultInjectorCountsFromNowAndCanBeSwitchedOff) {
    drive.writeFile("a.wav", "abc");
    platform::File f;
    ASSERT_EQ(f.open("T:\\A.WAV"), 0);
    const int before = platform::fileOperationCount();
    // Counting starts from this call. The first seek passes and the second fails.
    platform::failNthFileOperation(2);
    EXPECT_EQ(f.seek(0), 0);
    EXPECT_EQ(f.seek(0), platform::errDiskWrite);  // the default error
    EXPECT_EQ(f.seek(0), 0);
    EXPECT_EQ(platform::fileOperationCount(), before + 3);

    // Setting operation 0 switches the injector off, so the failure armed just before never
    // happens.
    platform::failNthFileOperation(1);
    platform::failNthFileOperation(0);
    EXPECT_EQ(f.seek(0), 0);
    // Queries that are not file operations leave the count alone.
    const int count = platform::fileOperationCount();
    // fileExists and findFiles are queries, and the operation count stays the same.
    EXPECT_TRUE(platform::fileExists("T:\\A.WAV"));
    std::vector<platform::SearchRec> found;
    EXPECT_EQ(platform::findFiles("T:\\*.*", 0, found), 0);
    EXPECT_EQ(platform::fileOperationCount(), count);
}

}  // namespace
