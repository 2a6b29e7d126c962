// sonvera-tool import: fills empty description fields from the tags other programs wrote into
// a recording (ID3v2, ID3v1, LIST/INFO) and saves through the same accept and save as `set`.
// The tags themselves are never changed.
#include <optional>
#include <ostream>
#include <sstream>

#include "descriptions/accept.h"
#include "descriptions/foreigntags.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "platform/codepage.h"
#include "tool/batch.h"
#include "tool/commands.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

namespace d = descriptions;

namespace {

// A text that is no description: empty, or the placeholder the loader puts into the title
// of a recording without a sidecar.
bool emptyField(const d::OpisType& opis, d::OpisMember m, bool foreignTitle) {
    const std::string& v = opis.*m;
    if (m == &d::OpisType::Tyt) return v.empty() || v == "Nie ma opisu" || foreignTitle;
    return v.empty();
}

// A file's tags as read before its save: nothing when its path has no Windows form (the save
// then says so).
std::optional<d::ForeignTags> tagsOf(const std::string& file) {
    const std::string win = WindowsPathOfHost(file);
    if (win.empty()) return std::nullopt;
    return d::ReadForeignTags(win);
}

ItemResult importOne(const std::string& file, bool overwrite,
                     const std::optional<d::ForeignTags>& read) {
    std::ostringstream err;
    const std::optional<std::string> winPath = windowsPathFor(file, err);
    if (!winPath || !read) return ItemResult::failure(err.str());
    const d::ForeignTags& tags = *read;
    if (tags.Error != 0) {
        fileError(err, file, tags.Error);
        return ItemResult::failure(err.str());
    }

    std::string done, notes;
    bool refused = false;
    // Decided on the description as loaded for the save, so nothing typed meanwhile is lost.
    auto edit = [&](const d::SygnalType& s) -> std::optional<d::DescriptionEdit> {
        struct Source {
            const char* name;
            d::OpisMember member;
            const std::string& value;
        };
        // The comment goes to the keywords, which only a WAVE file's description chunk keeps.
        const Source sources[] = {
            {"Tyt", &d::OpisType::Tyt, tags.Title},    {"Wyk", &d::OpisType::Wyk, tags.Performer},
            {"Pta", &d::OpisType::Pta, tags.Album},    {"Rok", &d::OpisType::Rok, tags.Year},
            {"Kom", &d::OpisType::Kom, tags.Composer}, {"Key", &d::OpisType::Key, tags.Comment},
        };
        d::DescriptionEdit change;
        for (const Source& src : sources) {
            if (src.value.empty()) continue;
            if (src.member == &d::OpisType::Key && s.Kind != d::kindWav) {
                notes += "; komentarz pominięty (opis zbioru MPEG go nie przechowuje)";
                continue;
            }
            const d::ShortText& current = d::CurrentOpis.*src.member;
            if (!overwrite && !emptyField(d::CurrentOpis, src.member, tags.ForeignInfoChunk))
                continue;
            std::string stored, why;
            if (!descriptionText(src.value, stored, why)) {
                err << "sonvera-tool: " << file << ": " << src.name << " \"" << src.value
                    << "\": " << why << ", pole pominięte\n";
                refused = true;
                continue;
            }
            if (stored.substr(0, current.capacity()) == current.str()) continue;
            if (stored.size() > current.capacity()) {
                notes += std::string("; ") + src.name + " obcięte do " +
                         std::to_string(current.capacity()) + " znaków";
            }
            change.Texts.emplace_back(src.member, stored);
            done += (done.empty() ? "" : ", ") + std::string(src.name) + "=" +
                    mazoviaToUtf8(stored.substr(0, current.capacity()));
        }
        if (change.Texts.empty()) return std::nullopt;
        return change;
    };
    const int rc = editRecording(file, *winPath, edit, err);
    ItemResult r;
    r.err = err.str();
    r.failed = rc != kExitOk || refused;
    if (rc == kExitOk)
        r.out = file + ": " + (done.empty() ? "nic do przeniesienia" : done) + notes + "\n";
    return r;
}

}  // namespace

int importTags(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const ToolOptions& options) {
    const std::optional<BatchArgs> a =
        parseBatchArgs(args, err, {.noOperands = "brak zbioru", .helpHint = false});
    if (!a) return kExitUsage;
    const bool overwrite = a->has("--overwrite");
    bool failed = false;
    const std::vector<std::string> files = expandRecordings(a->operands, false, err, failed);
    // The tags are read on every core; the saves share the description code's state (its
    // questions and answers): one file at a time, in order.
    std::vector<std::optional<d::ForeignTags>> tags(files.size());
    BatchOptions reading = batchOptionsFor(options, false);
    if (runBatch(
            files,
            [&](std::size_t i) {
                tags[i] = tagsOf(files[i]);
                return ItemResult{};
            },
            out, err, reading))
        failed = true;
    BatchOptions saving = batchOptionsFor(options, true);
    saving.threads = 1;
    if (runBatch(
            files, [&](std::size_t i) { return importOne(files[i], overwrite, tags[i]); }, out,
            err, saving))
        failed = true;
    return failed ? kExitFileError : kExitOk;
}

}  // namespace tool::internal
