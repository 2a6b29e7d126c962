// The cue editor's model: state, geometry, drag rules, zoom and the preview's arithmetic.
#include "editors/cueeditor.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "services/paths.h"
#include "services/texthelpers.h"

namespace editors {

namespace {

constexpr int32_t kWholeWidth = 585;
constexpr int32_t kWholeHeight = 105;
constexpr int32_t kSideWidth = 281;
constexpr int32_t kSideHeight = 113;
constexpr std::size_t kFilePathCapacity = 255;
constexpr int32_t kDayMs = 86400000;
// The end view ends this long after the recording (at the right end of its scroll bar).
constexpr int32_t kEndViewTailMs = 100;

int32_t truncToInt(double v) {
    return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

// Calls the const overload so the switch exists once; this object is non-const here, so the
// returned reference may be written through.
ShapeRect& ViewShapes::marker(CueMarker m) {
    return const_cast<ShapeRect&>(static_cast<const ViewShapes&>(*this).marker(m));
}

// Outro leaves the switch by break and reaches the final return, so every enumerator yields a
// member.
const ShapeRect& ViewShapes::marker(CueMarker m) const {
    switch (m) {
        case CueMarker::NowyPoczatek:
            return NowyPoczatek;
        case CueMarker::FadeIn:
            return FadeIn;
        case CueMarker::FadeOut:
            return FadeOut;
        case CueMarker::NowyKoniec:
            return NowyKoniec;
        case CueMarker::Intro:
            return IntroLine;
        case CueMarker::Outro:
            break;
    }
    return OutroLine;
}

// Page pixels of each panel; any index other than the three views gets an empty rectangle of width
// 0.
ShapeRect PanelOf(int view) {
    switch (view) {
        case cvWhole:
            return {32, 296, kWholeWidth, kWholeHeight};
        case cvStart:
            return {32, 16, kSideWidth, kSideHeight};
        case cvEnd:
            return {336, 16, kSideWidth, kSideHeight};
        default:
            return {};
    }
}

// The start view hides the end-side handles and the end view the start-side ones; the intro and
// outro lines show in every view.
bool MarkerShownIn(int view, CueMarker m) {
    switch (view) {
        case cvWhole:
            return true;
        case cvStart:
            return m != CueMarker::FadeOut && m != CueMarker::NowyKoniec;
        case cvEnd:
            return m != CueMarker::FadeIn && m != CueMarker::NowyPoczatek;
        default:
            return false;
    }
}

// Gives the whole view its width; LayoutViews itself sets only the start and end views' widths.
CueEditor::CueEditor() {
    for (int v = cvWhole; v <= cvEnd; ++v) Views[v].Width = PanelOf(v).Width;
    LayoutViews();
}

void CueEditor::ResetCueState() {
    State.AudioPresent = false;
    State.ViewColor = kCueWhite;
    State.Length = 0;
    State.Intro = State.Outro = State.FadeIn = State.NowyPoczatek = State.FadeOut =
        State.NowyKoniec = 0;
    State.FilePath.clear();
    State.EnvelopePresent = false;
    State.EnvelopeSize = 0;
    State.Envelope.clear();
}

// The existence check runs on FilePath as Open has already cut it.
void CueEditor::LoadCueState(const descriptions::SygnalType& working) {
    if (!services::FileExistsAny(State.FilePath)) {
        // Nothing to load: "Początkowe" brings back this reset state, not an earlier opening.
        Initial = State;
        return;
    }
    State.AudioPresent = true;
    State.ViewColor = kCueBlue;
    // The working description was loaded from this file a moment ago: its length is the
    // recording's, with no need to load it once more.
    State.Length = working.TotMs;
    State.Intro = working.IntMs;
    State.Outro = working.OutMs;
    State.NowyPoczatek = working.NwPMs;
    State.NowyKoniec = working.NwKMs;
    State.FadeIn = working.FInMs;
    State.FadeOut = working.FOuMs;
    // The envelope flags are cleared before ReadEnvelope so a reload starts from no envelope;
    // Initial is copied afterwards, so RestoreInitial brings the envelope back too.
    State.EnvelopePresent = false;
    State.EnvelopeSize = 0;
    descriptions::ReadEnvelope(State.FilePath, State);
    Initial = State;
}

void CueEditor::Open(const descriptions::SygnalType& working) {
    ResetCueState();
    // Keeps at most 255 bytes, the capacity CueState documents for the path.
    State.FilePath = working.FileName.substr(0, kFilePathCapacity);
    LoadCueState(working);
    // Must follow LoadCueState: the whole view's scale is computed from the length just loaded.
    SetUpWholeView();
    Views[cvStart].Scale = 1;
    Views[cvEnd].Scale = 1;
    FitKeptPositions();
}

void CueEditor::FitKeptPositions() {
    // max(Length, 0) keeps the upper bound at or above the lower one, which std::clamp requires.
    CursorPos = std::clamp(CursorPos, 0, std::max(State.Length, 0));
    const int32_t length = std::max(State.Length, 0);
    StartScrollPos = std::clamp(StartScrollPos, 0, kScrollMax);
    EndScrollPos = std::clamp(EndScrollPos, 0, kScrollMax);
    LayoutViews();
    // The start view may not run past the end view's end, nor the end view start before the
    // recording; a recording shorter than a view gets the scroll bar's end that fits best.
    while (StartScrollPos > 0 &&
           int64_t{Views[cvStart].Start} + Views[cvStart].Span > int64_t{length} + kEndViewTailMs) {
        --StartScrollPos;
        LayoutViews();
    }
    // Each step moves the end view later; for a recording shorter than the view, the loop stops at
    // 100.
    while (EndScrollPos < kScrollMax && Views[cvEnd].Start < 0) {
        ++EndScrollPos;
        LayoutViews();
    }
}

void CueEditor::SetUpWholeView() {
    CueView& w = Views[cvWhole];
    w.Width = PanelOf(cvWhole).Width;
    // Example, length 60000: 6000/565 = 10, so scale 11 and span 585*10*11+1 = 64351. The start is
    // (60000-64351)/2 = -2175, which centres the recording, so it draws from pixel 19 to pixel
    // 565.
    w.Scale = (State.Length / 10) / (w.Width - 20) + 1;
    w.Span = w.Width * 10 * w.Scale + 1;
    w.Start = (State.Length - w.Span) / 2;
}

int32_t CueEditor::TimeToPixel(int view, int32_t timeMs) const {
    const CueView& v = Views[view];
    // A scale of 0 is read as 1, so the division never divides by zero.
    const int64_t scale = v.Scale == 0 ? 1 : v.Scale;
    // The subtraction is done in 64 bits; the division truncates toward zero, so times less than
    // one pixel before Start still map to pixel 0.
    return static_cast<int32_t>((int64_t{timeMs} - v.Start) / (scale * 10));
}

int32_t CueEditor::PixelToTime(int view, int32_t x) const {
    const CueView& v = Views[view];
    // Gives the first ms of pixel x, so PixelToTime(TimeToPixel(t)) can fall up to Scale*10-1 ms
    // before t.
    return x * 10 * v.Scale + v.Start;
}

void CueEditor::LayoutViews() {
    CueView& s = Views[cvStart];
    s.Width = PanelOf(cvStart).Width;
    s.Span = s.Scale * s.Width * 10 + 1;
    // In 64 bits: position times length passes 32 bits for recordings of about six hours.
    s.Start = static_cast<int32_t>(int64_t{StartScrollPos} * State.Length / (kScrollMax * 2));

    CueView& e = Views[cvEnd];
    e.Width = PanelOf(cvEnd).Width;
    e.Span = e.Scale * e.Width * 10 + 1;
    // L/2 is taken in integers before the double product. At position 100, r is 0 and the view
    // ends 100 ms after the recording; at position 0 it ends at L/2+100.
    const int32_t r = truncToInt(static_cast<double>(kScrollMax - EndScrollPos) *
                                 (State.Length / 2) / kScrollMax);
    e.Start = State.Length + kEndViewTailMs - e.Span - r;

    // The whole view is laid out too, with the scale and start SetUpWholeView gave it.
    for (int v = cvWhole; v <= cvEnd; ++v) layoutView(v);
}

void CueEditor::layoutView(int view) {
    ViewShapes& s = Shapes[view];
    s.Panel = PanelOf(view);
    const int32_t h = s.Panel.Height;
    const int32_t w = s.Panel.Width;
    s.Axis = {1, h / 2, w - 2, kAxisHeight};

    // Example, panel height 105: the axis top is 52, the box is 94 high (94.5 truncated), and its
    // top is 52-47 = 5.
    const auto boxHeight = static_cast<int32_t>(h * 0.9);
    const int32_t top = s.Axis.Top - boxHeight / 2;
    const int32_t left = TimeToPixel(view, 0);
    s.PaintBox = {left, top, TimeToPixel(view, State.Length) - left, boxHeight};

    const int32_t bottomTop = top + boxHeight - kHandleSize;
    // New start and fade-in handles stand to the right of their time; fade-out and new end handles
    // stand to its left, so their right edge marks the time, as MoveMarker reads it.
    s.NowyPoczatek = {TimeToPixel(view, State.NowyPoczatek), bottomTop, kHandleSize, kHandleSize};
    s.FadeIn = {TimeToPixel(view, State.FadeIn), top, kHandleSize, kHandleSize};
    s.FadeOut = {TimeToPixel(view, State.FadeOut) - kHandleSize, top, kHandleSize, kHandleSize};
    s.NowyKoniec = {TimeToPixel(view, State.NowyKoniec) - kHandleSize, bottomTop, kHandleSize,
                    kHandleSize};
    s.IntroLine = {TimeToPixel(view, State.Intro), top, kLineWidth, boxHeight};
    s.OutroLine = {TimeToPixel(view, State.Outro), top, kLineWidth, boxHeight};
    s.Cursor = {TimeToPixel(view, CursorPos), top, kLineWidth, boxHeight};
}

// Each point is bounded on one side only, and the points are not put in order against each other.
void CueEditor::ClampCuePoints() {
    State.NowyPoczatek = std::max(State.NowyPoczatek, 0);
    State.FadeIn = std::max(State.FadeIn, 0);
    State.Intro = std::max(State.Intro, 0);
    State.Outro = std::min(State.Outro, State.Length);
    State.FadeOut = std::min(State.FadeOut, State.Length);
    State.NowyKoniec = std::min(State.NowyKoniec, State.Length);
}

int32_t CueEditor::clampToRecording(int64_t timeMs) const {
    // Without audio the whole int32 range is allowed; a negative length gives the range 0 .. 0.
    const int64_t high = State.AudioPresent ? std::max(State.Length, 0) : INT32_MAX;
    const int64_t low = State.AudioPresent ? 0 : INT32_MIN;
    return static_cast<int32_t>(std::clamp(timeMs, low, high));
}

void CueEditor::SetIntroSeconds(int32_t seconds) {
    // Example: 5 s with new start 1200 gives 6200, then the recording's bounds apply; the 64-bit
    // product cannot overflow before the clamp.
    State.Intro = clampToRecording(int64_t{seconds} * 1000 + State.NowyPoczatek);
}

void CueEditor::SetOutroSeconds(int32_t seconds) {
    State.Outro = clampToRecording(int64_t{State.NowyKoniec} - int64_t{seconds} * 1000);
}

void CueEditor::ClearTimes() {
    State.NowyPoczatek = State.FadeIn = State.Intro = 0;
    State.Outro = State.FadeOut = State.NowyKoniec = State.Length;
}

CueRefresh CueEditor::MoveMarker(int view, CueMarker m, int32_t xInMarker) {
    if (view < cvWhole || view > cvEnd || !MarkerShownIn(view, m)) return CueRefresh::Nothing;
    ViewShapes& s = Shapes[view];
    ShapeRect& me = s.marker(m);
    const int32_t oldLeft = me.Left;
    // The marker moves by how far the pointer now stands from where it was pressed inside it:
    // anchor 4 and x 7 move it 3 pixels right.
    int32_t left = oldLeft + (xInMarker - DragAnchor);
    const int32_t boxLeft = s.PaintBox.Left;
    const int32_t boxRight = s.PaintBox.right();
    // A fade-out or new end may pass the whole view's paint box by one pixel; the clamp
    // brings its time back to the length.
    const int32_t rightLimit = view == cvWhole ? boxRight + 1 : boxRight;

    switch (m) {
        case CueMarker::Intro:
        case CueMarker::Outro:
            // Intro and outro only stay inside the paint box; they skip ClampCuePoints and ask for
            // Layout alone.
            left = std::min(left, boxRight);
            left = std::max(left, boxLeft);
            me.Left = left;
            (m == CueMarker::Intro ? State.Intro : State.Outro) = PixelToTime(view, left);
            LayoutViews();
            return CueRefresh::Layout;

        case CueMarker::NowyPoczatek:
            // The new start may go no further right than the fade-out's time pixel, its handle's
            // right edge.
            left = std::min(left, s.FadeOut.Left + kHandleSize);
            left = std::max(left, boxLeft);
            me.Left = left;
            State.NowyPoczatek = PixelToTime(view, left);
            if (left > s.FadeIn.Left) {
                // Pushes the fade-in ahead at the distance it had.
                s.FadeIn.Left += left - oldLeft;
                State.FadeIn = PixelToTime(view, s.FadeIn.Left);
            }
            break;

        case CueMarker::FadeIn:
            left = std::max(left, boxLeft);
            // Dragging the fade-in left of the new start drags the new start along; both times are
            // then read back from pixels.
            if (left < s.NowyPoczatek.Left) s.NowyPoczatek.Left = left;
            left = std::min(left, s.FadeOut.Left + kHandleSize);
            me.Left = left;
            State.NowyPoczatek = PixelToTime(view, s.NowyPoczatek.Left);
            State.FadeIn = PixelToTime(view, left);
            break;

        case CueMarker::FadeOut:
            if (left + kHandleSize > rightLimit) left = rightLimit - kHandleSize;
            // A fade-out pushed past the new end carries the new end with it; both stay right of
            // the fade-in's time pixel.
            if (left > s.NowyKoniec.Left) s.NowyKoniec.Left = left;
            left = std::max(left, s.FadeIn.Left - kHandleSize);
            me.Left = left;
            State.FadeOut = PixelToTime(view, left + kHandleSize);
            State.NowyKoniec = PixelToTime(view, s.NowyKoniec.Left + kHandleSize);
            break;

        case CueMarker::NowyKoniec:
            if (left + kHandleSize > rightLimit) left = rightLimit - kHandleSize;
            left = std::max(left, s.FadeIn.Left - kHandleSize);
            me.Left = left;
            State.NowyKoniec = PixelToTime(view, left + kHandleSize);
            if (left < s.FadeOut.Left) {
                if (view == cvWhole) {
                    // Takes the fade-out onto itself.
                    s.FadeOut.Left = left;
                    State.FadeOut = State.NowyKoniec;
                } else {
                    // Takes the fade-out along at the distance it had.
                    s.FadeOut.Left -= oldLeft - left;
                    State.FadeOut = PixelToTime(view, s.FadeOut.Left + kHandleSize - 1);
                }
            }
            break;
    }
    // LayoutViews then places every shape again from the clamped times, replacing the pixel edits
    // above.
    ClampCuePoints();
    LayoutViews();
    return CueRefresh::LayoutAndRepaint;
}

bool CueEditor::ZoomIn(int view) {
    CueView& v = Views[view];
    // Scale 1 halves to 0, which is set back to kMinScale and returns false with no layout.
    v.Scale = v.Scale / 2;
    if (v.Scale == 0) {
        v.Scale = kMinScale;
        return false;
    }
    LayoutViews();
    return true;
}

bool CueEditor::ZoomOut(int view) {
    CueView& v = Views[view];
    v.Scale = v.Scale * 2;
    // 128 doubles to 256, which is set back to 128 and returns false.
    if (v.Scale > kMaxScale) {
        v.Scale = kMaxScale;
        return false;
    }
    LayoutViews();
    return true;
}

void CueEditor::SetScrollPos(int view, int32_t pos) {
    pos = std::clamp(pos, 0, kScrollMax);
    // Any other view leaves both positions alone but is still laid out.
    if (view == cvStart) StartScrollPos = pos;
    if (view == cvEnd) EndScrollPos = pos;
    LayoutViews();
}

bool CueEditor::WheelZoom(int view, int steps, int32_t x) {
    if ((view != cvStart && view != cvEnd) || steps == 0) return false;
    // Read before the scale changes, with the old view start.
    const int32_t timeUnder = PixelToTime(view, x);
    CueView& v = Views[view];
    const int32_t before = v.Scale;
    for (int i = 0; i < std::abs(steps); ++i) {
        // The buttons' steps, without their layout.
        v.Scale = steps > 0 ? std::max(v.Scale / 2, kMinScale) : std::min(v.Scale * 2, kMaxScale);
    }
    if (v.Scale == before) return false;

    // The scroll position whose view start puts timeUnder nearest to pixel x.
    int32_t& pos = view == cvStart ? StartScrollPos : EndScrollPos;
    int32_t best = pos;
    int64_t bestMiss = -1;
    // Tries all 101 positions with a full layout each; the strict < keeps the lowest position
    // among equal misses.
    for (int32_t p = 0; p <= kScrollMax; ++p) {
        pos = p;
        LayoutViews();
        const int64_t miss = std::llabs(int64_t{PixelToTime(view, x)} - timeUnder);
        if (bestMiss < 0 || miss < bestMiss) {
            bestMiss = miss;
            best = p;
        }
    }
    pos = best;
    LayoutViews();
    return true;
}

bool CueEditor::MoveCursorLines() {
    bool moved = false;
    for (int v = cvWhole; v <= cvEnd; ++v) {
        // Moves only the cursor lines, without LayoutViews, so a timer can call it cheaply.
        const int32_t x = TimeToPixel(v, CursorPos);
        if (Shapes[v].Cursor.Left != x) {
            Shapes[v].Cursor.Left = x;
            moved = true;
        }
    }
    return moved;
}

int32_t CueEditor::TimeOf(CueMarker m) const {
    switch (m) {
        case CueMarker::NowyPoczatek:
            return State.NowyPoczatek;
        case CueMarker::FadeIn:
            return State.FadeIn;
        case CueMarker::FadeOut:
            return State.FadeOut;
        case CueMarker::NowyKoniec:
            return State.NowyKoniec;
        case CueMarker::Intro:
            return State.Intro;
        case CueMarker::Outro:
            break;
    }
    return State.Outro;
}

std::optional<int32_t> PreviewVolume(const CueState& s, int32_t cursorMs, int32_t currentVolume) {
    const auto limit = [](int32_t v) { return std::clamp(v, kSilentVolume, 0); };
    // Checked first: before the new start or past the new end, the preview is silent whatever the
    // fades say.
    if (cursorMs < s.NowyPoczatek || cursorMs > s.NowyKoniec) return kSilentVolume;
    if (cursorMs < s.FadeIn) {
        // This branch runs only when FadeIn > cursor ≥ NowyPoczatek, so the divisor is positive.
        // Example: new start 0, fade-in 1000, cursor 500 gives 2500.05, and 2500 - 5001 = -2501.
        const double rise =
            static_cast<double>(cursorMs - s.NowyPoczatek) * 5000.1 / (s.FadeIn - s.NowyPoczatek);
        return limit(truncToInt(rise) - 5001);
    }
    if (s.FadeOut <= cursorMs) {
        // This check keeps the divisor below from being 0. Example: fade-out 9000, new end 10000,
        // cursor 9500 gives -2500.05, truncated to -2500.
        if (s.NowyKoniec == s.FadeOut) return 0;
        const double fall =
            static_cast<double>(cursorMs - s.FadeOut) * -5000.1 / (s.NowyKoniec - s.FadeOut);
        return limit(truncToInt(fall));
    }
    // Between the fades, full volume is returned only when the volume is not already at it;
    // otherwise nothing changes.
    if (currentVolume != 0) return 0;
    return std::nullopt;
}

namespace {

// MM:SS.mmm with the minutes whole, so an hour and more reads 60:00.000, 125:30.000.
std::string minutesWholeText(int32_t ms) {
    // % keeps the sign in C++, so only negative times of a day or more in magnitude change.
    return services::FormatCueTime(ms < 0 ? ms % kDayMs : ms);
}

}  // namespace

std::string IntroOutroLabelText(int32_t d) {
    if (d < 0) return "00:00.0";
    const std::string text = minutesWholeText(d);
    // Example: "01:23.456" loses its last two characters and becomes "01:23.4".
    return text.substr(0, text.size() - 2);  // to tenths
}

std::string PositionLabelText(int32_t ms) {
    return minutesWholeText(ms);
}

std::string WholeLabelText(int32_t d) {
    if (d < 0) return "00:00.000";
    return minutesWholeText(d);
}

std::string SecondsFieldText(int32_t seconds) {
    // Example: 1234 gives "123"; -123 gives "-12".
    return std::to_string(seconds).substr(0, 3);
}

}  // namespace editors
