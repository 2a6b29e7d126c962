// A search of the library as find and "Szukaj" make it: the workstation's index opened,
// brought up to date under the directory searched and asked. Whatever goes wrong with the
// index, the answer is right or there is none: a damaged index is made again (and the search
// made again in it), and where the index cannot be written or read the search is made in an
// index in memory (reading the whole directory that time), saying in one line why.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "library/searchquery.h"
#include "library/searchstore.h"

namespace library {

struct LibrarySearch {
    std::vector<IndexedRecording> found;
    RefreshStats stats;  // of the refresh that gave the answer
    // The one line for the operator when the kept index could not be brought up to date or
    // asked (Polish: "indeks ... nie został uaktualniony: brak miejsca na dysku"); the answer
    // then came from memory. Empty when the kept index answered.
    std::string notUpdated;
    // Nothing could be searched (not even in memory): why, in Polish. found is then empty.
    std::string error;
    // For the log: an index moved aside, SQLite's own words of every failure.
    std::vector<std::string> log;
    bool cancelled = false;
};

LibrarySearch SearchLibrary(const std::string& hostRoot, const SearchQuery& query,
                            std::size_t limit, const RefreshOptions& options);

// What `index` does: the kept index brought up to date under roots (made again when it is
// damaged). failure is empty when every change was written; else the reason (Polish).
struct IndexRefresh {
    RefreshStats stats;
    std::size_t recordings = 0;  // readable recordings under the roots afterwards
    std::string failure;
    std::vector<std::string> log;
};
IndexRefresh RefreshKeptIndex(const std::vector<std::string>& hostRoots,
                              const RefreshOptions& options);

}  // namespace library
