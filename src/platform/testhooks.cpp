// The test hooks (testhooks.h) and their side inside the layer (internal.h). Compiled only
// into a build configured with -DSONVERA_TESTING=ON.
#include "platform/testhooks.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/internal.h"

namespace platform {

namespace {

// Fault injector: operations are numbered from the last reset; each one numbered in gFailAt
// fails once. Plain atomics: tests drive it from one thread, but audio threads may read.
std::atomic<int> gOperationCount{0};
std::atomic<int> gFailAt[2] = {0, 0};
std::atomic<int> gFailError{errDiskWrite};

std::atomic<bool> gEntryTypesWithheld{false};

}  // namespace

void internal::writePoint() {
    static const long killAt = [] {
        const char* v = std::getenv("SONVERA_TEST_KILL_AT_WRITE");
        return v != nullptr ? std::strtol(v, nullptr, 10) : 0L;
    }();
    static std::atomic<long> writes{0};
    if (killAt > 0 && ++writes == killAt) ::kill(::getpid(), SIGKILL);
}

DosError internal::countFileOperation() {
    const int n = ++gOperationCount;
    for (std::atomic<int>& failAt : gFailAt) {
        int at = failAt.load();
        if (at > 0 && n == at && failAt.compare_exchange_strong(at, 0)) {
            return static_cast<DosError>(gFailError.load());
        }
    }
    return errNone;
}

bool internal::entryTypesWithheld() {
    return gEntryTypesWithheld.load(std::memory_order_relaxed);
}

void failNthFileOperation(int n, int error) {
    failFileOperationsAt(n, 0, error);
}

void failFileOperationsAt(int first, int second, int error) {
    gFailError = error;
    const int now = gOperationCount.load();
    gFailAt[0] = first > 0 ? now + first : 0;
    gFailAt[1] = second > 0 ? now + second : 0;
}

int fileOperationCount() {
    return gOperationCount.load();
}

void resetFileOperationCount() {
    gOperationCount = 0;
    for (std::atomic<int>& failAt : gFailAt) failAt = 0;
}

void setEntryTypesWithheld(bool withheld) {
    gEntryTypesWithheld.store(withheld, std::memory_order_relaxed);
}

}  // namespace platform
