// sonvera-tool envelope make: the ".OBW" envelope files the cue editor draws, made from the
// recordings' audio.
#include <map>
#include <ostream>
#include <sstream>

#include "audio/audiofilereader.h"
#include "audio/envelopemaker.h"
#include "descriptions/envelope.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/texthelpers.h"
#include "tool/batch.h"
#include "tool/commands.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

namespace d = descriptions;

namespace {

std::string pointsText(std::size_t n) {
    // Polish plural: 1 punkt, 2-4 punkty (not 12-14), else punktów.
    const std::size_t tens = n % 100, ones = n % 10;
    // Examples: 1 gives "1 punkt", 3 and 22 give "punkty", 12 gives "punktów" because tens is 12,
    // 0 and 101 give "punktów" because ones is neither 2 to 4 nor n equal to 1.
    const char* word = n == 1                                                 ? "punkt"
                       : (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) ? "punkty"
                                                                              : "punktów";
    return std::to_string(n) + " " + word;
}

// Returns a result with only an out line when the envelope is left alone, and a failure with err
// lines when the stamp, the audio or the write fails; nothing is written unless the audio was read
// whole.
ItemResult makeOne(const std::string& file, bool force) {
    ItemResult r;
    std::ostringstream err;
    const std::optional<std::string> winPath = windowsPathFor(file, err);
    if (!winPath) return ItemResult::failure(err.str());
    const d::EnvelopeCheck check = d::CheckEnvelope(*winPath);
    // With a failed check (Error not 0) neither skip applies, so the envelope is made again just
    // as with --force.
    if (!force && check.Error == 0) {
        if (check.State == d::EnvelopeState::Fresh) {
            r.out = file + ": obwiednia aktualna\n";
            return r;
        }
        if (check.State == d::EnvelopeState::Foreign) {
            r.out = file + ": obwiednia z innego programu, zostawiona (--force ją zastąpi)\n";
            return r;
        }
    }
    // The recording's stamp is taken before its audio is read: should it change meanwhile,
    // the envelope made now reads as stale afterwards, never as fresh.
    d::EnvelopeHeader header;
    // The stamp goes straight into the header, so the written envelope carries the recording's
    // state as it was before reading.
    if (platform::DosError e = platform::fileStamp(*winPath, header.Recording)) {
        fileError(err, file, e);
        return ItemResult::failure(err.str());
    }
    audio::RecordingEnvelope env;
    try {
        // Any exception from reading the audio turns into a failure line for this file alone; the
        // batch goes on with the others.
        env = audio::MakeEnvelope(*winPath);
    } catch (const std::exception& e) {
        return ItemResult::failure("sonvera-tool: " + file + ": nie można odczytać dźwięku: " +
                                   e.what() + "; obwiednia nie powstała\n");
    }
    header.SampleRate = env.SampleRate;
    header.Channels = env.Channels;
    if (platform::DosError e = d::WriteEnvelope(*winPath, header, env.Points)) {
        return ItemResult::failure("sonvera-tool: " + file + ": obwiedni nie można zapisać: " +
                                   win1250ToUtf8(services::ErrorText(e)) + " (błąd " +
                                   std::to_string(e) + ")\n");
    }
    // Any state but Missing counts as remade: Stale, or Fresh and Foreign when --force let the
    // envelope be replaced.
    const bool remade = check.State != d::EnvelopeState::Missing;
    r.out = file + (remade ? ": obwiednia odnowiona, " : ": obwiednia zrobiona, ") +
            pointsText(env.Points.size()) + "\n";
    return r;
}

}  // namespace

// Parses the flags, expands the paths, drops every recording whose envelope name is already taken,
// and runs the rest as a batch with a progress line.
int envelopeMake(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ToolOptions& options) {
    const std::optional<BatchArgs> a =
        parseBatchArgs(args, err, {.noOperands = "brak zbioru albo katalogu"});
    if (!a) return kExitUsage;
    const bool force = a->has("--force");
    bool failed = false;
    const std::vector<std::string> files =
        expandRecordings(a->operands, a->has("--recursive"), err, failed);

    // A.WAV and A.MP3 in one directory would share A.OBW: the first one named makes it.
    std::vector<std::string> names;
    // Keys are upper-cased so that two envelope paths differing only in ASCII letter case count as
    // one name.
    std::map<std::string, std::string> owners;  // envelope's Windows path, upper-cased
    for (const std::string& f : files) {
        const std::string win = WindowsPathOfHost(f);
        // A file whose path has no Windows form skips the name check and goes to the batch, where
        // makeOne reports it through windowsPathFor.
        if (!win.empty()) {
            const std::string key = services::UpperCasedAscii(d::EnvelopePathOf(win));
            const auto [it, inserted] = owners.emplace(key, f);
            // A skipped file sets failed, so the exit code is kExitFileError even when every other
            // file succeeds.
            if (!inserted) {
                err << "sonvera-tool: " << f << ": pominięty, obwiednię o tej nazwie ma już "
                    << it->second << "\n";
                failed = true;
                continue;
            }
        }
        names.push_back(f);
    }

    if (runBatch(
            names, [&](std::size_t i) { return makeOne(names[i], force); }, out, err,
            batchOptionsFor(options, true)))
        failed = true;
    return failed ? kExitFileError : kExitOk;
}

}  // namespace tool::internal
