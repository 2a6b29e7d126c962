// sonvera-tool index and find: the library search from the command line. index brings the
// workstation's index up to date with directories (every file checked); find refreshes what
// changed under a directory and prints the recordings that match, best first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "library/searchquery.h"
#include "library/searchstore.h"
#include "services/texthelpers.h"
#include "tool/commands.h"
#include "tool/jsonwriter.h"
#include "tool/loudness.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool::internal {

namespace {

// The most find prints: far more than a screen, bounded all the same.
constexpr std::size_t kFindLimit = 1'000'000;

// The lines for the index's log (SQLite's own words, English): beside the index, never on
// the operator's screen. Appended; a link there is not followed.
void writeIndexLog(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const std::string index = library::DefaultIndexPath();
    if (index.empty()) return;
    const int fd = ::open((index + ".log").c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string text;
    for (const std::string& l : lines)
        text += std::string(stamp) + " sonvera-tool[" + std::to_string(::getpid()) + "] " + l + "\n";
    // A log that cannot be written loses its lines; the operator has the reason already.
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

// The Polish lines of the log (an index moved aside) for the operator too.
void reportLog(const std::vector<std::string>& lines, std::ostream& err) {
    for (const std::string& l : lines) {
        if (l.rfind("indeks ", 0) == 0 && l.find("SQLite:") == std::string::npos)
            err << "sonvera-tool: " << l << "\n";
    }
    writeIndexLog(lines);
}

// "12 katalogów, 340/1200 nagrań" on a terminal while the index is brought up to date.
library::RefreshOptions refreshOptions(const ToolOptions& options, std::ostream& err,
                                       bool& shown) {
    library::RefreshOptions r;
    r.threads = options.threads;
    if (options.progress) {
        r.progress = [&err, &shown](const library::RefreshProgress& p) {
            err << "\r\033[Kkatalogi: " << p.directories << "  nagrania: " << p.read << "/"
                << p.toRead << std::flush;
            shown = true;
        };
    }
    return r;
}

void reportRefresh(const library::RefreshStats& stats, std::ostream& err, bool shown) {
    if (shown) err << "\r\033[K" << std::flush;
    for (const std::string& e : stats.errors) err << "sonvera-tool: " << e << "\n";
}

std::string timeText(int32_t ms) {
    return ms < 0 ? std::string("-") : services::FormatCueTime(ms);
}


std::string csvField(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (const char c : v) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string optionalFigure(const std::optional<double>& v) {
    return v ? figureJson(*v) : std::string("null");
}

void printText(const std::vector<library::IndexedRecording>& found, std::ostream& out) {
    for (const library::IndexedRecording& r : found) {
        const std::string& title = r.Field("Tyt");
        const std::string& performer = r.Field("Wyk");
        out << (title.empty() ? "(bez tytułu)" : title) << " — "
            << (performer.empty() ? "-" : performer) << "  " << timeText(r.durationMs)
            << "  wstęp " << timeText(r.IntroMs()) << "  " << r.path << "\n";
    }
}

void printJson(const std::vector<library::IndexedRecording>& found, std::ostream& out) {
    static const std::pair<const char*, const char*> kFields[] = {
        {"title", "Tyt"},  {"performer", "Wyk"}, {"composer", "Kom"}, {"author", "Aut"},
        {"publisher", "Wyd"}, {"year", "Rok"},   {"code", "Kod"},     {"category", "Ktg"},
        {"mood", "Nas"},   {"bpm", "Bpm"},       {"album", "Pta"},
    };
    JsonWriter w;
    w.beginArray();
    for (const library::IndexedRecording& r : found) {
        w.beginObject().key("file").string(r.path);
        for (const auto& [key, field] : kFields) w.key(key).string(r.Field(field));
        w.key("durationMs").number(r.durationMs).key("introMs");
        if (r.IntroMs() < 0) {
            w.null();
        } else {
            w.number(r.IntroMs());
        }
        w.key("integratedLufs").raw(optionalFigure(r.lufs));
        w.key("truePeakDbtp").raw(optionalFigure(r.truePeak));
        w.endObject();
    }
    out << w.endArray().text() << "\n";
}

// UTF-8 with a byte order mark (so that LibreOffice and Excel take it as UTF-8), commas,
// CRLF line ends, quotes as RFC 4180 has them.
void printCsv(const std::vector<library::IndexedRecording>& found, std::ostream& out) {
    out << "\xEF\xBB\xBF" << "Tytuł,Wykonawca,Kompozytor,Autor,Wydawca,Rok,Kod,Czas\r\n";
    for (const library::IndexedRecording& r : found) {
        for (const char* f : {"Tyt", "Wyk", "Kom", "Aut", "Wyd", "Rok", "Kod"})
            out << csvField(r.Field(f)) << ",";
        out << services::FormatRoundedTime(r.durationMs) << "\r\n";
    }
}

}  // namespace

int indexLibrary(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ToolOptions& options) {
    (void)out;
    const std::optional<BatchArgs> a = parseBatchArgs(args, err, {.noOperands = "brak katalogu"});
    if (!a) return kExitUsage;
    const std::vector<std::string>& dirs = a->operands;
    bool shown = false;
    library::RefreshOptions r = refreshOptions(options, err, shown);
    r.recursive = a->has("--recursive");
    const library::IndexRefresh done = library::RefreshKeptIndex(dirs, r);
    reportRefresh(done.stats, err, shown);
    reportLog(done.log, err);
    if (!done.failure.empty()) {
        err << "sonvera-tool: indeks nie został uaktualniony: " << done.failure << "\n";
        return kExitFileError;
    }
    err << "sonvera-tool: indeks: " << done.recordings << " nagrań, odczytano "
        << done.stats.recordingsRead << ", usunięto " << done.stats.recordingsRemoved << "\n";
    return done.stats.errors.empty() ? kExitOk : kExitFileError;
}

int find(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ToolOptions& options) {
    const std::optional<BatchArgs> a = parseBatchArgs(args, err, {.noValue = "bez katalogu"});
    if (!a) return kExitUsage;
    enum class Format { Text, Json, Csv } format = Format::Text;
    for (const auto& [option, value] : a->options) {
        if (option == "--json") format = Format::Json;
        if (option == "--csv") format = Format::Csv;
    }
    const std::string in = a->value("--in") ? *a->value("--in") : std::string(".");
    std::string why;
    const std::optional<library::SearchQuery> query =
        library::ParseSearchTerms(a->operands, why);
    if (!query) return wrongUse(err, "find: " + why);
    // A directory that is not there is a typo, not a library with nothing in it: no report
    // (not even a CSV header) is written.
    struct stat st {};
    if (::stat(in.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err << "sonvera-tool: find: " << in << ": "
            << (::stat(in.c_str(), &st) != 0 ? "nie ma takiego katalogu" : "to nie jest katalog")
            << "\n";
        return kExitFileError;
    }
    bool shown = false;
    const library::LibrarySearch search =
        library::SearchLibrary({in}, *query, kFindLimit, refreshOptions(options, err, shown));
    reportRefresh(search.stats, err, shown);
    reportLog(search.log, err);
    if (!search.error.empty()) {
        err << "sonvera-tool: find: " << search.error << "\n";
        return kExitFileError;
    }
    if (!search.notUpdated.empty()) err << "sonvera-tool: " << search.notUpdated << "\n";
    const std::vector<library::IndexedRecording>& found = search.found;
    switch (format) {
        case Format::Json:
            printJson(found, out);
            break;
        case Format::Csv:
            printCsv(found, out);
            break;
        case Format::Text:
            printText(found, out);
            if (found.empty()) err << "Nie znaleziono nagrań w " << in << " i niżej\n";
            break;
    }
    return search.stats.errors.empty() ? kExitOk : kExitFileError;
}

}  // namespace tool::internal
