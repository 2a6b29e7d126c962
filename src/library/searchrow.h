// The search store's rows as the disk gives them: a recording read with its description, its
// sidecar found as the description dialog finds it, the folded words the full-text table
// keeps of it, and the size and time the store compares.
#pragma once

#include <cstdint>
#include <string>

#include "library/searchstore.h"

namespace library::searchrow {

// A regular file's size and time; false when there is none (or it is something else).
bool RegularStamp(const std::string& path, int64_t& size, int64_t& mtimeNs);
// The same with its change time (a tool may set the modification time back after writing;
// it cannot set that one).
bool RegularStamp(const std::string& path, int64_t& size, int64_t& mtimeNs, int64_t& ctimeNs);
// The host path of the sidecar a load of the recording reads, or empty when it has none.
std::string SidecarOf(const std::string& hostPath);
// The folded words of a recording: its texts (not the cue times written as text) and its
// file name.
std::string BodyOf(const IndexedRecording& r);

}  // namespace library::searchrow
