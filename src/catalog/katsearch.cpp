// "Szukaj" in the catalog: the operator types what to look for, the workstation's index is
// brought up to date under the current directory on a worker thread (the screen draws the
// progress meanwhile and Esc stops it), and "Wyniki wyszukiwania" shows what was found. The
// recording chosen there becomes the catalog's: its directory is entered and the cursor put on
// it. The catalog's rows never read the index; only this command does.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "catalog/catalogpaths.h"
#include "catalog/catalogstate.h"
#include "catalog/dkatalog.h"
#include "catalog/searchresults.h"
#include "drawkit/colors.h"
#include "drawkit/grid.h"
#include "library/searchquery.h"
#include "library/searchstore.h"
#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/drivemap.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/texthelpers.h"

namespace catalog {

namespace {

using platform::pl;

// The longest text the box takes: the box's width is its length times 100.
constexpr int32_t kSearchBoxWidth = 120 * 100;

// How often the screen is drawn while the search runs: well within the tenth of a second an
// operator notices.
constexpr auto kProgressInterval = std::chrono::milliseconds(40);

struct SearchProgress {
    std::atomic<std::size_t> directories{0};
    std::atomic<std::size_t> read{0};
    std::atomic<std::size_t> toRead{0};
    std::atomic<bool> cancel{false};
};

struct SearchOutcome {
    std::vector<library::IndexedRecording> found;
    std::string error;       // UTF-8: nothing could be searched
    std::string notUpdated;  // UTF-8: the index could not be brought up to date (one line)
    std::vector<std::string> log;  // UTF-8: for the log (an index moved aside, SQLite's words)
    bool cancelled = false;
};

// What the worker does: the index opened on this thread, refreshed under root and asked (or,
// where it cannot be kept up to date, the directory read into one in memory).
SearchOutcome runSearch(const std::vector<std::string>& hostRoots,
                        const std::vector<std::string>& libraryRoots,
                        const library::SearchQuery& query, SearchProgress& progress) {
    SearchOutcome out;
    library::RefreshOptions options;
    options.otherMounts = libraryRoots;
    options.recursive = true;
    options.cancel = &progress.cancel;
    options.progress = [&progress](const library::RefreshProgress& p) {
        progress.directories = p.directories;
        progress.read = p.read;
        progress.toRead = p.toRead;
    };
    library::LibrarySearch search =
        library::SearchLibrary(hostRoots, query, kSearchHitsShown + 1, options);
    out.cancelled = search.cancelled;
    out.error = std::move(search.error);
    out.notUpdated = std::move(search.notUpdated);
    out.log = std::move(search.log);
    for (const std::string& e : search.stats.errors) out.log.push_back(e);
    out.found = std::move(search.found);
    return out;
}

// Swallows the operator's keys and presses while the search runs, so that no command of the
// catalog starts in the middle of it; Esc asks the search to stop.
class InputGate : public QObject {
public:
    explicit InputGate(std::atomic<bool>& cancel) : cancel_(cancel) {
        QApplication::instance()->installEventFilter(this);
    }
    ~InputGate() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) cancel_ = true;
                return true;
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::Close:
                return true;
            default:
                return QObject::eventFilter(object, event);
        }
    }

private:
    std::atomic<bool>& cancel_;
};

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    std::string a = text.substr(0, prefix.size());
    std::string b = prefix;
    services::UpperCaseAscii(a);
    services::UpperCaseAscii(b);
    return a == b;
}

// A directory as the list shows it: the path below the search's root, "." for the root itself,
// the whole path for one elsewhere. Both are compared with one backslash at the end ("C:" is
// how the catalog keeps a root).
std::string shownBelow(const std::string& dir, const std::string& rootWin) {
    auto slashed = [](std::string d) {
        if (d.empty() || d.back() != '\\') d += '\\';
        return d;
    };
    const std::string d = slashed(dir), root = slashed(rootWin);
    if (!startsWithNoCase(d, root)) return dir;
    if (d.size() == root.size()) return ".";
    return d.substr(root.size(), d.size() - root.size() - 1);
}

// The hits as the results window shows them; recordings with no Windows name (a name the
// catalog could not show either) are left out.
std::vector<SearchHit> hitsOf(const std::vector<library::IndexedRecording>& found,
                              const std::string& rootWin) {
    std::vector<SearchHit> hits;
    for (const library::IndexedRecording& r : found) {
        const std::optional<std::string> win = platform::windowsPathOf(r.path);
        if (!win) continue;
        const std::size_t slash = win->rfind('\\');
        if (slash == std::string::npos) continue;
        SearchHit h;
        h.title = platform::utf8ToWin1250(r.Field("Tyt"));
        h.performer = platform::utf8ToWin1250(r.Field("Wyk"));
        h.durationMs = r.durationMs;
        h.introMs = r.IntroMs();
        h.lufs = r.lufs;
        h.directory = win->substr(0, slash);
        h.fileName = win->substr(slash + 1);
        h.shownDirectory = shownBelow(h.directory, rootWin);
        hits.push_back(std::move(h));
        if (hits.size() > kSearchHitsShown) break;
    }
    return hits;
}

