// sonvera-tool trim: the new start and new end a recording's leading and trailing silence
// suggest, stored with --apply through the same accept and save as `set`. A fresh result of
// analyse (the same threshold, the recording unchanged since) is used without a decode.
#include <cmath>
#include <optional>
#include <ostream>

#include "audio/silencefinder.h"
#include "descriptions/accept.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "services/dialogs.h"
#include "services/texthelpers.h"
#include "tool/batch.h"
#include "tool/commands.h"
#include "tool/loudness.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

namespace d = descriptions;

namespace {

struct Suggestion {
    std::optional<audio::SoundBounds> sound;
    std::string error;  // UTF-8; the audio could not be read
};

// The cue edit that stores the bounds: new start and new end, and the fades moved inside
// them when they would fall outside.
d::DescriptionEdit trimEdit(const d::SygnalType& s, const audio::SoundBounds& b) {
    d::DescriptionEdit edit;
    edit.Times.emplace_back(&d::SygnalType::NwPMs, b.StartMs);
    edit.Times.emplace_back(&d::SygnalType::NwKMs, b.EndMs);
    if (s.FInMs < b.StartMs || s.FInMs > b.EndMs)
        edit.Times.emplace_back(&d::SygnalType::FInMs, b.StartMs);
    if (s.FOuMs < b.StartMs || s.FOuMs > b.EndMs)
        edit.Times.emplace_back(&d::SygnalType::FOuMs, b.EndMs);
    return edit;
}

}  // namespace

int trim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ToolOptions& options) {
    double threshold = audio::kDefaultSilenceThresholdDb;
    auto thresholdProblem = [&threshold](const OptionInfo&, const std::string& v) {
        char* end = nullptr;
        threshold = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0' || !std::isfinite(threshold) || threshold >= 0 ||
            threshold < -120)
            return "próg " + v + " (decybele poniżej pełnej skali, np. -45)";
        return std::string();
    };
    const std::optional<BatchArgs> a = parseBatchArgs(
        args, err,
        {.noOperands = "brak zbioru", .helpHint = false, .valueProblem = thresholdProblem});
    if (!a) return kExitUsage;
    const bool apply = a->has("--apply");
    bool failed = false;
    const std::vector<std::string> files = expandRecordings(a->operands, false, err, failed);

    // The bounds analyse found at the same threshold are taken while the recording is as it
    // was then: no decode. Otherwise the audio is read, on every core; what is stored is
    // stored one file at a time, in order, by this thread (the description code shares its
    // state).
    const ToolIndex index = threshold == audio::kDefaultSilenceThresholdDb
                                ? openToolIndex(library::IndexDatabase::Mode::ExistingOnly, err, false)
                                : ToolIndex{};
    std::vector<std::optional<Suggestion>> found(files.size());
    auto analyse = [&](std::size_t i) {
        Suggestion sg;
        const std::string win = WindowsPathOfHost(files[i]);
        try {
            if (win.empty()) throw std::runtime_error("ścieżka poza dyskami programu");
            const auto stored = freshAnalysis(index.store.get(), files[i], win);
            if (stored && stored->SoundKnown) {
                if (stored->SoundStartMs >= 0)
                    sg.sound = audio::SoundBounds{stored->SoundStartMs, stored->SoundEndMs};
                found[i] = sg;
                return ItemResult{};
            }
            sg.sound = audio::FindRecordingSound(win, threshold);
        } catch (const std::exception& e) {
            sg.error = e.what();
        }
        found[i] = sg;
        return ItemResult{};
    };
    if (runBatch(files, analyse, out, err, batchOptionsFor(options, true))) failed = true;

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        const Suggestion& sg = *found[i];
        if (!sg.error.empty()) {
            err << "sonvera-tool: " << file << ": nie można odczytać dźwięku: " << sg.error << "\n";
            failed = true;
            continue;
        }
        if (!sg.sound) {
            out << file << ": sama cisza, czasy bez zmian\n";
            continue;
        }
        out << file << ": nowy początek " << services::FormatCueTime(sg.sound->StartMs)
            << ", nowy koniec " << services::FormatCueTime(sg.sound->EndMs);
        if (!apply) {
            out << "\n";
            continue;
        }
        const std::optional<std::string> winPath = windowsPathFor(file, err);
        const int rc =
            winPath
                ? editRecording(
                      file, *winPath,
                      [&](const d::SygnalType& s) { return std::optional(trimEdit(s, *sg.sound)); },
                      err)
                : kExitFileError;
        out << (rc == kExitOk ? ", zapisane\n" : ", nie zapisane\n");
        if (rc != kExitOk) failed = true;
    }
    return failed ? kExitFileError : kExitOk;
}

}  // namespace tool::internal
