// The hook the tests steer the descriptions layer through: how long a writer waits for a
// recording's lock. Only in a build configured with -DSONVERA_TESTING=ON (make test does so);
// the programs built for a user wait kLockWaitMs (recordinglock.h), always.
#pragma once

#ifndef SONVERA_TESTING
#error "descriptions/testhooks.h belongs to builds configured with -DSONVERA_TESTING=ON"
#endif

namespace descriptions {

// The wait all locks of this process use instead of kLockWaitMs when not negative.
void setLockWaitOverride(int waitMs);

}  // namespace descriptions
