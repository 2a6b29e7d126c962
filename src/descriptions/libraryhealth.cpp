// Health checks of one recording.
#include "descriptions/libraryhealth.h"

#include <cstdlib>
#include <optional>
#include <set>

#include "descriptions/envelope.h"
#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/savetransaction.h"
#include "descriptions/sidecar.h"
#include "platform/codepage.h"
#include "platform/dirlisting.h"
#include "platform/filesystem.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace descriptions {

namespace {

bool anyField(const OpisType& opis) {
    for (const OpisFieldInfo& f : kOpisFields)
        if (!(opis.*f.Member).empty()) return true;
    return false;
}

bool infoCarries(OpisMember m) {
    for (const InfoItemInfo& item : kInfoItems)
        if (item.Member == m && item.Read) return true;
    return false;
}

const char* nameOf(OpisMember m) {
    for (const OpisFieldInfo& f : kOpisFields)
        if (f.Member == m) return f.Name;
    return "";
}

void checkTimes(const SygnalType& t, int32_t totMs, std::vector<HealthFinding>& out) {
    if (t.NwPMs >= 0 && t.NwKMs >= 0 && t.NwPMs > t.NwKMs) {
        HealthFinding f{HealthKind::CueOrder};
        f.Field = "NwPMs";
        f.Other = "NwKMs";
        f.Ms = t.NwPMs;
        f.LimitMs = t.NwKMs;
        out.push_back(f);
    }
    // Set times past the end (or negative ones other than "unset"). The outro is left out:
    // a small value is a distance from the end, not a position.
    const std::pair<const char*, int32_t> times[] = {
        {"IntMs", t.IntMs}, {"NwPMs", t.NwPMs}, {"NwKMs", t.NwKMs},
        {"FInMs", t.FInMs}, {"FOuMs", t.FOuMs}, {"MixMs", t.MixMs},
    };
    for (const auto& [name, ms] : times) {
        if (ms < -1 || ms > totMs) {
            HealthFinding f{HealthKind::CueOutside};
            f.Field = name;
            f.Ms = ms;
            f.LimitMs = totMs;
            out.push_back(f);
        }
    }
}

constexpr std::size_t kTotIndex = 0;
constexpr std::size_t kEndIndexes[] = {5, 7, 2};  // NwKMs, FOuMs, OutMs

SygnalType unsetTimes(const std::string& winPath) {
    SygnalType t;
    t.FileName = winPath;
    for (CueTimeMember m : kCueTimeMembers) t.*m = -1;
    return t;
}

bool isCompanion(const std::string& extUpper) {
    return extUpper == ".DAT" || extUpper == ".OBW";
}

}  // namespace

std::vector<std::size_t> HourDroppedEnds(const OpisType& stored, int32_t totMs, bool& dropped) {
    dropped = false;
    std::vector<std::size_t> ends;
    if (totMs < services::kHourMs) return ends;
    const int32_t storedTot = CueTimeOf(stored, kTotIndex);
    const int64_t withoutHours = totMs % services::kHourMs;
    // The old length could come out a millisecond short of ours.
    if (storedTot < 0 || storedTot >= services::kHourMs || std::abs(storedTot - withoutHours) > 2)
        return ends;
    dropped = true;
    for (const std::size_t i : kEndIndexes) {
        if (CueTimeOf(stored, i) == storedTot) ends.push_back(i);
    }
    return ends;
}

int CheckDirectoryNames(const std::string& hostDir, std::vector<LibraryName>& out) {
    out.clear();
    std::vector<platform::HostEntry> listed;
    if (const int e = platform::listHostDirectory(hostDir, listed); e != 0) return e;
    struct Named {
        const platform::HostEntry* entry;
        std::string stemUpper, extUpper;
        bool recording;
    };
    std::vector<Named> entries;
    entries.reserve(listed.size());
    for (const platform::HostEntry& e : listed) {
        // The extension starts at the last dot, unless that dot begins the name.
        const std::size_t dot = e.name.rfind('.');
        const bool hasExt = dot != std::string::npos && dot != 0;
        entries.push_back({&e,
                           services::UpperCasedAscii(hasExt ? e.name.substr(0, dot) : e.name),
                           hasExt ? services::UpperCasedAscii(e.name.substr(dot)) : std::string(),
                           e.isFile && services::IsRecordingName(e.name)});
    }
    // A file's Windows path is its directory's and its own name: the mapping of drives is
    // asked once for the directory. (A sub-directory may be a drive's root: it is asked.)
    const std::string winDir = platform::windowsPathOf(hostDir).value_or(std::string());
    auto winPathOf = [&](const platform::HostEntry& e) -> std::string {
        if (e.isDir || winDir.empty()) return platform::windowsPathOf(e.path).value_or("");
        bool ok = true;
        const std::string w = platform::utf8ToWin1250(e.name, &ok);
        if (!ok || !platform::isValidFileName(w)) return {};
        return winDir + (winDir.back() == '\\' ? "" : "\\") + w;
    };
    // Base names (upper-cased) of the recordings here, to find companions left alone.
    std::set<std::string> recordingBases;
    for (const Named& n : entries)
        if (n.recording) recordingBases.insert(n.stemUpper);
    for (const Named& n : entries) {
        const platform::HostEntry& e = *n.entry;
        if (!e.isDir && !n.recording && !(e.isFile && isCompanion(n.extUpper))) continue;
        LibraryName name{NameKind::BadName, e.path, winPathOf(e), {}};
        if (name.WinPath.empty()) {
            out.push_back(std::move(name));
        } else if (e.isDir || n.recording) {
            name.Kind = e.isDir ? NameKind::SubDirectory : NameKind::Recording;
            out.push_back(std::move(name));
        } else if (recordingBases.count(n.stemUpper) == 0) {
            name.Kind = NameKind::Orphan;
            name.Extension = n.extUpper;
            out.push_back(std::move(name));
        }
    }
    return 0;
}

