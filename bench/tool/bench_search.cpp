// The library search over a library of recordings (50 000 by default, in 50 directories, each
// with its sidecar), each figure beside what it must be compared with:
//  - building the index from nothing (`sonvera-tool index --recursive`) against
//    `sonvera-tool scan --recursive` of the same library;
//  - a refresh of an unchanged library (every recording's and sidecar's own stamp compared)
//    against a bare walk that lists the directories and stats every file on every core;
//  - queries against the warm index (a word, a field, a range, a combination) against the
//    same query written bare in SQL over the same tables (no disk check, no ranking work
//    beyond what the query itself asks).
//
// The library is made once in $TMPDIR/sonvera-bench-search (descriptions written by
// `sonvera-tool set` on a few hundred recordings of 42 seconds, then copied with their
// sidecars, the sound of each copy a hole in a sparse file);
// SONVERA_BENCH_LIBRARY sets its size.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/benchfiles.h"
#include "../common/ratioreport.h"
#include "library/indexdatabase.h"
#include "library/searchquery.h"
#include "library/searchstore.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

fs::path gDir;
constexpr int kDirs = 50;
constexpr int kTemplates = 400;

int librarySize() {
    const char* v = std::getenv("SONVERA_BENCH_LIBRARY");
    const int n = v != nullptr ? std::atoi(v) : 50000;
    return std::max(n, kDirs);
}

fs::path libraryDir() {
    return gDir / ("library" + std::to_string(librarySize()));
}

fs::path indexPath() {
    return gDir / ("index" + std::to_string(librarySize()) + ".sqlite");
}

using benchfiles::le32;
using benchfiles::writeFile;

