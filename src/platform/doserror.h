// The program's error numbers: the DOS-style ones every platform operation reports, the
// program's own beside them, and the errno mapping. Every operation that can fail, in any
// layer, returns one of them (0 for success) as [[nodiscard]] DosError; services::ErrorText
// has the Polish text the operator sees for each.
#pragma once

namespace platform {

// 0 means success. The numbers are the ones the program's checks and messages expect; they
// are shown to the operator and written into logs, so none of them may ever change.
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
    errInvalidNumber = 106,  // a number that does not parse
    errWriteProtected = 150,
    errDriveNotReady = 152,
    errSeek = 156,
    errSectorNotFound = 158,
    errWriteFault = 160,
    errReadFault = 161,
    errInvalidName = 123,  // a name with '/', NUL or a character Windows forbids
    errNameTooLong = 206,  // a path or name over the system's limit

    // The program's own numbers (200 and up, 206 aside): what it refuses by its own rules.
    errOptionNotInstalled = 200,  // a function this build does not offer
    errNumberTooSmall = 201,      // a number below the allowed range
    errNumberTooLarge = 202,      // a number above the allowed range
    errFileInUseDelete = 210,     // a file in use is not deleted
    errFileInUseRename = 211,     // a file in use is not renamed
    errNameExists = 212,          // the new name is taken
    errCannotDeleteDir = 213,     // the catalog does not delete directories
    errCannotRenameDir = 214,     // the catalog does not rename directories
    errBadFormat = 215,           // a file whose format is not acceptable (not changed)
    errSidecarNotRegular = 217,   // the .DAT sidecar is a link or no regular file
    errForeignJournal = 218,      // a save journal that is not this recording's own
};

// Maps an errno value to the DOS-style number; one table for the whole layer.
DosError dosErrorFromErrno(int err);

}  // namespace platform
