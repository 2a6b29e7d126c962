// The library's search with its answers to a damaged, read-only, full or busy index; see
// searchstore.h.
#include "library/searchstore.h"

#include <algorithm>
#include <optional>

namespace library {

namespace {

// Moves the log lines the connection gathered since the last take onto the caller's log; a
// SearchIndex without a database has none to give.
void takeLog(SearchIndex& index, std::vector<std::string>& log) {
    if (!index.db) return;
    for (std::string& line : index.db->TakeLog()) log.push_back(std::move(line));
}

// Builds the operator's line, e.g. path "/c/index.sqlite" and reason "brak miejsca na dysku" give
// "indeks /c/index.sqlite nie został uaktualniony: brak miejsca na dysku; wyniki z odczytu
// katalogów".
std::string notUpdatedLine(const std::string& path, const std::string& reason) {
    return "indeks " + path + " nie został uaktualniony: " + reason +
           "; wyniki z odczytu katalogów";
}

// The roots with those below another left out (they are searched with it).
std::vector<std::string> outermost(std::vector<std::string> roots) {
    // Sorting puts a root before the roots that extend it, so a root only needs comparing with the
    // last one kept: {"/m/b/c", "/m", "/m/b"} sorts to "/m", "/m/b", "/m/b/c" and keeps only "/m".
    std::sort(roots.begin(), roots.end());
    std::vector<std::string> out;
    for (const std::string& r : roots) {
        // A duplicate counts as below; the appended "/" keeps "/mx" from being taken as below
        // "/m", and everything is below "/".
        const bool below = !out.empty() && (out.back() == "/" || r == out.back() ||
                                            r.rfind(out.back() + "/", 0) == 0);
        if (!below) out.push_back(r);
    }
    return out;
}

// The hits under every root, one root after another.
std::optional<std::vector<IndexedRecording>> findUnder(SearchStore& store,
                                                       const std::vector<std::string>& roots,
                                                       const SearchQuery& query,
                                                       std::size_t limit) {
    // limit goes to each root's Find separately, so with several roots the result can hold more
    // than limit hits; one root that fails discards the hits already gathered.
    std::vector<IndexedRecording> all;
    for (const std::string& r : roots) {
        std::optional<std::vector<IndexedRecording>> found = store.Find(r, query, limit);
        if (!found) return std::nullopt;
        for (IndexedRecording& f : *found) all.push_back(std::move(f));
    }
    return all;
}

// Why the index could not be asked just now, and whether it is damaged (then made again).
std::string takeFailure(SearchIndex& index, bool& damaged) {
    const std::optional<SqlFailure> f = index.db->TakeFailure();
    // Damaged when this connection has ever seen damage, even if the failure taken now is another
    // one.
    damaged = index.db->Damaged() || (f && f->Damaged());
    // With no failure kept, a generic reason stands in so the operator's line is never empty.
    return f ? f->Reason() : std::string("indeksu nie można zapytać");
}

}  // namespace

LibrarySearch SearchLibrary(const std::vector<std::string>& hostRoots, const SearchQuery& query,
                            std::size_t limit, const RefreshOptions& options) {
    LibrarySearch out;
    const std::vector<std::string> roots = outermost(hostRoots);
    std::string why, notice;
    SearchIndex index = OpenSearchIndex(false, why, notice);
    if (!notice.empty()) out.log.push_back(notice);
    // Fixed before the loop, so the reason's prefix check below compares against the index that
    // was first opened, or the default place when none opened.
    const std::string path = index.db ? index.db->Path() : DefaultIndexPath();
    // The kept index first; made again once when it turns out damaged.
    for (int attempt = 0; index.store && attempt < 2; ++attempt) {
        out.stats = index.store->Refresh(roots, options);
        takeLog(index, out.log);
        if (out.stats.cancelled) {
            out.cancelled = true;
            return out;
        }
        std::optional<std::vector<IndexedRecording>> found;
        bool damaged = out.stats.damaged;
        if (out.stats.storeFailure.empty()) {
            found = findUnder(*index.store, roots, query, limit);
            takeLog(index, out.log);
            if (found) {
                out.found = std::move(*found);
                return out;
            }
            why = takeFailure(index, damaged);
        } else {
            why = out.stats.storeFailure;
        }
        // A failure that is not damage, or damage on the remade index, goes straight to the search
        // from memory.
        if (!damaged || attempt == 1) break;
        notice.clear();
        if (!RemakeSearchIndex(index, why, notice)) break;
        if (!notice.empty()) out.log.push_back(notice);
        // A successful remake clears the reason, so a reason left after the loop comes only from
        // the last pass.
        why.clear();
    }
    // From memory: the directory read as it is now.
    out.notUpdated = why.rfind(path, 0) == 0 ? why + "; wyniki z odczytu katalogów"
                                             : notUpdatedLine(path, why);
    // Releases the kept index before the directories are read into the memory index.
    index = SearchIndex{};
    SearchIndex memory = OpenMemoryIndex();
    if (!memory.store) {
        out.error = "nie można szukać: brak pamięci na indeks";
        return out;
    }
    // The memory index starts empty, so this refresh reads every recording under the roots.
    out.stats = memory.store->Refresh(roots, options);
    if (out.stats.cancelled) {
        out.cancelled = true;
        return out;
    }
    takeLog(memory, out.log);
    if (!out.stats.storeFailure.empty()) {
        out.error = "nie można szukać: " + out.stats.storeFailure + " (indeks w pamięci)";
        return out;
    }
    std::optional<std::vector<IndexedRecording>> found =
        findUnder(*memory.store, roots, query, limit);
    takeLog(memory, out.log);
    if (!found) {
        out.error = "nie można szukać: indeks w pamięci zawiódł";
        return out;
    }
    out.found = std::move(*found);
    return out;
}

IndexRefresh RefreshKeptIndex(const std::vector<std::string>& hostRoots,
                              const RefreshOptions& options) {
    IndexRefresh out;
    std::string why, notice;
    SearchIndex index = OpenSearchIndex(false, why, notice);
    if (!notice.empty()) out.log.push_back(notice);
    for (int attempt = 0; index.store && attempt < 2; ++attempt) {
        out.stats = index.store->Refresh(hostRoots, options);
        takeLog(index, out.log);
        if (out.stats.cancelled) return out;
        bool damaged = out.stats.damaged;
        if (out.stats.storeFailure.empty()) {
            // Any root whose count fails makes the pass fail, and its reason is taken from the
            // connection as for a failed search.
            std::size_t total = 0;
            bool counted = true;
            for (const std::string& r : hostRoots) {
                const std::optional<std::size_t> n = index.store->CountUnder(r);
                if (!n) {
                    counted = false;
                    break;
                }
                total += *n;
            }
            takeLog(index, out.log);
            if (counted) {
                out.recordings = total;
                return out;
            }
            why = takeFailure(index, damaged);
        } else {
            why = out.stats.storeFailure;
        }
        if (!damaged || attempt == 1) break;
        notice.clear();
        if (!RemakeSearchIndex(index, why, notice)) break;
        if (!notice.empty()) out.log.push_back(notice);
        why.clear();
    }
    // Computed after the loop, so a remade index's path is the one named.
    const std::string path = index.db ? index.db->Path() : DefaultIndexPath();
    // A reason that already starts with the path is not prefixed with it again.
    out.failure = why.rfind(path, 0) == 0 ? why : path + ": " + why;
    return out;
}

}  // namespace library
