// The desktop's trash (freedesktop.org's, as file managers keep it), where the catalog's
// delete and `sonvera-tool rm` put recordings: the home trash ($XDG_DATA_HOME/Trash) for files on the home
// file system, a trash at the top of the file system's mount for the others ($topdir/.Trash/$uid
// when the administrator made a shared one, else $topdir/.Trash-$uid). Each file gets its
// ".trashinfo" (original path and time) before it moves, so any file manager restores it.
#pragma once

#include <string>

#include "platform/doserror.h"

namespace platform {

// The trash directory (host path) a file at hostPath would go to, made when missing; empty
// when none can be had there (no permission, a file system without a usable top directory
// trash, an unsafe trash planted by someone else). why then gets the reason (Polish, UTF-8).
std::string trashDirectoryFor(const std::string& hostPath, std::string* why = nullptr);

// Moves the regular file at hostPath into trashDir (as trashDirectoryFor gave it): its
// ".trashinfo" first (a name not yet taken there), then the file itself, renamed within its
// file system; on failure the info goes again and the file stays where it was. 0, or the
// errno of what failed. trashedName gets the name the file has in the trash.
int moveHostFileToTrash(const std::string& hostPath, const std::string& trashDir,
                        std::string* trashedName = nullptr);

// Moves the file at winPath into the trash its host file system has (the name resolver
// learns that it went). A directory, a read-only file and a missing file are refused as
// deleteFile refuses them; errAccessDenied (5) also when no trash can be had (why says why).
// trashDir gets the trash directory (host path, UTF-8).
[[nodiscard]] DosError trashFile(const std::string& winPath, std::string& trashDir,
                                 std::string* why = nullptr);

}  // namespace platform
