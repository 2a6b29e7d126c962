// sonvera-tool scan: a health report of a library, one line per finding and a summary. It
// only reads.
#include <array>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <system_error>
#include <unordered_map>

#include "descriptions/libraryhealth.h"
#include "library/analysisstore.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/texthelpers.h"
#include "tool/batch.h"
#include "tool/commands.h"
#include "tool/jsonwriter.h"
#include "tool/loudness.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

namespace d = descriptions;
namespace fs = std::filesystem;

namespace {

enum class Kind {
    Unreadable,
    Unsupported,
    NoSidecar,
    Disagreement,
    CueOrder,
    CueOutside,
    EnvelopeMissing,
    EnvelopeStale,
    ForeignJournal,
    HoursDropped,
    Orphan,
    BadName,
    Loudness,
};
constexpr std::size_t kKindCount = 13;

// Identifier (JSON) and Polish name (summary) of each kind, in the order of the summary.
constexpr std::array<std::pair<const char*, const char*>, kKindCount> kKinds = {{
    {"unreadable", "nieczytelne"},
    {"unsupported", "w formacie, którego program nie opisze"},
    {"no-sidecar", "bez opisu .DAT"},
    {"disagreement", "niezgodności opisu w zbiorze i w .DAT"},
    {"cue-order", "czasy nie po kolei"},
    {"cue-outside", "czasy poza nagraniem"},
    {"envelope-missing", "bez obwiedni .OBW"},
    {"envelope-stale", "z nieaktualną obwiednią .OBW"},
    {"foreign-journal", "obce dzienniki zapisu (nietknięte)"},
    {"hours-dropped", "długie nagrania z czasami zapisanymi bez godzin"},
    {"orphan", "zbiory .DAT/.OBW bez nagrania"},
    {"bad-name", "nazwy, których katalog nie pokaże"},
    {"loudness", "poza oknem głośności"},
}};

struct Finding {
    std::string file;  // host path
    Kind kind;
    std::string message;  // UTF-8
    // Further members of its JSON object: names and figures as JSON ("-23.00", "null").
    std::vector<std::pair<const char*, std::string>> figures = {};
};

// One entry of the walk: a recording to check, or a finding already known from its name.
struct Entry {
    std::string path;
    bool recording = false;
    std::optional<Finding> finding;
    std::string winPath;  // of a recording
};

std::string errorText(int code) {
    return win1250ToUtf8(services::ErrorText(code)) + " (błąd " + std::to_string(code) + ")";
}

std::string quoted(const std::string& mazovia) {
    return "\"" + mazoviaToUtf8(mazovia) + "\"";
}

std::string timeText(int32_t ms) {
    return ms == -1 ? "brak" : services::FormatCueTime(ms);
}

Finding describe(const std::string& file, const d::HealthFinding& h) {
    switch (h.Kind) {
        case d::HealthKind::Unreadable:
            return {file, Kind::Unreadable,
                    (h.Field == ".DAT" ? "nie można odczytać opisu .DAT: "
                                       : "nie można odczytać nagrania: ") +
                        errorText(h.Error)};
        case d::HealthKind::Unsupported:
            return {file, Kind::Unsupported, "program go nie opisze: " + win1250ToUtf8(h.Reason)};
        case d::HealthKind::NoSidecar:
            return {file, Kind::NoSidecar, "brak opisu .DAT"};
        case d::HealthKind::Disagreement: {
            // Cue times come as their texts (empty when unset), other fields as stored.
            const bool time =
                h.Field.size() > 2 && h.Field.compare(h.Field.size() - 2, 2, "Ms") == 0;
            auto value = [time](const std::string& v) {
                return time ? (v.empty() ? std::string("brak") : v) : quoted(v);
            };
            return {file, Kind::Disagreement,
                    "opis w zbiorze i w .DAT różni się: " + h.Field + " " + value(h.ChunkValue) +
                        " w zbiorze, " + value(h.SidecarValue) + " w .DAT"};
        }
        case d::HealthKind::CueOrder:
            return {file, Kind::CueOrder,
                    "nowy początek " + h.Field + " " + timeText(h.Ms) + " po nowym końcu " +
                        h.Other + " " + timeText(h.LimitMs)};
        case d::HealthKind::CueOutside:
            return {file, Kind::CueOutside,
                    "czas " + h.Field + " " + timeText(h.Ms) + " poza nagraniem (" +
                        timeText(h.LimitMs) + ")"};
        case d::HealthKind::EnvelopeMissing:
            return {file, Kind::EnvelopeMissing, "brak obwiedni .OBW"};
        case d::HealthKind::EnvelopeStale:
            return {file, Kind::EnvelopeStale, "obwiednia .OBW starsza niż nagranie"};
        case d::HealthKind::HoursDropped:
            return {file, Kind::HoursDropped,
                    "czasy zapisane bez godzin: długość " + timeText(h.Ms) + " w opisie, " +
                        timeText(h.LimitMs) + " naprawdę" +
                        (h.Field.empty() ? std::string()
                                         : "; " + h.Field + " na końcu (naprawi: sonvera-tool "
                                                            "mend-hours)")};
        case d::HealthKind::ForeignJournal:
            return {file, Kind::ForeignJournal,
                    "obcy dziennik zapisu " + win1250ToUtf8(h.Field) + " (" + h.Reason +
                        "): niczego nie zmieniono, zapisy opisu są wstrzymane; usuń go, "
                        "jeśli nie jest dziennikiem trwającego zapisu"};
    }
    return {file, Kind::Unreadable, ""};
}

// The entries below one directory in name order: its recordings, companions without a
// recording, names the catalog cannot show; then, with recursive, its sub-directories.
void walk(const std::string& dir, bool recursive, std::vector<Entry>& out, std::ostream& err,
          bool& failed) {
    std::vector<d::LibraryName> names;
    if (const int e = d::CheckDirectoryNames(dir, names); e != 0) {
        unreadableDirectory(err, dir, e);
        failed = true;
        return;
    }
    std::vector<std::string> subdirs;
    for (d::LibraryName& n : names) {
        switch (n.Kind) {
            case d::NameKind::Recording:
                out.push_back({n.HostPath, true, std::nullopt, std::move(n.WinPath)});
                break;
            case d::NameKind::SubDirectory:
                if (recursive) subdirs.push_back(n.HostPath);
                break;
            case d::NameKind::Orphan:
                out.push_back({n.HostPath, false,
                               Finding{n.HostPath, Kind::Orphan,
                                       n.Extension == ".DAT" ? "opis .DAT bez nagrania obok"
                                                             : "obwiednia .OBW bez nagrania obok"},
                               {}});
                break;
            case d::NameKind::BadName:
                out.push_back({n.HostPath, false,
                               Finding{n.HostPath, Kind::BadName,
                                       "nazwa, której katalog nie pokaże (znaki niedozwolone w "
                                       "Windows albo spoza strony kodowej 1250)"},
                               {}});
                break;
        }
    }
    for (const std::string& sub : subdirs) walk(sub, recursive, out, err, failed);
}

}  // namespace