std::vector<HealthFinding> CheckRecordingHealth(const std::string& winPath,
                                                std::optional<platform::FileStamp>* stampOut) {
    std::vector<HealthFinding> out;
    SygnalType s;
    s.FileName = winPath;
    // A WAVE file's description chunk comes from the same open as its format.
    OpisType chunk;
    platform::DosError chunkError = platform::errNone;
    std::optional<platform::FileStamp> stamp;
    LoadRecordingAndChunk(s, chunk, chunkError, stamp);
    if (stampOut != nullptr) *stampOut = stamp;
    const bool readable = LastIoError == 0;
    // The load has finished or undone a journal of the recording's own; one left is foreign
    // (or one this user may not finish).
    if (const JournalCheck j = InspectSaveJournal(winPath); j.Verdict == JournalVerdict::Foreign) {
        HealthFinding f{HealthKind::ForeignJournal};
        const std::size_t slash = j.JournalPath.find_last_of('\\');
        f.Field = slash == std::string::npos ? j.JournalPath : j.JournalPath.substr(slash + 1);
        f.Reason = j.Reason;
        out.push_back(f);
    }
    const bool haveChunk = readable && s.Kind == kindWav && chunkError == 0;
    if (!readable) {
        HealthFinding f{HealthKind::Unreadable};
        f.Error = LastIoError;
        out.push_back(f);
    } else if (const std::vector<DescriptionRefusal> why = DescriptionRefusals(s); !why.empty()) {
        HealthFinding f{HealthKind::Unsupported};
        f.Reason = why.front().Line1;  // the first box the dialog would show
        out.push_back(f);
    }

    // The sidecar, and for a WAVE file its description chunk beside it.
    SygnalType sideTimes = unsetTimes(winPath);
    bool haveTimes = false;
    // The sidecar found without regard to case exists; only when none is found is the name a
    // new one would get asked for (it may be something other than a file).
    const bool hasSidecar = !services::OwnCompanionPath(winPath, ".DAT").empty();
    if (!hasSidecar) {
        out.push_back(HealthFinding{HealthKind::NoSidecar});
    } else {
        OpisType side;
        try {
            ReadSidecar(sideTimes, side);
            haveTimes = true;
        } catch (const services::EInOutError& e) {
            HealthFinding f{HealthKind::Unreadable};
            f.Field = ".DAT";
            f.Error = e.ErrorCode;
            out.push_back(f);
        }
        if (haveTimes) {
            bool dropped = false;
            const std::vector<std::size_t> ends = HourDroppedEnds(side, s.TotMs, dropped);
            if (dropped) {
                HealthFinding f{HealthKind::HoursDropped};
                for (const std::size_t i : ends)
                    f.Field += std::string(f.Field.empty() ? "" : ", ") + kCueTimeNames[i];
                f.Ms = CueTimeOf(side, kTotIndex);
                f.LimitMs = s.TotMs;
                out.push_back(f);
            }
        }
        if (haveTimes && haveChunk) {
            if (anyField(chunk)) {
                for (const SidecarLine& line : kSidecarLines) {
                    if (line.Member == nullptr || !infoCarries(line.Member)) continue;
                    const std::string& a = chunk.*line.Member;
                    const std::string& b = side.*line.Member;
                    if (a == b) continue;
                    HealthFinding f{HealthKind::Disagreement};
                    f.Field = nameOf(line.Member);
                    f.ChunkValue = a;
                    f.SidecarValue = b;
                    out.push_back(f);
                }
                SygnalType chunkTimes = unsetTimes(winPath);
                OpisToTimes(chunk, chunkTimes);
                for (std::size_t i = 0; i < kCueTimeCount; ++i) {
                    const int32_t a = chunkTimes.*kCueTimeMembers[i];
                    const int32_t b = sideTimes.*kCueTimeMembers[i];
                    if (a == b) continue;
                    HealthFinding f{HealthKind::Disagreement};
                    f.Field = kCueTimeNames[i];
                    f.ChunkValue = services::FormatCueTime(a);
                    f.SidecarValue = services::FormatCueTime(b);
                    out.push_back(f);
                }
            }
        }
    }
    if (!readable) return out;
    if (!haveTimes && haveChunk) {
        // Without a sidecar the description chunk's times are the recording's.
        OpisToTimes(chunk, sideTimes);
        haveTimes = true;
    }
    if (haveTimes) checkTimes(sideTimes, s.TotMs, out);

    const EnvelopeCheck env = CheckEnvelope(winPath, stamp ? &*stamp : nullptr);
    if (env.State == EnvelopeState::Missing)
        out.push_back(HealthFinding{HealthKind::EnvelopeMissing});
    if (env.State == EnvelopeState::Stale) out.push_back(HealthFinding{HealthKind::EnvelopeStale});
    return out;
}

}  // namespace descriptions
