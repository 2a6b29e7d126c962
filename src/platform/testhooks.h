// The hooks the tests steer the platform layer through: a fault injector for file operations,
// a kill point for the crash tests, and directories read without entry types. They exist only
// in a build configured with -DSONVERA_TESTING=ON (make test does so); the programs built for
// a user have none of them, nor the environment variable below.
#pragma once

#ifndef SONVERA_TESTING
#error "platform/testhooks.h belongs to builds configured with -DSONVERA_TESTING=ON"
#endif

#include "platform/doserror.h"

namespace platform {

// The n-th file operation from now (open, create, read, write, seek, size, truncate, flush,
// close, rename, delete; counting from 1) fails with the given error. n = 0 switches failing
// off. fileOperationCount() counts operations since the last reset; resetFileOperationCount()
// also switches failing off. Path queries (exists, attributes, sizes by name, searches) and
// the implicit close of a File being destroyed are not counted.
void failNthFileOperation(int n, int error = errDiskWrite);
// The same for two operations: the first-th and the second-th from now fail, each once (0
// for none); what lies between them and after them goes through. A failure and then a
// second one in what is done about it.
void failFileOperationsAt(int first, int second, int error = errDiskWrite);
int fileOperationCount();
void resetFileOperationCount();

// Crash point: with SONVERA_TEST_KILL_AT_WRITE=n in the environment the process kills itself
// with SIGKILL just before its n-th write-type operation (create, write, truncate, fsync,
// owner/mode change, rename, delete, directory sync). Read once, at the first such operation.

// Reads directories as on a file system whose entries carry no type (DT_UNKNOWN), so that
// every type comes from a stat.
void setEntryTypesWithheld(bool withheld);

}  // namespace platform