int scan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ToolOptions& options) {
    const std::optional<BatchArgs> a =
        parseBatchArgs(args, err, {.noOperands = "brak katalogu", .helpHint = false});
    if (!a) return kExitUsage;
    const bool json = a->has("--json"), recursive = a->has("--recursive");

    bool failed = false;
    std::vector<Entry> entries;
    for (const std::string& p : a->operands) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            walk(p, recursive, entries, err, failed);
        } else if (fs::is_regular_file(p, ec) && isRecordingExtension(p)) {
            entries.push_back({p, true, std::nullopt, WindowsPathOfHost(p)});
        } else {
            err << "sonvera-tool: " << p << ": nie ma takiego katalogu ani nagrania\n";
            failed = true;
        }
    }

    std::vector<std::string> names;
    std::size_t recordings = 0;
    for (const Entry& e : entries) {
        names.push_back(e.path);
        if (e.recording) ++recordings;
    }
    // Each recording's findings in its own slot: the checks run on every core, and the
    // findings are put together in the order of the walk afterwards.
    std::vector<std::vector<Finding>> foundPer(entries.size());
    const LoudnessWindow window = readLoudnessWindow(err);
    ToolIndex index = openToolIndex(library::IndexDatabase::Mode::ExistingOnly, err, false);
    // The stored analyses under what is scanned, read at once: no question to the database
    // for each recording.
    std::unordered_map<std::string, library::StoredAnalysis> analysed;
    if (index.store) {
        for (const std::string& p : a->operands) {
            std::error_code ec;
            const fs::path dir = fs::is_directory(p, ec) ? fs::path(p) : fs::path(p).parent_path();
            analysed.merge(index.store->RowsUnder(dir.empty() ? std::string(".") : dir.string()));
        }
    }
    auto work = [&](std::size_t i) {
        const Entry& e = entries[i];
        std::vector<Finding> found;
        if (e.finding) {
            found.push_back(*e.finding);
        } else {
            // The sidecar, the envelope and the journal are looked up with one check of the
            // directory between them (the batch makes each file one look-up step); its names
            // come from the resolver's table of it, which the walk filled.
            const std::string& winPath = e.winPath;
            std::optional<platform::FileStamp> stamp;
            for (const d::HealthFinding& h : d::CheckRecordingHealth(winPath, &stamp))
                found.push_back(describe(e.path, h));
            // Loudness outside the station's window, for recordings analyse has a fresh
            // result of (the recording as it was opened for the check).
            if (const auto a = stamp ? library::FreshIn(analysed, e.path, *stamp) : std::nullopt) {
                const std::string why = outsideWindow(*a, window);
                if (!why.empty()) {
                    found.push_back({e.path, Kind::Loudness, why,
                                     {{"integratedLufs", figureJson(a->IntegratedLufs)},
                                      {"truePeakDbtp", figureJson(a->TruePeakDbtp)}}});
                }
            }
        }
        ItemResult r;
        for (const Finding& f : found) {
            if (!json) r.out += f.file + ": " + f.message + "\n";
        }
        foundPer[i] = std::move(found);
        return r;
    };
    runBatch(names, work, out, err, batchOptionsFor(options, true));
    std::vector<Finding> findings;
    for (std::vector<Finding>& found : foundPer)
        findings.insert(findings.end(), std::make_move_iterator(found.begin()),
                        std::make_move_iterator(found.end()));

    std::array<std::size_t, kKindCount> counts{};
    for (const Finding& f : findings) ++counts[static_cast<std::size_t>(f.kind)];
    if (json) {
        // The findings one a line, then the summary on a line of its own.
        JsonWriter w;
        w.beginObject().key("findings").beginArray();
        for (const Finding& f : findings) {
            w.lineBreak().beginObject();
            w.key("file").string(f.file);
            w.key("kind").string(kKinds[static_cast<std::size_t>(f.kind)].first);
            w.key("message").string(f.message);
            for (const auto& [name, figure] : f.figures) w.key(name).raw(figure);
            w.endObject();
        }
        w.endArray().lineBreak().key("summary").beginObject();
        w.key("recordings").number(static_cast<long long>(recordings));
        w.key("findings").number(static_cast<long long>(findings.size()));
        w.key("kinds").beginObject();
        for (std::size_t k = 0; k < kKindCount; ++k)
            if (counts[k] != 0) w.key(kKinds[k].first).number(static_cast<long long>(counts[k]));
        out << w.endObject().endObject().endObject().text() << "\n";
    } else {
        out << "Nagrań: " << recordings << ", uwag: " << findings.size();
        for (std::size_t k = 0; k < kKindCount; ++k)
            if (counts[k] != 0) out << "; " << kKinds[k].second << ": " << counts[k];
        out << "\n";
    }
    if (failed) return kExitFileError;
    return findings.empty() ? kExitOk : kExitFindings;
}

}  // namespace tool::internal
