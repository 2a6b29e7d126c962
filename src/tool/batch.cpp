// Expanding the arguments of a batch and running it in order.
#include "tool/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

#include "platform/dirlisting.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/lookupstep.h"
#include "tool/toolcommon.h"

namespace tool::internal {

namespace fs = std::filesystem;

namespace {

void listDirectory(const std::string& dir, bool recursive, std::vector<std::string>& out,
                   std::ostream& err, bool& failed) {
    std::vector<platform::HostEntry> entries;
    if (const int e = platform::listHostDirectory(dir, entries); e != 0) {
        unreadableDirectory(err, dir, e);
        failed = true;
        return;
    }
    std::vector<std::string> dirs;
    for (const platform::HostEntry& e : entries) {
        if (e.isFile && isRecordingExtension(e.name)) {
            out.push_back(e.path);
        } else if (recursive && e.isDir) {
            dirs.push_back(e.path);
        }
    }
    for (const std::string& d : dirs) listDirectory(d, recursive, out, err, failed);
}

// The last part of a path, for the progress line.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled, std::size_t total)
        : err_(err),
          enabled_(enabled && total > 1),
          total_(total),
          start_(std::chrono::steady_clock::now()) {}

    void clear() {
        if (shown_) err_ << "\r\033[K" << std::flush;
        shown_ = false;
    }
    void show(std::size_t done, const std::string& current) {
        if (!enabled_) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", seconds > 0 ? done / seconds : 0.0);
        std::string name = baseName(current);
        if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
        err_ << "\r\033[K" << done << "/" << total_ << "  " << name << "  " << rate << " zb./s"
             << std::flush;
        shown_ = true;
    }

private:
    std::ostream& err_;
    bool enabled_;
    std::size_t total_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
};

}  // namespace

std::vector<std::string> expandRecordings(const std::vector<std::string>& paths, bool recursive,
                                          std::ostream& err, bool& failed) {
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (fs::is_directory(st)) {
            listDirectory(p, recursive, out, err, failed);
        } else if (!fs::exists(st)) {
            err << "sonvera-tool: " << p << ": nie ma takiego zbioru ani katalogu\n";
            failed = true;
        } else if (!isRecordingExtension(p)) {
            err << "sonvera-tool: " << p << ": to nie jest nagranie (WAV, MP2, MP3)\n";
            failed = true;
        } else {
            out.push_back(p);
        }
    }
    return out;
}

unsigned defaultThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

BatchOptions batchOptionsFor(const ToolOptions& options, bool progress) {
    BatchOptions batch;
    batch.threads = options.threads != 0 ? options.threads : defaultThreads();
    batch.progress = progress && options.progress;
    return batch;
}

bool runBatch(const std::vector<std::string>& names,
              const std::function<ItemResult(std::size_t)>& work, std::ostream& out,
              std::ostream& err, const BatchOptions& options) {
    const std::size_t total = names.size();
    ProgressLine progress(err, options.progress, total);
    bool failed = false;
    auto emit = [&](std::size_t i, const ItemResult& r) {
        progress.clear();
        out << r.out << std::flush;
        err << r.err;
        failed = failed || r.failed;
        progress.show(i + 1, names[i]);
    };

    auto runOne = [&](std::size_t i) {
        // One file is one step of the name look-ups: its directory's stamp is checked once
        // for the recording, its sidecar, its envelope and their temporary files.
        const platform::LookupStep step;
        try {
            return work(i);
        } catch (const std::exception& e) {
            ItemResult r;
            r.err = "sonvera-tool: " + names[i] + ": " + e.what() + "\n";
            r.failed = true;
            return r;
        }
    };
    const unsigned threads =
        static_cast<unsigned>(std::min<std::size_t>(std::max(options.threads, 1u), total));
    if (threads <= 1) {
        for (std::size_t i = 0; i < total; ++i) emit(i, runOne(i));
        progress.clear();
        return failed;
    }

    // Every thread, this one too, takes the next index and leaves the result in its slot;
    // this thread writes the slots in order as they fill, between its own items, and waits
    // only at the end. A worker wakes it only for the slot it waits for: a batch of thousands
    // of small files is not thousands of wake-ups.
    std::vector<std::optional<ItemResult>> results(total);
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::condition_variable ready;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t waitingFor = kNone;  // under m
    auto store = [&](std::size_t i, ItemResult r) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m);
            results[i] = std::move(r);
            wake = i == waitingFor;
        }
        if (wake) ready.notify_one();
    };
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < total;) store(i, runOne(i));
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    std::size_t emitted = 0;
    // Writes the slots that have filled, in order; with wait, waits for each until all are.
    auto writeReady = [&](bool wait) {
        while (emitted < total) {
            ItemResult r;
            {
                std::unique_lock<std::mutex> lock(m);
                if (!results[emitted].has_value()) {
                    if (!wait) return;
                    waitingFor = emitted;
                    ready.wait(lock, [&] { return results[emitted].has_value(); });
                    waitingFor = kNone;
                }
                r = std::move(*results[emitted]);
                results[emitted].reset();
            }
            emit(emitted, r);
            ++emitted;
        }
    };
    for (std::size_t i; (i = next.fetch_add(1)) < total;) {
        store(i, runOne(i));
        writeReady(false);
    }
    writeReady(true);
    for (std::thread& t : pool) t.join();
    progress.clear();
    return failed;
}

}  // namespace tool::internal
