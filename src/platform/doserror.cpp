// The one errno -> DOS error number table of the platform layer.
#include "platform/doserror.h"

#include <cerrno>

namespace platform {

DosError dosErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return errNone;
        case ENOENT:
            return errFileNotFound;
        case ENAMETOOLONG:
            return errNameTooLong;
        case ENOTDIR:
        case ELOOP:
            return errPathNotFound;
        case EMFILE:
        case ENFILE:
            return errTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EEXIST:     // Windows refuses to replace an existing name
        case EISDIR:     // a directory opened or deleted as a file
        case ENOTEMPTY:  // a directory that still holds entries
        case EBUSY:      // in use by the system (mount point, busy file)
        case ETXTBSY:
            return errAccessDenied;
        case EBADF:
            return errInvalidHandle;
        case ENODEV:
        case ENXIO:
            return errInvalidDrive;
        case EXDEV:
            return errNotSameDevice;
        case EIO:
            return errDiskRead;  // callers that were writing report errDiskWrite instead
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return errDiskWrite;
        case EROFS:
            return errWriteProtected;
        case ENOMEDIUM:
        case ESTALE:  // a network share that went away
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENOTCONN:
        case ENOLINK:
            return errDriveNotReady;
        case ESPIPE:
            return errSeek;
        case EINVAL:
            return errInvalidName;
        default:
            return errAccessDenied;
    }
}

}  // namespace platform
