// The "Czasy" page of the description dialog: three panels with the waveform views and their
// markers, scroll bars and zoom buttons, "P L A Y", the six marker buttons and the four large
// time labels. The model (cueeditor.h) computes every place; this page mirrors it into child
// widgets, turns mouse, wheel and key events into the model's operations, and runs the
// preview (cuepreview.h) and the 100 ms label timer.
#pragma once

#include <QFrame>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "drawkit/canvas.h"
#include "editors/cueeditor.h"
#include "editors/envelopeworker.h"
#include "editors/cuelink.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;

namespace editors {

class CuePreview;
class TCuePage;

// A view's panel: grey with a single border; a press on the whole view's panel outside its
// paint box places the cursor; the wheel over the start and end views zooms.
class CuePanel : public QFrame {
public:
    CuePanel(TCuePage& page, int view, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TCuePage& page_;
    int view_;
};

// The section of a view's paint box that lies inside its panel. It paints through PaintCueView
// on a canvas of its own; a press places the cursor (the right button also starts the preview).
class CuePaintBox : public QWidget {
public:
    CuePaintBox(TCuePage& page, int view, QWidget* parent);
    // Paints the visible columns now and returns them (what the screen shows).
    const QImage& render();
    // Paint box column of the widget's first pixel column.
    int32_t firstColumn() const { return firstColumn_; }
    void setFirstColumn(int32_t column) { firstColumn_ = column; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TCuePage& page_;
    int view_;
    int32_t firstColumn_ = 0;
    drawkit::Canvas canvas_;
};

// A marker, the axis or the cursor line: a filled rectangle (the handles white with a black
// border). Markers record the drag anchor on a press and follow the mouse with the left button
// held; the axis and cursor take presses and do nothing with them.
class CueShape : public QWidget {
public:
    CueShape(TCuePage& page, int view, CueMarker marker, bool draggable, uint32_t color,
             bool bordered, QWidget* parent);
    CueMarker marker() const { return marker_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TCuePage& page_;
    int view_;
    CueMarker marker_;
    bool draggable_;
    uint32_t color_;
    bool bordered_;
};

class TCuePage : public QWidget, public CueEditorLink {
public:
    explicit TCuePage(QWidget* parent = nullptr);
    ~TCuePage() override;
    TCuePage(const TCuePage&) = delete;
    TCuePage& operator=(const TCuePage&) = delete;

    // CueEditorLink
    QWidget* Page() override { return this; }
    void AttachIntroOutroFields(QLineEdit* intro, QLineEdit* outro) override;
    void OpenRecording(const descriptions::SygnalType& working) override;
    void RestoreInitial() override;
    void LayoutAndRepaint() override;
    CueTimes Times() const override;
    void ClearTimes() override;
    void IntroOutroToNewStartEnd() override;
    void SetIntroSeconds(int32_t v) override;
    void SetOutroSeconds(int32_t v) override;
    void Shown() override;
    void PageShown() override;
    void Closing() override;

    CueEditor& Editor() { return editor_; }
    CuePreview& Preview() { return *preview_; }

    // Controls, named as the form always named them ([view] for the three views).
    std::array<CuePanel*, 4> Panels{};
    std::array<CuePaintBox*, 4> PaintBoxes{};
    std::array<CueShape*, 4> Axes{};
    std::array<CueShape*, 4> Cursors{};
    std::array<std::array<CueShape*, 6>, 4> Markers{};  // by CueMarker
    QScrollBar* PoczatekScrollBar = nullptr;
    QScrollBar* KoniecScrollBar = nullptr;
    QPushButton* Button8 = nullptr;   // start view "Zoom +"
    QPushButton* Button9 = nullptr;   // start view "Zoom -"
    QPushButton* Button10 = nullptr;  // end view "Zoom +"
    QPushButton* Button11 = nullptr;  // end view "Zoom -"
    QPushButton* Button12 = nullptr;  // "P L A Y" / "S T O P"
    QPushButton* Button1 = nullptr;   // "Intro"
    QPushButton* Button2 = nullptr;   // "Outro"
    QPushButton* Button3 = nullptr;   // "NPocz"
    QPushButton* Button4 = nullptr;   // "NKon"
    QPushButton* Button5 = nullptr;   // "FadeIn"
    QPushButton* Button6 = nullptr;   // "FadeOut"
    QLabel* OPISIntroLabel = nullptr;
    QLabel* OPISKursorLabel = nullptr;
    QLabel* OPISTrwaLabel = nullptr;
    QLabel* OPISOutroLabel = nullptr;
    QTimer* WykresTimer = nullptr;
    // Our addition: the line that says the envelope is made from the audio (no envelope file,
    // or a stale one), with its offer to save it as the envelope file.
    QLabel* EnvelopeNote = nullptr;

    CueShape* marker(int view, CueMarker m) const {
        return Markers[view][static_cast<int>(m)];
    }

    // Handlers.
    void MarkerButtonClick(CueMarker m);  // Button1Click .. Button6Click
    void Button12Click();
    void WykresTimerTimer();
    void ZoomClick(int view, bool in);  // Button8Click .. Button11Click

    // From the child controls.
    void markerPressed(int32_t x);
    void markerMoved(int view, CueMarker m, int32_t x);
    // A press at panel pixel x of a view's paint box (or of the whole view's panel).
    void cursorPressed(int view, int32_t panelX, bool rightButton);
    // The wheel at panel pixel x; false when the view does not zoom by the wheel.
    bool wheelTurned(int view, int32_t panelX, int angleDelta);

    // Every shape to its place from the model; paint boxes whose bounds changed repaint.
    void applyLayout();
    void repaintViews();

private:
    // The constructor's steps, in the order the controls are made.
    void buildViews();
    void buildScrollBars();
    void buildButtons();
    void buildTimeLabels();

    void scrollBarChanged(int view, int value);
    // The scroll bars to the model's positions, without acting on their change.
    void showScrollPositions();
    // The label timer runs while the page is shown and the preview plays, else it rests.
    void restOrRunLabelTimer();
    void setRunningCaption(bool running);

    // The envelope made from the audio: started at the opening where the file has none (or a
    // stale one), taken into the views as it comes; saved only when the operator asks.
    void startMadeEnvelope();
    void takeMadeEnvelope();
    void saveMadeEnvelope();
    void stopMadeEnvelope();

    CueEditor editor_;
    EnvelopeWorker envelopeWorker_;
    QTimer* envelopeTimer_ = nullptr;
    bool envelopeMade_ = false;   // the views show a made envelope, not yet saved
    bool envelopeFinished_ = false;  // the made envelope is whole
    bool madeFromStale_ = false;  // the file had an envelope, made before the audio changed
    std::unique_ptr<CuePreview> preview_;
    QLineEdit* introEdit_ = nullptr;
    QLineEdit* outroEdit_ = nullptr;
    // The seconds last written to "Intro:" and "Outro:"; kept between openings.
    int32_t introSeconds_ = 0;
    int32_t outroSeconds_ = 0;
    std::array<ShapeRect, 4> paintedBox_{};
    int wheelRemainder_ = 0;
    bool settingScroll_ = false;
    bool shown_ = false;           // between Shown and Closing
    bool previewRunning_ = false;
};

}  // namespace editors
