// The lock that makes a description save safe against another writer: one advisory lock per
// recording, held from the load of its description to the end of the save. Every process
// of the program and of sonvera-tool, on this workstation or another one sharing the
// directory over NFS or CIFS, asks for it the same way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/doserror.h"

namespace descriptions {

// How long a second writer waits for the lock before it gives up (milliseconds).
constexpr int kLockWaitMs = 10000;

// Holds the lock of one recording while it lives. Within one process the lock is shared:
// a save inside a caller's lock of the same recording does not wait for itself.
class RecordingLock {
public:
    RecordingLock() = default;
    ~RecordingLock();
    RecordingLock(const RecordingLock&) = delete;
    RecordingLock& operator=(const RecordingLock&) = delete;

    // Takes the lock of the recording path (a Windows path), waiting up to waitMs.
    // Returns 0, platform::errLockViolation (33) when another writer still holds it after
    // that time, or the error of opening the recording. A recording the user may only read
    // gets a shared lock: enough to keep others' saves out while its sidecar is written.
    [[nodiscard]] platform::DosError acquire(const std::string& path, int waitMs = kLockWaitMs);
    void release();
    bool held() const { return held_; }

private:
    bool held_ = false;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

}  // namespace descriptions
