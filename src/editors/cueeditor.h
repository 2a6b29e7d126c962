// The cue editor's model, with no widget in it: the cue state and its initial copy, the three
// views and their geometry, where every marker, line and paint box lies, the drag rules of the
// six markers, zoom and scrolling, and the preview's arithmetic (fade volume, time labels).
// The page (cuepage.h) mirrors the shapes computed here into child widgets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "descriptions/envelope.h"

namespace descriptions {
struct SygnalType;
}

namespace editors {

// Views, indexed as the editor has always indexed them.
enum CueViewIndex : int { cvWhole = 1, cvStart = 2, cvEnd = 3 };

constexpr uint32_t kCueBlue = 0xFF0000;   // 0x00BBGGRR
constexpr uint32_t kCueWhite = 0xFFFFFF;
constexpr int32_t kHandleSize = 10;       // the square handles
constexpr int32_t kLineWidth = 2;         // intro, outro and cursor lines
constexpr int32_t kAxisHeight = 2;
constexpr int32_t kScrollMax = 100;       // both scroll bars run 0 .. 100
constexpr int32_t kMinScale = 1;
constexpr int32_t kMaxScale = 128;
constexpr int32_t kPreRollMs = 3000;      // a marker is played from this long before it
constexpr int32_t kPlayTimerMs = 30;
constexpr int32_t kLabelTimerMs = 100;
constexpr int32_t kSilentVolume = -10000;  // hundredths of a decibel

// The recording and its cue points, in ms. The envelope fields come from the envelope file;
// the whole state, envelope included, is copied for the initial copy.
struct CueState : descriptions::EnvelopeData {
    bool AudioPresent = false;
    uint32_t ViewColor = kCueWhite;  // blue with an audio file, white without
    int32_t Length = 0;
    int32_t Intro = 0;
    int32_t Outro = 0;
    int32_t FadeIn = 0;
    int32_t NowyPoczatek = 0;
    int32_t FadeOut = 0;
    int32_t NowyKoniec = 0;
    std::string FilePath;  // Windows-1250, at most 255 bytes
};

struct CueView {
    int32_t Width = 0;  // the panel's width, pixels
    int32_t Span = 0;   // ms the panel covers: Scale * Width * 10 + 1
    int32_t Start = 0;  // ms at pixel 0 of the panel; may be negative
    int32_t Scale = 1;  // tens of ms per pixel
};

// A shape's place in its panel (pixels, relative to the panel).
struct ShapeRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t right() const { return Left + Width; }
    friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};

enum class CueMarker { NowyPoczatek, FadeIn, FadeOut, NowyKoniec, Intro, Outro };
constexpr bool IsHandle(CueMarker m) {
    return m != CueMarker::Intro && m != CueMarker::Outro;
}

// Where a view's panel stands on the page and every shape inside it.
struct ViewShapes {
    ShapeRect Panel;  // on the page
    ShapeRect Axis;
    ShapeRect PaintBox;
    ShapeRect NowyPoczatek;
    ShapeRect FadeIn;
    ShapeRect FadeOut;
    ShapeRect NowyKoniec;
    ShapeRect IntroLine;
    ShapeRect OutroLine;
    ShapeRect Cursor;

    ShapeRect& marker(CueMarker m);
    const ShapeRect& marker(CueMarker m) const;
};

// The fixed panels of the page: whole view at 32,296 585x105; start and end views 281x113 at
// 32,16 and 336,16.
ShapeRect PanelOf(int view);
// Whether a view shows (and lets the operator drag) a marker; hidden handles are still placed.
bool MarkerShownIn(int view, CueMarker m);

// What a drag step asks the page to do.
enum class CueRefresh { Nothing, Layout, LayoutAndRepaint };

class CueEditor {
public:
    CueEditor();

    CueState State;
    CueState Initial;
    std::array<CueView, 4> Views{};       // [1] whole, [2] start, [3] end
    std::array<ViewShapes, 4> Shapes{};   // after LayoutViews
    int32_t CursorPos = 0;                // the play cursor, ms; kept between openings
    int32_t StartScrollPos = 0;           // PoczatekScrollBar, kept between openings
    int32_t EndScrollPos = kScrollMax;    // KoniecScrollBar, kept between openings
    int32_t DragAnchor = 0;

