// The accept sequence shared by the description dialog and the tool; see accept.h.
#include "descriptions/accept.h"

#include "descriptions/recording.h"
#include "descriptions/recordinglock.h"
#include "descriptions/sidecar.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"
#include "services/uievent.h"

namespace descriptions {

void ApplyDescriptionEdit(SygnalType& working, OpisType& opis, const DescriptionEdit& edit) {
    TimesToOpis(working, opis);
    for (const auto& [member, text] : edit.Texts) opis.*member = text;  // cut by the field
    OpisToTimes(opis, working);
    for (const auto& [member, ms] : edit.Times) working.*member = ms;
    // Without this the chunk would keep the texts of the opening while the sidecar, which
    // writes the times themselves, got the new ones.
    TimesToOpis(working, opis);
}

void AcceptDescription(SygnalType& working, const DescriptionEdit& edit) {
    ApplyDescriptionEdit(working, CurrentOpis, edit);
    SaveRecording(working);
    working.Title = StoredOpis(CurrentOpis).Tyt;
}

namespace {

OpenedDescription::Stamp stampOf(const std::string& winPath) {
    OpenedDescription::Stamp out;
    platform::FileInfo info;
    platform::FileStamp stamp;
    if (winPath.empty() || platform::entryInfo(winPath, info) != 0 ||
        platform::fileStamp(winPath, stamp) != 0) {
        return out;
    }
    out.Present = true;
    out.Inode = info.inode;
    out.Size = stamp.size;
    out.MtimeNs = stamp.mtimeNs;
    return out;
}

void stampFiles(const std::string& recordingPath, OpenedDescription& d) {
    d.Recording = stampOf(recordingPath);
    d.Sidecar = stampOf(services::OwnCompanionPath(recordingPath, ".DAT"));
}

// The cue texts follow the cue times (the mix time too); they are merged as times.
bool isCueText(OpisMember m) {
    for (const OpisMember c :
         {&OpisType::Tot, &OpisType::Int, &OpisType::Out, &OpisType::Mix, &OpisType::NwP,
          &OpisType::NwK, &OpisType::FIn, &OpisType::FOu, &OpisType::LpP, &OpisType::LpK,
          &OpisType::FrP, &OpisType::FrK}) {
        if (c == m) return true;
    }
    return false;
}

struct Label {
    const char* Name;
    const char* Text;
};
constexpr Label kLabels[] = {
    {"Tyt", "Tytuł"},         {"Pta", "Płyta"},
    {"Wyk", "Wykonawca"},     {"Sol", "Solista"},
    {"Kom", "Kompozytor"},    {"Aut", "Autor"},
    {"Pro", "Producent"},     {"Wyd", "Wydawca"},
    {"Rok", "Rok"},           {"Kod", "Kod"},
    {"Bpm", "Tempo BPM"},     {"Zak", "Zakończenie"},
    {"Tmc", "Tempo"},         {"Tmi", "Tempo na początku"},
    {"Tmo", "Tempo na końcu"}, {"Ktg", "Kategoria"},
    {"Gen", "Głos"},          {"Era", "Epoka"},
    {"Typ", "Styl"},          {"Nas", "Nastrój"},
    {"Nar", "Narodowość"},    {"Jak", "Jakość"},
    {"Ope", "Otwierający"},
    {"IntMs", "Intro"},       {"OutMs", "Outro"},
    {"MixMs", "Mix"},         {"NwPMs", "Nowy początek"},
    {"NwKMs", "Nowy koniec"}, {"FInMs", "Wejście"},
    {"FOuMs", "Wyciszenie"},
};

// The fields a question names, as many as its line holds ("Tytuł, Kompozytor"), the rest
// as "i inne".
std::string shownNames(const std::vector<std::string>& labels) {
    constexpr std::size_t kRoom = 19;  // characters beside the question, in the box's font
    auto characters = [](const std::string& utf8) {
        std::size_t n = 0;
        for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    std::string shown;
    std::size_t taken = 0;
    for (const std::string& label : labels) {
        const std::string longer = shown.empty() ? label : shown + ", " + label;
        if (!shown.empty() && characters(longer) > kRoom) break;
        shown = longer;
        ++taken;
    }
    return taken < labels.size() ? shown + " i inne" : shown;
}

}  // namespace

std::string FieldLabel(std::string_view shortName) {
    for (const Label& l : kLabels) {
        if (shortName == l.Name) return l.Text;
    }
    return std::string(shortName);
}

OpenedDescription CaptureOpenedDescription(const SygnalType& sygnal) {
    OpenedDescription d;
    d.Opis = CurrentOpis;
    d.Times = sygnal;
    stampFiles(sygnal.FileName, d);
    return d;
}

void AcceptDescriptionOnDisk(SygnalType& working, const OpenedDescription& opened,
                             const DescriptionEdit& edit) {
    // Held to the end of the save: no other writer's save falls between this load and it.
    RecordingLock lock;
    (void)lock.acquire(working.FileName);  // without it the save itself reports why
    // What the editor made of what it opened.
    SygnalType mine = working;
    OpisType mineOpis = CurrentOpis;
    ApplyDescriptionEdit(mine, mineOpis, edit);
    // One log line per save: the file and the fields the operator changed.
    std::string changed;
    for (const OpisFieldInfo& f : kOpisFields) {
        if (!isCueText(f.Member) && mineOpis.*f.Member != opened.Opis.*f.Member)
            changed += std::string(changed.empty() ? "" : ", ") + f.Name;
    }
    for (std::size_t i = 1; i < kCueTimeCount; ++i) {
        if (mine.*kCueTimeMembers[i] != opened.Times.*kCueTimeMembers[i])
            changed += std::string(changed.empty() ? "" : ", ") + kCueTimeNames[i];
    }
    const std::string logLine =
        "Zapisano opis " + working.FileName + ": " + (changed.empty() ? "bez zmian" : changed);

    OpenedDescription now;
    stampFiles(working.FileName, now);
    if (now.Recording == opened.Recording && now.Sidecar == opened.Sidecar) {
        AcceptDescription(working, edit);
        services::WriteLogLine(logLine);
        return;
    }
    // What is on disk now.
    SygnalType disk;
    disk.Name = working.Name;
    disk.FileName = working.FileName;
    LoadRecording(disk, true);
    if (LastIoError != 0) throw services::EInOutError(LastIoError);
    OpisType merged = CurrentOpis;  // the disk's, with the chunk it came from

    std::vector<std::string> conflicts;
    std::vector<OpisMember> conflictFields;
    std::vector<CueTimeMember> conflictTimes;
    for (const OpisFieldInfo& f : kOpisFields) {
        if (isCueText(f.Member)) continue;
        const std::string& base = opened.Opis.*f.Member;
        const std::string& ours = mineOpis.*f.Member;
        const std::string& theirs = merged.*f.Member;
        if (ours == base) continue;  // the editor left it: the disk's value stays
        if (theirs != base && theirs != ours) {
            conflicts.push_back(FieldLabel(f.Name));
            conflictFields.push_back(f.Member);
        } else {
            merged.*f.Member = ours;
        }
    }
    SygnalType result = disk;
    for (std::size_t i = 1; i < kCueTimeCount; ++i) {
        const CueTimeMember m = kCueTimeMembers[i];
        if (mine.*m == opened.Times.*m) continue;
        if (disk.*m != opened.Times.*m && disk.*m != mine.*m) {
            conflicts.push_back(FieldLabel(kCueTimeNames[i]));
            conflictTimes.push_back(m);
        } else {
            result.*m = mine.*m;
        }
    }
    if (!conflicts.empty()) {
        const bool keepMine = services::Confirmed(
            platform::utf8ToWin1250("Opis zmieniono w tym czasie na innym stanowisku:"),
            platform::utf8ToWin1250(shownNames(conflicts) + ". Zapisać Twoje wartości tych pól?"));
        services::ClearEvent();
        if (keepMine) {
            for (const OpisMember m : conflictFields) merged.*m = mineOpis.*m;
            for (const CueTimeMember m : conflictTimes) result.*m = mine.*m;
        }
    }
    merged.PlaceholderTitle = mineOpis.PlaceholderTitle && merged.PlaceholderTitle;
    TimesToOpis(result, merged);
    CurrentOpis = merged;
    SaveRecording(result);
    working = result;
    working.Title = StoredOpis(CurrentOpis).Tyt;
    services::WriteLogLine(logLine + (conflicts.empty() ? "" : " (pola zmienione tez gdzie indziej)"));
}

std::string TypedTextToMazovia(std::string_view win1250) {
    // A quote that would come back as a Polish letter becomes its ASCII form; an editor that
    // refuses what cannot be stored asks services::TypedDescriptionText first.
    const services::TypedText typed = services::TypedDescriptionText(win1250);
    return typed.Ok ? typed.Mazovia : services::Win1250ToMazovia(win1250);
}

}  // namespace descriptions
