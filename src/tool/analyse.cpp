// sonvera-tool analyse: the one analysis pass over recordings that have no fresh result in
// the index: loudness, true peak, silence bounds, and the envelope where it is missing or
// stale (written exactly as envelope make writes it). The recording and its sidecar are only
// read.
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "audio/recordinganalysis.h"
#include "descriptions/envelope.h"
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

namespace {

library::StoredAnalysis storedOf(const audio::RecordingAnalysis& a,
                                 const platform::FileStamp& stamp) {
    library::StoredAnalysis s;
    s.Recording = stamp;
    s.IntegratedLufs = a.Loudness.IntegratedLufs;
    s.RangeLu = a.Loudness.RangeLu;
    s.TruePeakDbtp = a.Loudness.TruePeakDbtp;
    s.SamplePeakDbfs = a.Loudness.SamplePeakDbfs;
    s.SoundKnown = a.SoundKnown;
    if (a.Sound) {
        s.SoundStartMs = a.Sound->StartMs;
        s.SoundEndMs = a.Sound->EndMs;
    }
    return s;
}

// "I=-23.0 LUFS  LRA=4.2 LU  TP=-1.3 dBTP  peak=-1.5 dBFS  cisza 00:00.120 / 03:14.880  PATH"
std::string resultLine(const std::string& file, const library::StoredAnalysis& a) {
    std::string silence;
    if (a.SoundStartMs >= 0) {
        silence = "cisza " + services::FormatCueTime(a.SoundStartMs) + " / " +
                  services::FormatCueTime(a.SoundEndMs);
    } else {
        silence = a.SoundKnown ? "sama cisza" : "cisza nieznana";
    }
    return "I=" + figureText(a.IntegratedLufs) + " LUFS  LRA=" + figureText(a.RangeLu) +
           " LU  TP=" + figureText(a.TruePeakDbtp) + " dBTP  peak=" + figureText(a.SamplePeakDbfs) +
           " dBFS  " + silence + "  " + file + "\n";
}

std::string resultJson(const std::string& file, const library::StoredAnalysis& a) {
    JsonWriter w;
    w.beginObject().key("file").string(file);
    w.key("integratedLufs").raw(figureJson(a.IntegratedLufs));
    w.key("rangeLu").raw(figureJson(a.RangeLu));
    w.key("truePeakDbtp").raw(figureJson(a.TruePeakDbtp));
    w.key("samplePeakDbfs").raw(figureJson(a.SamplePeakDbfs));
    for (const auto& [name, ms] : {std::pair{"soundStartMs", a.SoundStartMs},
                                   std::pair{"soundEndMs", a.SoundEndMs}}) {
        w.key(name);
        if (ms < 0) {
            w.null();
        } else {
            w.number(ms);
        }
    }
    return w.endObject().text();
}

struct Job {
    bool force = false;
    bool ownsEnvelope = true;  // false: another recording of this batch has its name
    library::AnalysisStore* store = nullptr;
};

// Analyses one recording (unless the index has it fresh and its envelope needs nothing);
// fills the result and, for --json, the object.
ItemResult analyseOne(const std::string& file, const Job& job, std::string& object) {
    ItemResult r;
    std::ostringstream err;
    const std::optional<std::string> winPath = windowsPathFor(file, err);
    auto failure = [&](const std::string& text) {
        r.err = err.str() + text;
        r.failed = true;
        return r;
    };
    if (!winPath) return failure("");
    // The stamp is taken before the audio is read: should the recording change meanwhile,
    // what is kept reads as stale afterwards, never as fresh.
    platform::FileStamp stamp;
    if (platform::DosError e = platform::fileStamp(*winPath, stamp)) {
        fileError(err, file, e);
        return failure("");
    }
    const d::EnvelopeCheck check = d::CheckEnvelope(*winPath, &stamp);
    const bool writeEnvelope =
        job.ownsEnvelope && check.Error == 0 &&
        (check.State == d::EnvelopeState::Missing || check.State == d::EnvelopeState::Stale);
    std::optional<library::StoredAnalysis> result;
    if (!job.force && !writeEnvelope && job.store) result = job.store->Fresh(file, stamp);
    if (!result) {
        audio::RecordingAnalysis analysis;
        try {
            analysis = audio::AnalyseRecording(*winPath);
        } catch (const std::exception& e) {
            return failure("sonvera-tool: " + file + ": nie można odczytać dźwięku: " + e.what() +
                           "\n");
        }
        result = storedOf(analysis, stamp);
        if (writeEnvelope) {
            d::EnvelopeHeader header;
            header.Recording = stamp;
            header.SampleRate = analysis.Envelope.SampleRate;
            header.Channels = analysis.Envelope.Channels;
            if (platform::DosError e =
                    d::WriteEnvelope(*winPath, header, analysis.Envelope.Points)) {
                err << "sonvera-tool: " << file
                    << ": obwiedni nie można zapisać: " << win1250ToUtf8(services::ErrorText(e))
                    << " (błąd " << e << ")\n";
                r.failed = true;
            }
        }
        if (job.store && !job.store->Put(file, *result))
            err << "sonvera-tool: " << file << ": wyniku nie można zapisać w indeksie\n";
    }
    r.out = resultLine(file, *result);
    object = resultJson(file, *result);
    r.err = err.str();
    return r;
}

}  // namespace

int analyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const ToolOptions& options) {
    const std::optional<BatchArgs> a =
        parseBatchArgs(args, err, {.noOperands = "brak zbioru albo katalogu"});
    if (!a) return kExitUsage;
    const bool force = a->has("--force"), json = a->has("--json");
    bool failed = false;
    const std::vector<std::string> files =
        expandRecordings(a->operands, a->has("--recursive"), err, failed);
    ToolIndex index = openToolIndex(library::IndexDatabase::Mode::Create, err, true);

    // A.WAV and A.MP3 in one directory would share A.OBW: the first one named makes it, as
    // envelope make does; the other is analysed all the same.
    std::vector<Job> jobs(files.size());
    std::map<std::string, std::string> owners;  // envelope's Windows path, upper-cased
    for (std::size_t i = 0; i < files.size(); ++i) {
        jobs[i].force = force;
        jobs[i].store = index.store.get();
        const std::string win = WindowsPathOfHost(files[i]);
        if (!win.empty())
            jobs[i].ownsEnvelope =
                owners.emplace(services::UpperCasedAscii(d::EnvelopePathOf(win)), files[i]).second;
    }

    std::vector<std::string> objects(files.size());
    std::ostringstream lines;  // with --json the lines are not printed
    if (runBatch(
            files, [&](std::size_t i) { return analyseOne(files[i], jobs[i], objects[i]); },
            json ? lines : out, err, batchOptionsFor(options, true)))
        failed = true;
    if (json) {
        // One object a line.
        JsonWriter list;
        list.beginArray();
        for (const std::string& o : objects)
            if (!o.empty()) list.lineBreak().raw(o);
        out << list.lineBreak().endArray().text() << "\n";
    }
    return failed ? kExitFileError : kExitOk;
}

}  // namespace tool::internal