    // AudioPresent false, white, length and every cue point 0, no path, no envelope.
    void ResetCueState();
    // From FilePath, the working description's cue times and the envelope file. Without an
    // audio file the state stays reset and the initial copy becomes that reset state. The
    // envelope is only ever read; its failures throw services::EInOutError.
    void LoadCueState(const descriptions::SygnalType& working);
    // Opening: reset, path, load, the whole view scaled to fit, start and end views at scale 1,
    // then the kept cursor and scroll positions fitted to the recording.
    void Open(const descriptions::SygnalType& working);
    // The cursor and scroll positions kept from an earlier opening, fitted to this recording:
    // the cursor inside it, the start view not past the end view's end, the end view not
    // before the start. Positions that fit stay as they are.
    void FitKeptPositions();
    // The whole view's scale, span and start from the length (until the next opening).
    void SetUpWholeView();

    int32_t TimeToPixel(int view, int32_t timeMs) const;
    int32_t PixelToTime(int view, int32_t x) const;

    // The start and end views' span and start from their scroll bars, then every shape of the
    // three views from the times.
    void LayoutViews();
    // Negative new start, fade-in and intro become 0; outro, fade-out and new end beyond the
    // length become the length.
    void ClampCuePoints();

    // "Intro:" and "Outro:" typed in whole seconds: the intro that many seconds after the new
    // start, the outro that many before the new end, computed in 64 bits and kept inside the
    // recording (with no audio file, inside what the field can hold).
    void SetIntroSeconds(int32_t seconds);
    void SetOutroSeconds(int32_t seconds);

    // "Czyść" on "Czasy": start, fade-in and intro 0; outro, fade-out and new end the length.
    void ClearTimes();
    void RestoreInitial() { State = Initial; }

    // A press on a marker records where inside it the button went down.
    void PressMarker(int32_t xInMarker) { DragAnchor = xInMarker; }
    // A move with the left button held, x inside the marker as it stands now: the drag rules,
    // then clamp and layout. Markers a view does not show do nothing.
    CueRefresh MoveMarker(int view, CueMarker m, int32_t xInMarker);

    // "Zoom +" / "Zoom -" of the start or end view; true when the views were laid out again.
    bool ZoomIn(int view);
    bool ZoomOut(int view);
    // A scroll bar's new position (0 .. 100), then the layout.
    void SetScrollPos(int view, int32_t pos);
    // The mouse wheel over the start or end view: steps > 0 zoom in, < 0 out, by the zoom
    // buttons' steps, keeping the time at panel pixel x under the pointer as far as the
    // scroll bar's whole positions allow. True when the scale changed.
    bool WheelZoom(int view, int steps, int32_t x);

    // Each view's cursor line to the pixel of CursorPos; true when any line moved.
    bool MoveCursorLines();

    // The marker's time (ms) as the cue state holds it.
    int32_t TimeOf(CueMarker m) const;

private:
    void layoutView(int view);
    int32_t clampToRecording(int64_t timeMs) const;
};

// The preview's volume for the play cursor (hundredths of a decibel), or nothing when it
// stays as it is: silent outside the new start and end, a straight line of decibels from
// -50 dB up to full over the fade-in and down over the fade-out, else full.
std::optional<int32_t> PreviewVolume(const CueState& s, int32_t cursorMs, int32_t currentVolume);

// The time labels' texts; the minutes are whole, so an hour and more reads 60:00.000.
std::string IntroOutroLabelText(int32_t d);  // "00:00.0" below 0, else MM:SS.t
std::string PositionLabelText(int32_t ms);   // MM:SS.mmm
std::string WholeLabelText(int32_t d);       // "00:00.000" below 0, else MM:SS.mmm
// The "Intro:"/"Outro:" field's text for whole seconds: decimal, cut to 3 characters.
std::string SecondsFieldText(int32_t seconds);

}  // namespace editors