// Quiet of the given length, 8 kHz mono, 16 bits.
std::string quietWave(int seconds) {
    const std::string pcm(static_cast<std::size_t>(seconds) * 16000, '\x01');
    const std::string fmt = "fmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(8000) +
                            le32(16000) + std::string("\x02\x00\x10\x00", 4);
    const std::string body = "WAVE" + fmt + "data" + le32(static_cast<uint32_t>(pcm.size())) + pcm;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

uint32_t getLe32(const std::string& s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// A copy of a WAVE file whose sound is a hole (a sparse file): 42 seconds of recording, as
// long as its cue times need, that take a few blocks of the disk. Every chunk but the sound
// is written as it is.
void writeSparseCopy(const std::string& wave, const fs::path& to) {
    std::size_t dataAt = 0, dataSize = 0;
    for (std::size_t at = 12; at + 8 <= wave.size();) {
        const uint32_t size = getLe32(wave, at + 4);
        if (wave.compare(at, 4, "data") == 0) {
            dataAt = at + 8;
            dataSize = size;
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (dataAt == 0) std::abort();
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    const std::size_t after = dataAt + dataSize + (dataSize & 1);
    bool ok = ::pwrite(fd, wave.data(), dataAt, 0) == static_cast<ssize_t>(dataAt);
    if (after < wave.size()) {
        ok = ok && ::pwrite(fd, wave.data() + after, wave.size() - after, static_cast<off_t>(after)) ==
                       static_cast<ssize_t>(wave.size() - after);
    } else {
        ok = ok && ::ftruncate(fd, static_cast<off_t>(wave.size())) == 0;
    }
    ::close(fd);
    if (!ok) std::abort();
}

std::string readAll(const fs::path& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) std::abort();
    std::string bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

void runTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    if (tool::RunTool(args, out, err) != 0) {
        std::fprintf(stderr, "bench_search: %s\n", err.str().c_str());
        std::abort();
    }
}

// Titles of two words of a vocabulary, performers, categories, tempi, years and intros, all
// varied so that each query below finds some hundreds.
void prepareLibrary() {
    const fs::path root = libraryDir();
    if (fs::exists(root / ".done")) return;
    fs::remove_all(root);
    const char* const first[] = {"Słoneczny", "Nocny", "Zimowy", "Wiosenny", "Złoty", "Srebrny",
                                 "Ostatni", "Pierwszy", "Wolny", "Cichy", "Gorący", "Żółty",
                                 "Łagodny", "Dziki", "Mały", "Wielki", "Jesienny", "Różowy",
                                 "Czarny", "Biały"};
    const char* const second[] = {"poranek", "walc", "tramwaj", "parasol", "księżyc", "wiatr",
                                  "ogień", "deszcz", "pociąg", "ptak", "świt", "list",
                                  "sen", "taniec", "blues", "most", "ogród", "żagiel", "port",
                                  "dzwon"};
    const char* const performers[] = {"Anna Nowak", "Jan Kowalski", "Zespół Łąka", "Beethoven",
                                      "Grażyna Źróbek", "Trio Śródmieście", "Marek Żak",
                                      "Chór Dziecięcy", "Piotr Łęcki", "Orkiestra Radiowa"};
    const char* const categories[] = {"PIOSENKA", "JINGIEL", "WYWIAD", "REKLAMA", "ZWIASTUN"};
    const fs::path templates = root / "templates";
    fs::create_directories(templates);
    const std::string wave = quietWave(42);
    for (int t = 0; t < kTemplates; ++t) {
        const fs::path wav = templates / ("T" + std::to_string(1000 + t) + ".WAV");
        writeFile(wav, wave);
        char intro[32];
        std::snprintf(intro, sizeof intro, "IntMs=%d", 1000 + (t * 977) % 40000);
        runTool({"set", wav.string(),
                 std::string("Tyt=") + first[t % 20] + " " + second[(t / 20) % 20],
                 std::string("Wyk=") + performers[t % 10], std::string("Ktg=") + categories[t % 5],
                 "Bpm=" + std::to_string(60 + (t * 7) % 120),
                 "Rok=" + std::to_string(1960 + (t * 3) % 65), intro});
    }
    std::vector<std::string> waves;
    for (int t = 0; t < kTemplates; ++t)
        waves.push_back(readAll(templates / ("T" + std::to_string(1000 + t) + ".WAV")));
    const int perDir = librarySize() / kDirs;
    int n = 0;
    for (int d = 0; d < kDirs; ++d) {
        const fs::path dir = root / "LIB" / ("K" + std::to_string(100 + d));
        fs::create_directories(dir);
        for (int i = 0; i < perDir; ++i, ++n) {
            const std::string from = "T" + std::to_string(1000 + n % kTemplates);
            const std::string to = "R" + std::to_string(100000 + i);
            writeSparseCopy(waves[static_cast<std::size_t>(n % kTemplates)], dir / (to + ".WAV"));
            if (fs::exists(templates / (from + ".DAT")))
                fs::copy_file(templates / (from + ".DAT"), dir / (to + ".DAT"));
        }
    }
    // An hour old: stamps a cache may trust, as a library at rest has (with nanoseconds, as a
    // local disk keeps them).
    const timespec hourAgo{time(nullptr) - 3600, 123456789};
    const timespec times[2] = {hourAgo, hourAgo};
    for (const auto& e : fs::recursive_directory_iterator(root / "LIB"))
        if (e.is_directory()) utimensat(AT_FDCWD, e.path().c_str(), times, 0);
    utimensat(AT_FDCWD, (root / "LIB").c_str(), times, 0);
    writeFile(root / ".done", "");
}

std::string lib() {
    return (libraryDir() / "LIB").string();
}

void BM_IndexFromNothing(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(indexPath());
        fs::remove(indexPath().string() + "-wal");
        fs::remove(indexPath().string() + "-shm");
        state.ResumeTiming();
        runTool({"index", "--recursive", lib()});
    }
}

void BM_ScanLibrary(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out, err;
        const int rc = tool::RunTool({"scan", "--recursive", lib()}, out, err);
        if (rc != 0 && rc != 3) state.SkipWithError(err.str().c_str());
    }
}

struct Warm {
    std::unique_ptr<library::IndexDatabase> db;
    std::unique_ptr<library::SearchStore> store;
};

Warm& warm() {
    static Warm w = [] {
        Warm x;
        x.db = library::IndexDatabase::Open(indexPath().string(),
                                            library::IndexDatabase::Mode::Create);
        if (!x.db) std::abort();
        x.store = std::make_unique<library::SearchStore>(*x.db);
        library::RefreshOptions o;
        o.recursive = true;
        x.store->Refresh({lib()}, o);  // brought up to date once, before anything is timed
        return x;
    }();
    return w;
}

void BM_RefreshUnchanged(benchmark::State& state) {
    Warm& w = warm();
    library::RefreshOptions o;
    o.recursive = true;
    for (auto _ : state) {
        const library::RefreshStats s = w.store->Refresh({lib()}, o);
        if (s.recordingsRead != 0 || s.directoriesRead != 0)
            state.SkipWithError("an unchanged library was read");
    }
}

// The least a refresh that compares every file's stamp can do: the directories listed, then
// every file in them stat'ed once, on every core.
void BM_BareParallelStat(benchmark::State& state) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::vector<std::string> files;
        std::vector<std::string> todo = {lib()};
        while (!todo.empty()) {
            const std::string dir = todo.back();
            todo.pop_back();
            DIR* d = opendir(dir.c_str());
            if (d == nullptr) continue;
            while (const dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                if (e->d_type == DT_DIR) {
                    todo.push_back(dir + "/" + e->d_name);
                } else {
                    files.push_back(dir + "/" + e->d_name);
                }
            }
            closedir(d);
        }
        std::atomic<std::size_t> next{0}, regular{0};
        auto worker = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                struct stat st {};
                if (stat(files[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++regular;
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
        worker();
        for (std::thread& t : pool) t.join();
        benchmark::DoNotOptimize(regular.load());
    }
}

struct QueryCase {
    const char* name;
    std::vector<std::string> terms;
    const char* bareSql;  // the same question in SQL; ?1 the library's root
    std::size_t limit = 500;
};

const QueryCase kQueries[] = {
    {"Word", {"ksiezyc"},
     "SELECT r.* FROM recordings r JOIN recordings_text t ON t.rowid = r.id WHERE"
     " recordings_text MATCH '\"ksiezyc\"*' AND r.readable = 1 AND substr(r.dir, 1, length(?1)) = ?1"
     " ORDER BY bm25(recordings_text), r.z_Tyt LIMIT 500"},
    {"Field", {"Wyk=lecki"},
     "SELECT r.* FROM recordings r WHERE r.readable = 1 AND instr(r.z_Wyk, 'lecki') > 0 AND"
     " substr(r.dir, 1, length(?1)) = ?1 ORDER BY r.z_Tyt LIMIT 500"},
    {"Range", {"IntMs=15..25"},
     "SELECT r.* FROM recordings r WHERE r.readable = 1 AND r.t_IntMs > 0 AND r.t_IntMs >= 15000"
     " AND r.t_IntMs <= 25000 AND substr(r.dir, 1, length(?1)) = ?1 ORDER BY r.z_Tyt LIMIT 500"},
    {"Combination", {"zloty", "Ktg=zwiastun", "Bpm=90..150", "IntMs=5..30"},
     "SELECT r.* FROM recordings r JOIN recordings_text t ON t.rowid = r.id WHERE"
     " recordings_text MATCH '\"zloty\"*' AND r.readable = 1 AND instr(r.z_Ktg, 'zwiastun') > 0"
     " AND r.f_Bpm <> '' AND CAST(r.f_Bpm AS REAL) BETWEEN 90 AND 150 AND r.t_IntMs > 0 AND"
     " r.t_IntMs BETWEEN 5000 AND 30000 AND substr(r.dir, 1, length(?1)) = ?1"
     " ORDER BY bm25(recordings_text), r.z_Tyt LIMIT 500"},
    // Many hits, every one of them wanted (a report): the sort and the rows' memory show.
    {"ManyHits", {"IntMs=5s..10s"},
     "SELECT r.* FROM recordings r WHERE r.readable = 1 AND r.t_IntMs > 0 AND r.t_IntMs >= 5000"
     " AND r.t_IntMs <= 10000 AND substr(r.dir, 1, length(?1)) = ?1 ORDER BY r.z_Tyt, r.path",
     1'000'000},
};

void BM_Query(benchmark::State& state) {
    const QueryCase& q = kQueries[state.range(0)];
    Warm& w = warm();
    std::string why;
    const auto query = library::ParseSearchTerms(q.terms, why);
    if (!query) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        found = w.store->Find(lib(), *query, q.limit)
                    .value_or(std::vector<library::IndexedRecording>{})
                    .size();
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_BareQuery(benchmark::State& state) {
    const QueryCase& q = kQueries[state.range(0)];
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(indexPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("no index");
        return;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.bareSql, -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const std::string root = lib();
    std::size_t found = 0;
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, root.c_str(), -1, SQLITE_TRANSIENT);
        found = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Every column read, as a result is used.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++found;
        }
    }
    state.counters["found"] = static_cast<double>(found);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    gDir = fs::temp_directory_path() / "sonvera-bench-search";
    fs::create_directories(gDir);
    setenv("SONVERA_INDEX", indexPath().c_str(), 1);
    prepareLibrary();
    {
        // Every figure from a warm page cache: the first to touch the library would otherwise
        // pay for reading it from the disk (a run after another program's, 4x for the index).
        std::ostringstream out, err;
        (void)tool::RunTool({"scan", "--recursive", lib()}, out, err);
    }
    benchmark::RegisterBenchmark("IndexFromNothing", BM_IndexFromNothing)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("ScanLibrary", BM_ScanLibrary)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("RefreshUnchanged", BM_RefreshUnchanged)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BareParallelStat", BM_BareParallelStat)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    std::vector<benchratio::Pair> pairs = {
        {"index from nothing / scan --recursive", "IndexFromNothing", "ScanLibrary", 1.5},
        {"refresh, unchanged / bare parallel stat walk", "RefreshUnchanged", "BareParallelStat",
         1.5},
    };
    for (int i = 0; i < static_cast<int>(std::size(kQueries)); ++i) {
        benchmark::RegisterBenchmark("Query", BM_Query)->Arg(i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BareQuery", BM_BareQuery)->Arg(i)->Unit(benchmark::kMillisecond);
        pairs.push_back({std::string("query: ") + kQueries[i].name + " / bare SQL",
                         "Query/" + std::to_string(i), "BareQuery/" + std::to_string(i),
                         kQueries[i].limit > 500 ? 1.3 : 1.5});
    }
    return benchratio::runWithRatios(argc, argv, std::move(pairs));
}
