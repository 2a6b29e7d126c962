// Directory scanning, sorting and size formatting for the catalog list.
#include "catalog/scandir.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalogsettings.h"
#include "catalog/rowtexts.h"
#include "platform/codepage.h"
#include "platform/dirlisting.h"
#include "platform/doserror.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace catalog {

namespace {

using platform::pl;

// Attributes that keep a file out of the list: only ordinary files are listed.
constexpr uint32_t kNotListedFile =
    platform::faDirectory | platform::faHidden | platform::faSysFile | platform::faVolumeID;

// The scan's listing of the current directory, kept from scan to scan (a large directory's
// names and records fill some megabytes, which then need no fresh memory each time); its
// directory is let go after each scan.
platform::DirectoryListing scanListing;

void fillEntry(TInfoZb& e, const platform::SearchRec& found, bool isDirectory) {
    SplitEntryName(found.name, isDirectory, e.Name, e.Ext);
    e.Time = found.time;
    e.Size = found.size;  // 64-bit: a file beyond 2 GB keeps its real size
    e.Attr = found.attr;
    e.Marked = false;
}

// Puts table[first..last] into the order the selection sort below would leave it in, without
// its n^2 comparisons:
//
//   for i := first to last: m := the first position of the smallest key in i..last;
//                           exchange entries i and m.
//
// With the keys ranked, step i always takes the lowest position still holding the lowest
// remaining rank, and the entry it displaces from i moves to that position. Each rank keeps
// a min-heap of the positions holding it; since every position below i is final, the entry
// at i is the top of its rank's heap, so both heap updates are a pop and a push.
// The first eight bytes of a text as a number that orders as the texts do (byte-wise, a
// shorter text first): most comparisons of a sort end there, without touching the texts.
uint64_t orderPrefix(const std::string& s) {
    uint64_t v = 0;
    const std::size_t n = std::min<std::size_t>(s.size(), 8);
    for (std::size_t i = 0; i < n; ++i)
        v |= uint64_t{static_cast<unsigned char>(s[i])} << (56 - 8 * i);
    return v;
}

// Indices 0..n-1 in the order of their texts (ties in index order when stable).
std::vector<int> orderOfTexts(const std::vector<const std::string*>& texts) {
    const int n = static_cast<int>(texts.size());
    std::vector<uint64_t> prefix(n);
    for (int i = 0; i < n; ++i) prefix[i] = orderPrefix(*texts[i]);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (prefix[a] != prefix[b]) return prefix[a] < prefix[b];
        const int c = texts[a]->compare(*texts[b]);
        return c < 0 || (c == 0 && a < b);
    });
    return order;
}

std::vector<int> orderOfKeys(const std::vector<std::string>& keys) {
    std::vector<const std::string*> texts;
    texts.reserve(keys.size());
    for (const std::string& k : keys) texts.push_back(&k);
    return orderOfTexts(texts);
}

template <class Number>
std::vector<int> orderOfKeys(const std::vector<Number>& keys) {
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    return order;
}

// Returns true when no two keys are equal (the order is then the keys' order, whatever
// order the entries came in).
template <class Key>
bool selectionOrder(EntryTable& table, int first, int last, const std::vector<Key>& keys) {
    const int n = last - first + 1;
    if (n < 2) return true;
    const std::vector<int> byKey = orderOfKeys(keys);
    std::vector<int> rank(n);
    int ranks = 0;
    for (int k = 0; k < n; ++k) {
        if (k > 0 && keys[byKey[k - 1]] < keys[byKey[k]]) ++ranks;
        rank[byKey[k]] = ranks;
    }
    ++ranks;
    // The heaps side by side in one array: a rank's heap holds as many positions as entries
    // have that rank, and only shrinks (its own steps) or trades one for one (displacements),
    // so each keeps its place [start, start + size).
    std::vector<int> start(ranks + 1, 0);
    for (int p = 0; p < n; ++p) ++start[rank[p] + 1];
    for (int r = 0; r < ranks; ++r) start[r + 1] += start[r];
    std::vector<int> size(ranks, 0);
    std::vector<int> heap(n);
    for (int p = 0; p < n; ++p) heap[start[rank[p]] + size[rank[p]]++] = p;  // ascending: a heap
    const auto later = std::greater<int>();
    auto popMin = [&](int r) {
        int* h = heap.data() + start[r];
        std::pop_heap(h, h + size[r], later);
        return h[--size[r]];
    };
    int i = 0;
    for (int r = 0; r < ranks; ++r) {
        while (size[r] > 0) {
            const int m = size[r] == 1 ? heap[start[r] + --size[r]] : popMin(r);
            if (m != i) {
                const int d = rank[i];
                popMin(d);  // that is i itself
                int* h = heap.data() + start[d];
                h[size[d]++] = m;
                std::push_heap(h, h + size[d], later);
                std::swap(table[first + i], table[first + m]);
                std::swap(rank[i], rank[m]);
            }
            ++i;
        }
    }
    return ranks == n;
}

