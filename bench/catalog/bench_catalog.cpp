// How long the catalog takes to list a directory of 7990 recordings, each with its .DAT and
// .OBW beside it as a station's are: the whole scan (search,
// table, sort) in each sort mode, the scan with the rows' lookups prepared, the sort alone, the plain selection sort it replaces, and the
// limit: the same directory read bare (readdir, a stat per recording, the names sorted).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../common/ratioreport.h"
#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/scandir.h"
#include "platform/filesystem.h"
#include "services/texthelpers.h"

namespace {

// As many recordings as the catalog's table holds beside the parent entry and a few drives:
// the scan timed is a whole one, not one cut short by a full table.
constexpr int kFiles = 7990;
constexpr char kDrive = 'K';

// A directory of 7990 recordings (three in four .WAV, then .MP2 and .MP3), each with a .DAT
// sidecar and an .OBW envelope, with sizes and dates that repeat, as a station's archive
// does; mapped as drive K: and made current.
class Archive {
public:
    Archive() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "sonvera-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        root_ = tmpl;
        std::mt19937 rng(8000);
        const auto now = std::filesystem::file_time_type::clock::now();
        for (int i = 0; i < kFiles; ++i) {
            const char* ext = i % 40 < 30 ? ".WAV" : i % 40 < 37 ? ".MP2" : ".MP3";
            // Unique names in no particular order, many sharing their first letters.
            char name[32];
            std::snprintf(name, sizeof name, "%c%c%05d%s", 'A' + static_cast<int>(rng() % 26),
                          'a' + static_cast<int>(rng() % 3), (i * 7919) % 100000, ext);
            const std::string path = root_ + "/" + name;
            std::ofstream(path).write("RIFF", static_cast<std::streamsize>(rng() % 5));
            std::filesystem::last_write_time(path, now - std::chrono::hours(rng() % 2000));
            const std::string base = path.substr(0, path.size() - 4);
            std::ofstream(base + ".DAT") << "Tyt=Nagranie\r\n";
            std::ofstream(base + ".OBW") << "OBW";
        }
        platform::mapDrive(kDrive, root_);
        if (platform::changeDirectory(std::string{kDrive, ':', '\\'}) != 0) std::abort();
        catalog::ResetCatalogSettings();
        catalog::State.CurDir = std::string{kDrive, ':'};
    }
    ~Archive() {
        (void)platform::changeDirectory("C:\\");  // C: is the host root; always there
        platform::mapDrive(kDrive, "");
        std::filesystem::remove_all(root_);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

Archive& archive() {
    static Archive a;
    return a;
}

void BM_ScanAndSort(benchmark::State& state) {
    archive();
    catalog::State.SortMode = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        catalog::ScanDirectory("*", ".WAV:.MP2:.MP3");
        benchmark::DoNotOptimize(catalog::State.Total);
    }
    state.counters["entries"] = catalog::State.Total;
}
BENCHMARK(BM_ScanAndSort)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

// What the first page after a scan adds once: the lookups of the rows' hooks prepared from
// the scan's listing (every name by its Windows form, exactly and folded).
void BM_ScanAndRowLookups(benchmark::State& state) {
    archive();
    catalog::State.SortMode = catalog::sortName;
    for (auto _ : state) {
        catalog::ScanDirectory("*", ".WAV:.MP2:.MP3");
        const catalog::ScannedNamesScope scanned;
        benchmark::DoNotOptimize(catalog::State.Total);
    }
}
BENCHMARK(BM_ScanAndRowLookups)->Unit(benchmark::kMillisecond);

void BM_SortOnly(benchmark::State& state) {
    archive();
    catalog::State.SortMode = catalog::sortName;
    catalog::ScanDirectory("*", ".WAV:.MP2:.MP3");
    auto scanned = std::make_unique<catalog::EntryTable>(catalog::Entries);
    catalog::State.SortMode = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        catalog::Entries = *scanned;
        state.ResumeTiming();
        catalog::SortEntries();
    }
}
BENCHMARK(BM_SortOnly)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_PlainSelectionSort(benchmark::State& state) {
    archive();
    catalog::State.SortMode = catalog::sortName;
    catalog::ScanDirectory("*", ".WAV:.MP2:.MP3");
    auto scanned = std::make_unique<catalog::EntryTable>(catalog::Entries);
    const int first = catalog::State.DirEnd + 1;
    const int last = catalog::State.Total;
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        catalog::Entries = *scanned;
        state.ResumeTiming();
        catalog::EntryTable& t = catalog::Entries;
        // Keys made once per entry, as the fast sort does, so only the n^2 differs.
        std::vector<std::string> text(last + 1);
        for (int i = first; i <= last; ++i)
            text[i] = services::UpperCasedAscii(mode == 2 ? t[i].Ext : t[i].Name + t[i].Ext);
        std::vector<int> order(last + 1);
        for (int i = first; i <= last; ++i) order[i] = i;
        // The selection sort the catalog always used, on indices: the first smallest key of
        // the rest is exchanged into place.
        auto byIndex = [&](auto keyOf) {
            for (int i = first; i <= last; ++i) {
                int m = i;
                for (int k = i + 1; k <= last; ++k)
                    if (keyOf(order[k]) < keyOf(order[m])) m = k;
                std::swap(order[i], order[m]);
            }
        };
        if (mode == 3) {
            byIndex([&](int i) { return t[i].Time; });
        } else if (mode == 4) {
            byIndex([&](int i) { return t[i].Size; });
        } else {
            byIndex([&](int i) -> const std::string& { return text[i]; });
        }
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_PlainSelectionSort)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

// The limit: the same directory read bare, once: readdir, one fstatat per recording, the
// names sorted.
void BM_BareListingAndSort(benchmark::State& state) {
    const std::string root = archive().root();
    for (auto _ : state) {
        struct Found {
            std::string name;
            off_t size;
            time_t time;
        };
        std::vector<Found> found;
        DIR* d = opendir(root.c_str());
        while (dirent* e = readdir(d)) {
            // Only what the catalog lists: the recordings, not their companions.
            const std::size_t n = std::strlen(e->d_name);
            if (n < 4) continue;
            const std::string ext(e->d_name + n - 4);
            if (ext != ".WAV" && ext != ".MP2" && ext != ".MP3") continue;
            struct stat st;
            if (fstatat(dirfd(d), e->d_name, &st, 0) == 0)
                found.push_back({e->d_name, st.st_size, st.st_mtime});
        }
        closedir(d);
        std::sort(found.begin(), found.end(),
                  [](const Found& a, const Found& b) { return a.name < b.name; });
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_BareListingAndSort)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(argc, argv,
                                     {{"scan + sort by name, 7990 recordings", "BM_ScanAndSort/1",
                                       "BM_BareListingAndSort", 1.2, true},
                                      {"scan + sort by date, 7990 recordings", "BM_ScanAndSort/3",
                                       "BM_BareListingAndSort", 1.2, true}});
}
