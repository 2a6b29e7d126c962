// The per-recording advisory lock and its process-wide registry.
#include "descriptions/recordinglock.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/doserror.h"
#include "platform/file.h"
#ifdef SONVERA_TESTING
#include "descriptions/testhooks.h"
#endif

namespace descriptions {

namespace {

// Open file description locks belong to one open file, not to the process: a second open
// of the same recording in this process would wait for the first. So the process keeps one
// locked File per recording and counts its holders.
struct Held {
    std::unique_ptr<platform::File> file;
    int holders = 0;
};

std::mutex gMutex;
std::map<std::pair<uint64_t, uint64_t>, Held> gHeld;
#ifdef SONVERA_TESTING
int gWaitOverride = -1;
#endif

}  // namespace

#ifdef SONVERA_TESTING
void setLockWaitOverride(int waitMs) {
    std::lock_guard<std::mutex> guard(gMutex);
    gWaitOverride = waitMs;
}
#endif

RecordingLock::~RecordingLock() {
    release();
}

platform::DosError RecordingLock::acquire(const std::string& path, int waitMs) {
    release();
    auto file = std::make_unique<platform::File>();
    bool exclusive = true;
    platform::DosError err = file->open(path, platform::FileAccess::ReadWrite);
    if (err == platform::errAccessDenied || err == platform::errWriteProtected) {
        exclusive = false;
        err = file->open(path, platform::FileAccess::ReadOnly);
    }
    if (err != 0) return err;
    platform::FileInfo info;
    if (platform::DosError e = file->info(info)) return e;
    const std::pair<uint64_t, uint64_t> key{info.device, info.inode};
    {
        std::lock_guard<std::mutex> guard(gMutex);
#ifdef SONVERA_TESTING
        if (gWaitOverride >= 0) waitMs = gWaitOverride;
#endif
        auto it = gHeld.find(key);
        if (it != gHeld.end()) {
            ++it->second.holders;
            held_ = true;
            device_ = key.first;
            inode_ = key.second;
            return platform::errNone;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::milliseconds(2);
    while (true) {
        err = file->tryLock(exclusive);
        if (err != platform::errLockViolation) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    if (err != 0) return err;
    std::lock_guard<std::mutex> guard(gMutex);
    Held& h = gHeld[key];
    h.file = std::move(file);
    h.holders = 1;
    held_ = true;
    device_ = key.first;
    inode_ = key.second;
    return platform::errNone;
}

void RecordingLock::release() {
    if (!held_) return;
    held_ = false;
    std::lock_guard<std::mutex> guard(gMutex);
    auto it = gHeld.find({device_, inode_});
    if (it == gHeld.end()) return;
    if (--it->second.holders > 0) return;
    it->second.file->unlock();
    gHeld.erase(it);  // closing the File ends the lock as well
}

}  // namespace descriptions