bool sortByText(EntryTable& table, int first, int last, bool extOnly) {
    if (last - first < 1) return true;
    std::vector<std::string> keys;
    keys.reserve(last - first + 1);
    for (int i = first; i <= last; ++i) {
        const TInfoZb& e = table[i];
        keys.push_back(services::UpperCasedAscii(extOnly ? e.Ext : e.Name + e.Ext));
    }
    return selectionOrder(table, first, last, keys);
}

template <class Number>
bool sortByNumber(EntryTable& table, int first, int last, Number TInfoZb::*field) {
    if (last - first < 1) return true;
    std::vector<Number> keys;
    keys.reserve(last - first + 1);
    for (int i = first; i <= last; ++i) keys.push_back(table[i].*field);
    return selectionOrder(table, first, last, keys);
}

// SortEntries, telling whether the files' keys were all different.
bool sortEntries(CatalogState& st, EntryTable& table) {
    sortByText(table, st.DriveCount + 1, st.DirEnd, false);
    const int first = st.DirEnd + 1;
    switch (st.SortMode) {
        case sortType:
            return sortByText(table, first, st.Total, true);
        case sortDate:
            return sortByNumber(table, first, st.Total, &TInfoZb::Time);
        case sortSize:
            return sortByNumber(table, first, st.Total, &TInfoZb::Size);
        default:
            return sortByText(table, first, st.Total, false);
    }
}

}  // namespace

void SplitEntryName(const std::string& found, bool isDirectory, std::string& name,
                    std::string& ext) {
    const std::size_t dot = found.substr(0, 12).find('.');
    if (dot == std::string::npos || (isDirectory && dot == 0)) {
        name = found;
        ext.clear();
    } else {
        name = found.substr(0, dot);
        ext = found.substr(dot);
    }
}

