// One page of the catalog (ten rows) in view mode 4 (rate, channels, duration) and view mode 3
// (titles): loading the rows' texts through the recording hooks as the catalog asks for them
// (after its scan of the directory), and the page drawn with
// them, beside the least the machine must do for the same page: each recording's header
// read bare (mode 4), and header, description chunk and sidecar read bare (mode 3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/ratioreport.h"
#include "catalog/catalogsettings.h"
#include "catalog/catalogstate.h"
#include "catalog/dkatalog.h"
#include "catalog/rowtexts.h"
#include "catalog/scandir.h"
#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "platform/filesystem.h"
#include "shell/hooks.h"

namespace {

constexpr int kRows = 10;
constexpr char kDrive = 'K';

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// Ten recordings of 3 minutes (the audio a hole in the file) with a description chunk and a
// sidecar each, as the station's archive has them; mapped as drive K:.
class Page {
public:
    Page() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "sonvera-bench-rows-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        root_ = tmpl;
        platform::mapDrive(kDrive, root_);
        for (int i = 0; i < kRows; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "NAGR%02d", i);
            const uint32_t data = 44100 * 4 * 180;
            std::string h = "RIFF";
            put32(h, 36 + data);
            h += "WAVEfmt ";
            put32(h, 16);
            put16(h, 1);
            put16(h, 2);
            put32(h, 44100);
            put32(h, 44100 * 4);
            put16(h, 4);
            put16(h, 16);
            h += "data";
            put32(h, data);
            const std::string wav = root_ + "/" + name + ".WAV";
            { std::ofstream(wav, std::ios::binary) << h; }
            std::filesystem::resize_file(wav, h.size() + data);
            descriptions::OpisType opis;
            descriptions::ClearOpis(opis);
            opis.Tyt = std::string("Audycja poranna numer ") + std::to_string(i);
            opis.Aut = "Redakcja muzyczna";
            const std::string win = std::string{kDrive, ':', '\\'} + name + ".WAV";
            if (descriptions::WriteInfoChunk(win, opis) != 0) std::abort();
            std::ofstream(root_ + "/" + name + ".DAT", std::ios::binary)
                << "Lit=A\r\nTyt=Audycja poranna numer " << i
                << "\r\nAut=Redakcja muzyczna\r\nWyk=Zespol\r\nNwP=00:00.000\r\nInt=00:05.250\r\n"
                   "FIn=00:00.000\r\nFOu=02:59.000\r\nNwK=03:00.000\r\nOut=00:02.000\r\n";
            paths_.push_back(win);
            hosts_.push_back(root_ + "/" + name);
        }
    }
    ~Page() {
        platform::mapDrive(kDrive, "");
        std::filesystem::remove_all(root_);
    }
    const std::vector<std::string>& paths() const { return paths_; }
    const std::vector<std::string>& hosts() const { return hosts_; }  // without extension

private:
    std::string root_;
    std::vector<std::string> paths_, hosts_;
};

Page& page() {
    static Page p;
    return p;
}

// The catalog opened on the page's directory in a view mode with the real hooks.
void openCatalog(catalog::TKatalog& form, uint8_t viewMode) {
    page();
    catalog::KatStan config;
    config.Title = "Nagrania";
    config.Directory = std::string{kDrive, ':', '\\'};
    config.Extensions = ".WAV";
    config.ViewMode = viewMode;
    config.Hook4.Label = "Tytuly";
    config.Hook4.Handler = shell::TitleHook;
    config.Hook5.Label = "Dane";
    config.Hook5.Handler = shell::TechInfoHook;
    catalog::ResetCatalogSettings();
    form.Open(config);
    catalog::State.ViewMode = viewMode;
}

// The rows' texts as the catalog asks its hooks for them: after a scan of the directory,
// with the scan's names in force.
void rowsLoad(benchmark::State& state, uint8_t viewMode, const catalog::TextHandler& hook) {
    catalog::TKatalog form;
    openCatalog(form, viewMode);
    const Page& p = page();
    for (auto _ : state) {
        for (const std::string& path : p.paths()) {
            std::string text;
            const catalog::ScannedNamesScope scanned;
            hook(path, text);
            benchmark::DoNotOptimize(text.data());
        }
    }
}

