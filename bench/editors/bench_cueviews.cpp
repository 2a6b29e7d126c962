// How long one drag step takes on a one-hour recording with an envelope: the drag rules and
// the layout, then the three views painted through the canvas (what each paint box does),
// and the same on the page's widgets under the offscreen platform. Beside them, the bare cost
// of writing the same columns straight into a QImage, for scale, with the ratios printed.
// Dragging should feel instant: well under one 16 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>
#include <random>

#include "../common/ratioreport.h"
#include "drawkit/canvas.h"
#include "editors/cueeditor.h"
#include "editors/cuepage.h"
#include "editors/cuepaint.h"

namespace {

using editors::CueEditor;
using editors::CueMarker;

constexpr int32_t kHourMs = 3600000;

// One hour, the cue points spread over it, an envelope point for every 10 ms.
void setUpHour(CueEditor& ed) {
    ed.ResetCueState();
    ed.State.AudioPresent = true;
    ed.State.ViewColor = editors::kCueBlue;
    ed.State.Length = kHourMs;
    ed.State.NowyPoczatek = 2000;
    ed.State.FadeIn = 9000;
    ed.State.Intro = 20000;
    ed.State.Outro = kHourMs - 30000;
    ed.State.FadeOut = kHourMs - 12000;
    ed.State.NowyKoniec = kHourMs - 1000;
    ed.State.EnvelopePresent = true;
    ed.State.EnvelopeSize = descriptions::kEnvelopeHeaderSize + kHourMs / 10;
    ed.State.Envelope.resize(static_cast<std::size_t>(kHourMs / 10));
    std::mt19937 rng(7);
    for (int i = 0; i < ed.State.pointCount(); ++i) {
        ed.State.Envelope[static_cast<std::size_t>(i)] = static_cast<uint8_t>(rng() % 140);
    }
    ed.StartScrollPos = 0;
    ed.EndScrollPos = editors::kScrollMax;
    ed.SetUpWholeView();
    ed.LayoutViews();
}

// One drag step of the new start in the whole view: one pixel right, then back.
void dragStep(CueEditor& ed, int& dir) {
    ed.PressMarker(5);
    ed.MoveMarker(editors::cvWhole, CueMarker::NowyPoczatek, 5 + dir);
    dir = -dir;
}

void BM_DragStepThreeViewsOnTheCanvas(benchmark::State& state) {
    auto ed = std::make_unique<CueEditor>();
    setUpHour(*ed);
    drawkit::Canvas canvases[4];
    int dir = 1;
    for (auto _ : state) {
        dragStep(*ed, dir);
        for (int v = editors::cvWhole; v <= editors::cvEnd; ++v) {
            const editors::VisibleColumns vc = editors::VisibleColumnsOf(*ed, v);
            canvases[v].resize(QSize(vc.Count, ed->Shapes[v].PaintBox.Height));
            canvases[v].clear();
            editors::PaintCueView(canvases[v], vc.First, *ed, v);
        }
        benchmark::DoNotOptimize(canvases[1].image().constBits());
    }
}
BENCHMARK(BM_DragStepThreeViewsOnTheCanvas)->Unit(benchmark::kMicrosecond);

// On the page's widgets: the drag through the page, then each view's paint box rendered into
// an image (under the offscreen platform a repaint() paints nothing: render() runs the
// paint event for real).
void BM_DragStepOnThePageWidgets(benchmark::State& state) {
    editors::TCuePage page;
    setUpHour(page.Editor());
    page.applyLayout();
    page.show();
    QImage images[4];
    for (int v = editors::cvWhole; v <= editors::cvEnd; ++v) {
        images[v] = QImage(page.PaintBoxes[v]->size(), QImage::Format_RGB32);
    }
    int dir = 1;
    for (auto _ : state) {
        page.markerPressed(5);
        page.markerMoved(editors::cvWhole, CueMarker::NowyPoczatek, 5 + dir);
        dir = -dir;
        for (int v = editors::cvWhole; v <= editors::cvEnd; ++v)
            static_cast<QWidget*>(page.PaintBoxes[v])->render(&images[v]);
        benchmark::DoNotOptimize(images[1].constBits());
    }
}
BENCHMARK(BM_DragStepOnThePageWidgets)->Unit(benchmark::kMicrosecond);

// The same columns written straight into images: two spans per column, no canvas, no rules.
void BM_BareColumnsIntoQImage(benchmark::State& state) {
    auto ed = std::make_unique<CueEditor>();
    setUpHour(*ed);
    QImage images[4];
    for (int v = editors::cvWhole; v <= editors::cvEnd; ++v) {
        const editors::VisibleColumns vc = editors::VisibleColumnsOf(*ed, v);
        images[v] = QImage(vc.Count, ed->Shapes[v].PaintBox.Height, QImage::Format_RGB32);
    }
    for (auto _ : state) {
        for (int v = editors::cvWhole; v <= editors::cvEnd; ++v) {
            QImage& img = images[v];
            img.fill(0xFF808080u);
            const int h = img.height();
            const int m = h / 2 + 1;
            const int scale = ed->Views[v].Scale;
            const int first = editors::VisibleColumnsOf(*ed, v).First;
            const auto stride = static_cast<int>(img.bytesPerLine() / 4);
            auto* bits = reinterpret_cast<uint32_t*>(img.bits());
            for (int x = 0; x < img.width(); ++x) {
                const int64_t point = int64_t{first + x} * scale - 1;
                const int p = point >= 0 && point < 100000
                                  ? ed->State.Envelope[static_cast<std::size_t>(point)]
                                  : 0;
                const int e = std::min(p * h / 262, m - 1);
                for (int y = m - e; y < m + e && y < h; ++y) bits[y * stride + x] = 0xFF0000FFu;
            }
        }
        benchmark::DoNotOptimize(images[1].constBits());
    }
}
BENCHMARK(BM_BareColumnsIntoQImage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both drag steps against the bare columns: the rules, the layout and the painting are
    // what they add. A step must stay far below a 16 ms frame.
    return benchratio::runWithRatios(
        argc, argv,
        {{"drag step, three views through the canvas", "BM_DragStepThreeViewsOnTheCanvas",
          "BM_BareColumnsIntoQImage", 3.0, true},
         {"drag step on the page's widgets, painted", "BM_DragStepOnThePageWidgets",
          "BM_BareColumnsIntoQImage", 5.0, true}});
}