int SplitExtensionList(const std::string& extensions, std::string items[MaxExtensionItems]) {
    if (extensions.empty()) return 0;
    int count = 0;
    std::size_t start = 0;
    while (count < MaxExtensionItems) {
        const std::size_t colon = extensions.find(':', start);
        items[count++] = extensions.substr(
            start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return count;
}

void SortEntries(CatalogState& st, EntryTable& table) {
    (void)sortEntries(st, table);  // whether keys repeat matters to the scan only
}

void SortEntries() {
    SortEntries(State, Entries);
}

namespace {

// The drives above the directories in a drive's root, when the settings list them: every
// letter with a disk but the current one. Their count.
int listDrives(const CatalogState& st, EntryTable& table, const CatalogSettings& set) {
    int j = 0;
    if (st.CurDir.size() == 2 && set.CzyDyski) {
        for (char letter = 'C'; letter <= 'Z'; ++letter) {
            if (letter == st.CurDir[0]) continue;
            if (platform::diskSize(letter) <= 0) continue;
            ++j;
            table[j].Name = std::string{letter, ':'};
            table[j].Attr = platform::faDirectory;
        }
    }
    return j;
}

// One pass over the current directory: names and types from readdir, one fstatat for each
// entry that is listed, and the same entries in the same order as a search per kind would
// give (each search sorted by name, a file matching two items listed twice).
class DirectoryScan {
public:
    DirectoryScan(EntryTable& table, const CatalogSettings& set, int listed)
        : table_(table), set_(set), names_(scanListing.names()), count_(listed) {
        readable_ = scanListing.read(platform::currentDirectory()) == platform::errNone;
    }
    ~DirectoryScan() { scanListing.closeDirectory(); }
    DirectoryScan(const DirectoryScan&) = delete;
    DirectoryScan& operator=(const DirectoryScan&) = delete;

    int count() const { return count_; }
    // The directory holds more than the table lists.
    bool overflow() const { return overflow_; }
    std::size_t nameCount() const { return names_.size(); }

    // The parent and the sub-directories, as the settings ask, in name order.
    void listDirectories();
    // The files of each extension item after the directories (again from there when called
    // again). In nameOrder, each item's files in name order; else as the directory gives
    // them, which is the same order after the sort wherever its keys are distinct.
    void listFiles(const std::string& pattern, const std::string* items, int itemCount,
                   bool nameOrder);

private:
    // The given names in name order (ties by position), as the searches list them.
    std::vector<int> inNameOrder(const std::vector<int>& subset) const {
        std::vector<const std::string*> texts;
        texts.reserve(subset.size());
        for (int i : subset) texts.push_back(&names_[i].name);
        std::vector<int> order = orderOfTexts(texts);
        for (int& o : order) o = subset[o];
        return order;
    }
    // Only a directory, or a name whose type only a stat tells, can be listed as either
    // kind; a name starting with "." is hidden and never listed.
    bool mayBe(int i, platform::EntryKind kind) const {
        const platform::ListedName& n = names_[i];
        return n.name[0] != '.' && (n.kind == kind || n.kind == platform::EntryKind::Unknown);
    }
    // The next row of the table, or false (and overflow) when it is full.
    bool add(const platform::SearchRec& f, bool isDirectory) {
        if (count_ >= EntryTable::Capacity) {
            overflow_ = true;
            return false;
        }
        fillEntry(table_[++count_], f, isDirectory);
        return true;
    }
    void listFilesOf(const std::string& mask, bool nameOrder);

    EntryTable& table_;
    const CatalogSettings& set_;
    const std::vector<platform::ListedName>& names_;
    bool readable_ = false;
    int count_;
    bool overflow_ = false;
    int filesFrom_ = 0;
    bool overflowBeforeFiles_ = false;
    std::vector<int> byName_;  // every name, in name order; made when first needed
};

void DirectoryScan::listDirectories() {
    if (readable_ && (set_.CzyNadkatalog || set_.CzyPodkatalogi)) {
        constexpr int kParent = -1;
        std::vector<int> dirs;
        for (int i = 0; i < static_cast<int>(names_.size()); ++i)
            if (mayBe(i, platform::EntryKind::Directory)) dirs.push_back(i);
        dirs = inNameOrder(dirs);
        if (scanListing.hasDotEntries()) {
            const auto at =
                std::lower_bound(dirs.begin(), dirs.end(), std::string(".."),
                                 [&](int i, const std::string& v) { return names_[i].name < v; });
            dirs.insert(at, kParent);
        }
        for (int i : dirs) {
            std::optional<platform::SearchRec> f;
            if (i == kParent) {
                if (!set_.CzyNadkatalog) continue;
                f = scanListing.dotDotEntry();
            } else {
                if (!set_.CzyPodkatalogi) continue;
                f = scanListing.describe(i);
                if (!f || f->attr != platform::faDirectory) continue;
            }
            if (!add(*f, true)) break;
        }
    }
    filesFrom_ = count_;
    overflowBeforeFiles_ = overflow_;
}

void DirectoryScan::listFiles(const std::string& pattern, const std::string* items, int itemCount,
                              bool nameOrder) {
    count_ = filesFrom_;
    overflow_ = overflowBeforeFiles_;
    if (nameOrder && byName_.empty()) {
        std::vector<int> all(names_.size());
        std::iota(all.begin(), all.end(), 0);
        byName_ = inNameOrder(all);
    }
    for (int k = 0; readable_ && k < itemCount && !overflow_; ++k)
        listFilesOf(pattern + items[k], nameOrder);
}

void DirectoryScan::listFilesOf(const std::string& mask, bool nameOrder) {
    if (mask.find_first_of("*?") == std::string::npos) {
        // No wildcard: one name looked up as the search does it.
        std::vector<platform::SearchRec> found;
        // Nothing found (18) or an unreadable directory lists nothing.
        (void)platform::findFiles(mask, platform::faReadOnly | platform::faArchive, found);
        for (const platform::SearchRec& f : found) {
            if (f.attr & kNotListedFile) continue;
            if (!add(f, false)) break;
        }
        return;
    }
    const platform::WildcardMask wild(mask);
    for (std::size_t x = 0; x < names_.size(); ++x) {
        const int i = nameOrder ? byName_[x] : static_cast<int>(x);
        if (!mayBe(i, platform::EntryKind::File) || !wild.matches(names_[i])) continue;
        const std::optional<platform::SearchRec> f = scanListing.describe(i);
        if (!f || (f->attr & kNotListedFile)) continue;
        if (!add(*f, false)) break;
    }
}

}  // namespace

void ScanDirectory(const std::string& pattern, const std::string& extensions) {
    CatalogState& st = State;
    EntryTable& table = Entries;
    table.clear();
    DropRowTexts();  // a new listing: the rows are read afresh
    st.DriveCount = listDrives(st, table, Settings);

    DirectoryScan scan(table, Settings, st.DriveCount);
    scan.listDirectories();
    st.DirEnd = scan.count();

    std::string items[MaxExtensionItems];
    const int itemCount = SplitExtensionList(extensions, items);
    // Where the sort by name finds no two keys equal, the order the files come in does not
    // matter, so they are first taken as the directory gives them and put in name order only
    // when keys repeat. Where the table may overflow (each item can list every name once), the
    // order decides which files are listed: name order from the start then.
    const bool directoryOrderFirst =
        st.SortMode != sortType && st.SortMode != sortDate && st.SortMode != sortSize &&
        static_cast<std::size_t>(st.DirEnd) +
                (scan.nameCount() + 1) * static_cast<std::size_t>(itemCount) <=
            static_cast<std::size_t>(EntryTable::Capacity);
    scan.listFiles(pattern, items, itemCount, !directoryOrderFirst);
    st.Total = scan.count();
    const bool distinct = sortEntries(st, table);
    if (directoryOrderFirst && !distinct) {
        scan.listFiles(pattern, items, itemCount, true);
        st.Total = scan.count();
        SortEntries(st, table);
    }
    // Whatever did not fit would otherwise go unnoticed: the operator is told once per scan.
    if (scan.overflow()) {
        services::ShowInfo(
            pl("Katalog zawiera więcej zbiorów niż można pokazać"),
            pl("(pokazano ") + std::to_string(st.Total - st.DirEnd) + pl(" zbiorów)"));
    }
    CheckDirectoryLimits();
}

ScannedNamesScope::ScannedNamesScope() = default;
ScannedNamesScope::~ScannedNamesScope() = default;

void CheckDirectoryLimits() {
    const CatalogState& st = State;
    const CatalogSettings& set = Settings;
    if (services::IsOnNetworkDrive(st.CurDir, set.DyskOstatni)) return;
    const int files = st.Total - st.DirEnd;
    if (set.MaxNum > 0 && files > set.MaxNum) {
        services::ShowInfo(pl("Liczba zbiorów w katalogu (") + std::to_string(files) +
                               pl(") większa od założonej (") + std::to_string(set.MaxNum) + ")",
                           pl("Proszę uporządkować katalog"));
    }
    const int64_t freeMb = platform::diskFree(platform::currentDrive()) / 1048576;
    if (set.MinRozm > 0 && freeMb < set.MinRozm) {
        services::ShowInfo(pl("Wolny rozmiar dysku (") + std::to_string(freeMb) +
                               pl("MB) mniejszy od założonego (") + std::to_string(set.MinRozm) +
                               "MB)",
                           pl("Proszę uporządkować katalog"));
    }
}

void FormatSize(int64_t bytes, std::string& number, std::string& unit) {
    int64_t whole = 0;
    int64_t fraction = 0;
    if (bytes < 0) {
        whole = 0;
        unit = " B";
    } else if (bytes < 1024) {
        whole = bytes;
        unit = " B";
    } else {
        int64_t divisor = 1024;
        unit = " KB";
        if (bytes >= 1073741824) {
            divisor = 1073741824;
            unit = " GB";
        } else if (bytes >= 1048576) {
            divisor = 1048576;
            unit = " MB";
        }
        whole = bytes / divisor;
        fraction = (bytes % divisor) * 1000 / divisor;
    }
    const std::string wholeText = std::to_string(whole).substr(0, 4);
    std::string fractionText = std::to_string(fraction);
    fractionText.insert(0, 3 - std::min<std::size_t>(3, fractionText.size()), '0');
    if (whole == 0 && fraction == 0) {
        number = "0";
    } else if (fraction == 0) {
        number = wholeText;
    } else if (whole == 0) {
        number = "0," + fractionText;
    } else {
        number = wholeText + "," + fractionText;
    }
    if (number.size() < 8) number.insert(0, 8 - number.size(), ' ');
}

}  // namespace catalog