void BM_RowsLoad_Mode4(benchmark::State& state) {
    rowsLoad(state, catalog::vmTechInfo, shell::TechInfoHook);
}

void BM_RowsLoad_Mode3(benchmark::State& state) {
    rowsLoad(state, catalog::vmTitles, shell::TitleHook);
}

uint32_t le32(const uint8_t* b) {
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The least a row needs: open, the header, close.
void BM_BareHeaders(benchmark::State& state) {
    const Page& p = page();
    uint8_t head[512];
    for (auto _ : state) {
        for (const std::string& h : p.hosts()) {
            const int fd = open((h + ".WAV").c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(pread(fd, head, sizeof head, 0));
            close(fd);
        }
    }
}

// And for a title, as few calls as it can be done in (7 a row): the chunk table walked in one
// 4 KiB read of the header; the description chunk, after the audio, read with its chunk
// header in one more; the sidecar opened and read.
void BM_BareHeadersInfoSidecars(benchmark::State& state) {
    const Page& p = page();
    std::vector<uint8_t> head(4096);
    std::vector<uint8_t> body(4096);
    for (auto _ : state) {
        for (const std::string& h : p.hosts()) {
            int fd = open((h + ".WAV").c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t got = pread(fd, head.data(), head.size(), 0);
            off_t pos = 12;
            while (got > 0 && pos + 8 <= got) {
                const uint32_t size = le32(head.data() + pos + 4);
                if (std::memcmp(head.data() + pos, "LIST", 4) == 0) break;
                pos += 8 + size + (size & 1);
            }
            if (got > 0 && pos + 8 > got &&
                pread(fd, body.data(), body.size(), pos) >= 8 &&
                std::memcmp(body.data(), "LIST", 4) == 0)
                benchmark::DoNotOptimize(body.data());
            close(fd);
            fd = open((h + ".DAT").c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(read(fd, body.data(), body.size()));
            close(fd);
        }
    }
}

// The page drawn by the catalog in a view mode with the real hooks; cold: every row asked
// afresh (a new listing), warm: the rows' texts kept from the last drawing.
void pageDraw(benchmark::State& state, uint8_t viewMode, bool cold) {
    catalog::TKatalog form;
    openCatalog(form, viewMode);
    for (auto _ : state) {
        if (cold) catalog::DropRowTexts();
        form.DrawList(true);
    }
    state.counters["rows"] = catalog::State.Total;
}

void BM_PageDraw_Mode4(benchmark::State& s) {
    pageDraw(s, catalog::vmTechInfo, true);
}
void BM_PageDraw_Mode3(benchmark::State& s) {
    pageDraw(s, catalog::vmTitles, true);
}
void BM_PageRedraw_Mode4(benchmark::State& s) {
    pageDraw(s, catalog::vmTechInfo, false);
}
void BM_PageRedraw_Mode3(benchmark::State& s) {
    pageDraw(s, catalog::vmTitles, false);
}

BENCHMARK(BM_RowsLoad_Mode4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareHeaders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsLoad_Mode3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareHeadersInfoSidecars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDraw_Mode4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDraw_Mode3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRedraw_Mode4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRedraw_Mode3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchratio::runWithRatios(
        argc, argv,
        {
            {"page of 10 rows, view mode 4, loading", "BM_RowsLoad_Mode4", "BM_BareHeaders", 1.3, true},
            {"page of 10 rows, view mode 4, drawn", "BM_PageDraw_Mode4", "BM_BareHeaders", 2.0, true},
            {"page of 10 rows, view mode 3, loading", "BM_RowsLoad_Mode3",
             "BM_BareHeadersInfoSidecars", 1.3, true},
            {"page of 10 rows, view mode 3, drawn", "BM_PageDraw_Mode3",
             "BM_BareHeadersInfoSidecars", 2.0, true},
        });
}