// The library's roots (host directories): every drive the configuration maps and every preset
// directory. A search of the whole library covers them; any search may enter them where they
// are file systems of their own.
std::vector<std::string> libraryRoots(const CatalogState& st) {
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (const std::optional<std::string> r = platform::driveRoot(letter)) roots.push_back(*r);
    }
    for (int i = 1; i <= PresetCount; ++i) {
        const std::string& dir = st.PresetDirs[static_cast<std::size_t>(i)].Adres;
        if (dir.empty()) continue;
        const platform::HostPath h = platform::resolvePath(withRootBackslash(dir));
        if (h.error == 0 && h.exists) roots.push_back(h.host);
    }
    return roots;
}

}  // namespace

void TKatalog::DrawSearchProgress(std::size_t directories, std::size_t read, std::size_t toRead) {
    const services::TRect r = drawkit::RectWH(14, 291, 504, 18);
    const std::string text = "Szukam: katalogi " + std::to_string(directories) + ", nagrania " +
                             std::to_string(read) + "/" + std::to_string(toRead) +
                             pl("  (Esc przerywa)");
    PiszPoleWklesleKolorE(r, drawkit::clBlack, drawkit::clBlack, drawkit::clWhite, text,
                          drawkit::clYellow);
}

void TKatalog::SearchCommand() {
    CatalogState& st = State;
    BUTTON_ON(buttons_[btnSzukaj]);
    struct Release {
        TKatalog& form;
        ~Release() { form.BUTTON_OFF(form.buttons_[btnSzukaj]); }
    } release{*this};

    // The prompt says where the search looks: the current directory and below, or with
    // Ctrl+F in place of Enter the whole library.
    const std::string rootWin = st.CurDir;
    services::EnteredText = st.SearchText;
    services::AskText(pl("Szukaj w ") + withRootBackslash(rootWin) +
                          pl(" i niżej (Ctrl+F: w całej bibliotece):"),
                      kSearchBoxWidth, 0);
    const bool asked = services::UiEvent.What == services::evCommand &&
                       services::UiEvent.Code == services::cmdAccept;
    const bool whole = services::EnteredTextWider;
    const std::string typed = services::EnteredText;
    services::ClearEvent();
    if (!asked) return;
    st.SearchText = typed;

    std::string why;
    const std::optional<library::SearchQuery> query =
        library::ParseSearchTerms(library::SplitSearchLine(platform::win1250ToUtf8(typed)), why);
    if (!query) {
        services::ShowError(pl("Tak szukać nie można"), platform::utf8ToWin1250(why));
        services::ClearEvent();
        return;
    }
    const platform::HostPath root = platform::resolvePath(withRootBackslash(rootWin));
    if (root.error != 0 || !root.exists) {
        services::ShowErrorCode(root.error != 0 ? root.error : platform::errPathNotFound);
        services::ClearEvent();
        return;
    }

    const std::vector<std::string> library = libraryRoots(st);
    const std::vector<std::string> roots = whole ? library : std::vector<std::string>{root.host};
    const std::string scope = whole ? pl("w całej bibliotece")
                                    : pl("w ") + withRootBackslash(rootWin) + pl(" i niżej");

    // The worker searches; this thread draws its progress and keeps the window alive.
    auto progress = std::make_shared<SearchProgress>();
    SearchOutcome outcome;
    {
        const InputGate gate(progress->cancel);
        std::future<SearchOutcome> job =
            std::async(std::launch::async, [roots, library, q = *query, progress] {
                return runSearch(roots, library, q, *progress);
            });
        DrawSearchProgress(0, 0, 0);
        QCoreApplication::processEvents();
        while (job.wait_for(kProgressInterval) != std::future_status::ready) {
            DrawSearchProgress(progress->directories, progress->read, progress->toRead);
            QCoreApplication::processEvents();
        }
        outcome = job.get();
    }
    DrawInfoLine();
    for (const std::string& line : outcome.log)
        services::WriteLogLine("Szukaj: " + platform::utf8ToWin1250(line));
    if (!outcome.notUpdated.empty())
        services::WriteLogLine("Szukaj: " + platform::utf8ToWin1250(outcome.notUpdated));
    if (outcome.cancelled) return;
    if (!outcome.error.empty()) {
        services::ShowError(pl("Indeksu nagrań nie można otworzyć"),
                            platform::utf8ToWin1250(outcome.error));
        services::ClearEvent();
        return;
    }
    // A search of the whole library shows each directory whole.
    std::vector<SearchHit> hits = hitsOf(outcome.found, whole ? std::string() : rootWin);
    const bool more = hits.size() > kSearchHitsShown;
    if (more) hits.resize(kSearchHitsShown);
    if (hits.empty()) {
        services::ShowInfo(pl("Nie znaleziono nagrań ") + scope,
                           outcome.notUpdated.empty()
                               ? typed
                               : typed + " (" + platform::utf8ToWin1250(outcome.notUpdated) + ")");
        services::ClearEvent();
        return;
    }

    TSearchResults results(this);
    results.Open(typed, std::move(hits), more, platform::utf8ToWin1250(outcome.notUpdated));
    if (!results.Finished()) results.exec();
    const std::optional<std::size_t> chosen = results.Chosen();
    if (!chosen) return;  // Esc: the catalog stays as it was
    const SearchHit hit = results.Hits()[*chosen];
    const std::string remembered = platform::currentDirectory();
    const platform::DosError err = platform::changeDirectory(withRootBackslash(hit.directory));
    if (err != 0) {
        services::ShowErrorCode(err);
        (void)platform::changeDirectory(remembered);  // back where it was; err is shown
        services::ClearEvent();
        return;
    }
    ShowNewDirectory(hit.fileName);
    DrawInfoLine();
}

}  // namespace catalog
