// DOS-style error numbers reported by every platform operation, and the errno mapping.
#pragma once

namespace platform {

// 0 means success. The numbers are the ones the program's checks and messages expect.
enum DosError : int {
    errNone = 0,
    errFileNotFound = 2,
    errPathNotFound = 3,
    errTooManyOpenFiles = 4,
    errAccessDenied = 5,
    errInvalidHandle = 6,
    errInvalidAccessCode = 12,
    errInvalidDrive = 15,
    errCannotRemoveDir = 16,
    errNotSameDevice = 17,
    errNoMoreFiles = 18,
    errLockViolation = 33,  // another program holds the lock
    errDiskRead = 100,
    errDiskWrite = 101,
    errFileNotAssigned = 102,
    errFileNotOpen = 103,
    errFileNotOpenForOutput = 104,
    errFileNotOpenForInput = 105,
    errWriteProtected = 150,
    errDriveNotReady = 152,
    errSeek = 156,
    errSectorNotFound = 158,
    errWriteFault = 160,
    errReadFault = 161,
    errInvalidName = 123,  // a name with '/', NUL or a character Windows forbids
    errNameTooLong = 206,  // a path or name over the system's limit
};

// Maps an errno value to the DOS-style number; one table for the whole layer.
DosError dosErrorFromErrno(int err);

}  // namespace platform
