// Reading a recording into a row of the search store, and what the store compares of it.
#include "library/searchrow.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "descriptions/recording.h"
#include "library/searchfold.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace library {

namespace d = descriptions;

namespace {

// The description fields that are cue times as text (the times are kept as numbers).
bool isTimeText(const char* name) {
    // The twelve cue times as the description fields spell them. BodyOf leaves them out of the
    // full-text body because the times are stored as numbers in their own columns.
    static const char* const kTimes[] = {"Tot", "Int", "Out", "Mix", "NwP", "NwK",
                                         "FIn", "FOu", "LpP", "LpK", "FrP", "FrK"};
    for (const char* t : kTimes) {
        if (std::strcmp(t, name) == 0) return true;
    }
    return false;
}

// Seconds scaled to nanoseconds, plus the nanosecond part: 2 s and 500 ns give 2000000500.
int64_t nsOfTime(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

namespace searchrow {

// The change time is taken and dropped, for callers that compare only size and modification time.
bool RegularStamp(const std::string& path, int64_t& size, int64_t& mtimeNs) {
    int64_t ctimeNs = 0;
    return RegularStamp(path, size, mtimeNs, ctimeNs);
}

bool RegularStamp(const std::string& path, int64_t& size, int64_t& mtimeNs, int64_t& ctimeNs) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file stamps as that file. A directory, a
    // device or a failed stat gives false and leaves the outputs untouched.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = st.st_size;
    mtimeNs = nsOfTime(st.st_mtim);
    ctimeNs = nsOfTime(st.st_ctim);
    return true;
}

std::string SidecarOf(const std::string& hostPath) {
    // Empty when the host path has no Windows form, when no companion path is made, or when that
    // companion is not on disk.
    const std::optional<std::string> win = platform::windowsPathOf(hostPath);
    if (!win) return {};
    const std::string sidecar = services::OwnCompanionPath(*win, ".DAT");
    if (sidecar.empty()) return {};
    const platform::HostPath h = platform::resolvePath(sidecar);
    return h.exists ? h.host : std::string();
}

std::string BodyOf(const IndexedRecording& r) {
    std::string body;
    for (std::size_t i = 0; i < d::kOpisFieldCount; ++i) {
        // Empty fields are skipped. Each folded field is followed by a blank so the last word of
        // one field never joins the first word of the next.
        if (r.fields[i].empty() || isTimeText(d::kOpisFields[i].Name)) continue;
        body += FoldUtf8(r.fields[i]);
        body += ' ';
    }
    // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken as
    // the file name.
    const std::size_t slash = r.path.find_last_of('/');
    body += FoldUtf8(r.path.substr(slash + 1));
    return body;
}

}  // namespace searchrow

// A linear search of the field table by exact name. An unknown name gives a reference to a static
// empty string that lives as long as the program.
const std::string& IndexedRecording::Field(const char* name) const {
    static const std::string kNone;
    for (std::size_t i = 0; i < d::kOpisFieldCount; ++i) {
        if (std::strcmp(d::kOpisFields[i].Name, name) == 0) return fields[i];
    }
    return kNone;
}

int32_t IndexedRecording::IntroMs() const {
    for (std::size_t i = 0; i < d::kCueTimeCount; ++i) {
        // An intro of 0 or less reads as -1, and so does a table without "IntMs".
        if (std::strcmp(d::kCueTimeNames[i], "IntMs") == 0) return times[i] > 0 ? times[i] : -1;
    }
    return -1;
}

IndexedRecording ReadRecordingRow(const std::string& hostPath, const std::string& sidecarHost) {
    IndexedRecording r;
    r.path = hostPath;
    // The stamps first: a change while the file is read shows at the next refresh.
    r.readable = searchrow::RegularStamp(hostPath, r.size, r.mtimeNs, r.ctimeNs);
    // The sidecar is kept only if it is a regular file now. Otherwise r.sidecar stays empty and
    // its stamps stay at their defaults.
    if (!sidecarHost.empty() &&
        searchrow::RegularStamp(sidecarHost, r.sidecarSize, r.sidecarMtimeNs, r.sidecarCtimeNs))
        r.sidecar = sidecarHost;
    return ReadStampedRow(std::move(r));
}

IndexedRecording ReadStampedRow(IndexedRecording r) {
    const std::string& hostPath = r.path;
    // The directory is the text before the last '/', keeping at least one character: "/a.wav"
    // gives "/" and "/x/a.wav" gives "/x".
    r.dir = hostPath.substr(0, std::max<std::size_t>(hostPath.find_last_of('/'), 1));
    // Every time is -1 until a load succeeds, so an unreadable row stores all its cue times as -1.
    r.times.fill(-1);
    const std::optional<std::string> win = platform::windowsPathOf(hostPath);
    // The row is marked unreadable when its stamp failed or its path has no Windows form. It is
    // still returned with its stamps, so the store remembers it and does not read it again until
    // they change.
    if (!r.readable || !win) {
        r.readable = false;
        return r;
    }
    d::SygnalType s;
    s.FileName = *win;
    std::string dir, name, ext;
    services::SplitFilePath(*win, dir, name, ext);
    s.Name = name;
    // A load that throws EInOutError, or one that leaves LastIoError set, also marks the row
    // unreadable.
    try {
        d::LoadRecording(s, true);
    } catch (const services::EInOutError&) {
        r.readable = false;
        return r;
    }
    if (d::LastIoError != 0) {
        r.readable = false;
        return r;
    }
    r.kind = s.Kind;
    r.durationMs = d::RecordingDuration(s);
    for (std::size_t i = 0; i < d::kCueTimeCount; ++i) r.times[i] = s.*d::kCueTimeMembers[i];
    // The fields come from d::CurrentOpis through StoredOpis. Each is converted by
    // MazoviaToWin1250, then win1250ToUtf8, and an empty field stays an empty string.
    const d::OpisType stored = d::StoredOpis(d::CurrentOpis);
    for (std::size_t i = 0; i < d::kOpisFieldCount; ++i) {
        const d::ShortText& t = stored.*d::kOpisFields[i].Member;
        r.fields[i] = t.empty() ? std::string()
                                : platform::win1250ToUtf8(services::MazoviaToWin1250(t.str()));
    }
    return r;
}

}  // namespace library
