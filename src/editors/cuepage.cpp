// The "Czasy" page; see cuepage.h.
#include "editors/cuepage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

#include "descriptions/envelope.h"
#include "descriptions/opis.h"
#include "drawkit/colors.h"
#include "drawkit/fonts.h"
#include "editors/cuepaint.h"
#include "editors/cuepreview.h"
#include "services/texthelpers.h"
#include "services/dialogs.h"
#include "platform/filesystem.h"
#include "platform/codepage.h"

namespace editors {

namespace {

constexpr int kPageWidth = 657;
constexpr int kPageHeight = 413;
constexpr int kButtonHeight = 25;
constexpr int kZoomButtonWidth = 75;
constexpr int kRowY = 168;          // zoom buttons and "P L A Y"
constexpr int kMarkerRowY = 256;    // the six marker buttons
constexpr int kMarkerButtonWidth = 75;
constexpr int kMarkerButtonStep = 102;
constexpr int kCaptionY = 196;
constexpr int kTimeLabelY = 212;
constexpr int kTimeLabelHeight = 34;
constexpr int kTimeLabelPixels = 32;
constexpr int kWheelStep = 120;  // one notch of the wheel
// The envelope note fills the gap between the marker buttons and the whole view.
constexpr int kEnvelopeNoteX = 32;
constexpr int kEnvelopeNoteY = 281;
constexpr int kEnvelopeNoteWidth = 585;
constexpr int kEnvelopeNoteHeight = 15;
constexpr int kEnvelopeTakeMs = 100;  // how often points made from the audio are drawn
constexpr drawkit::TColor kPanelColor = drawkit::clGray;

// Takes the palette by value and returns the copy with its window background and text colours set.
QPalette filled(QPalette palette, drawkit::TColor background, drawkit::TColor text) {
    palette.setColor(QPalette::Window, drawkit::toQColor(background));
    palette.setColor(QPalette::WindowText, drawkit::toQColor(text));
    return palette;
}

// Copies a model rectangle onto a widget in its parent's coordinates; every view shape is placed
// through here.
void place(QWidget* w, const ShapeRect& r) {
    w->setGeometry(r.Left, r.Top, r.Width, r.Height);
}

// A button of the page; Enter belongs to the dialog's default button ("Akceptuj"),
// whichever has the focus.
QPushButton* makeButton(QWidget* page, const char* name, const QString& caption, int x, int y,
                        int w) {
    auto* button = new QPushButton(caption, page);
    button->setObjectName(name);
    button->setGeometry(x, y, w, kButtonHeight);
    button->setAutoDefault(false);
    return button;
}

// A time label's text; a text wider than the label (times of an hour and more,
// "125:30.000") takes a smaller size of the label's font, so no digit is cut off.
void setTextIfChanged(QLabel* label, const std::string& text) {
    const QString q = QString::fromStdString(text);
    // An unchanged text returns at once, so repeated ticks with the same time do no font work.
    if (label->text() == q) return;
    label->setText(q);
    QFont font = label->font();
    // Fitting starts again from the full size for each new text, so a label shrunk for a long time
    // grows back once a shorter one comes; e.g. a text wider than its label at 32 px is tried at
    // 31, 30 and so on, stopping once it fits or at 8 px.
    int pixels = kTimeLabelPixels;
    font.setPixelSize(pixels);
    while (pixels > 8 && QFontMetrics(font).horizontalAdvance(q) > label->width()) {
        font.setPixelSize(--pixels);
    }
    // The font is set only when the fitted size differs from the one in use.
    if (font.pixelSize() != label->font().pixelSize()) label->setFont(font);
}

}  // namespace

// ---- CuePanel ------------------------------------------------------------------------------

CuePanel::CuePanel(TCuePage& page, int view, QWidget* parent)
    : QFrame(parent), page_(page), view_(view) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // Autofill is needed for the palette's Window colour to be painted behind the panel's child
    // widgets.
    setPalette(filled(palette(), kPanelColor, drawkit::clBlack));
    setAutoFillBackground(true);
}

void CuePanel::mousePressEvent(QMouseEvent* event) {
    // Only the whole view places the cursor from its panel; the others ignore such presses.
    if (view_ == cvWhole) {
        // The event already comes in panel coordinates, as it is the panel's own; the right button
        // also starts the preview in cursorPressed.
        page_.cursorPressed(view_, static_cast<int32_t>(event->position().x()),
                            event->button() == Qt::RightButton);
    }
    // Accepted in every view, so a press never travels on to the page behind.
    event->accept();
}

void CuePanel::wheelEvent(QWheelEvent* event) {
    // wheelTurned refuses the whole view; ignoring the event then lets Qt pass the wheel on to the
    // parent widget.
    if (!page_.wheelTurned(view_, static_cast<int32_t>(event->position().x()),
                           event->angleDelta().y())) {
        event->ignore();
    }
}

// ---- CuePaintBox ---------------------------------------------------------------------------

CuePaintBox::CuePaintBox(TCuePage& page, int view, QWidget* parent)
    : QWidget(parent), page_(page), view_(view), canvas_(QSize(0, 0), kPanelColor) {
    // render covers every pixel of the widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QImage& CuePaintBox::render() {
    // The canvas follows the widget's size, which applyLayout sets to the visible columns only;
    // PaintCueView starts at firstColumn_, so the image lines up with what the panel shows.
    canvas_.resize(size());
    canvas_.clear();
    PaintCueView(canvas_, firstColumn_, page_.Editor(), view_);
    return canvas_.image();
}

void CuePaintBox::paintEvent(QPaintEvent*) {
    const QImage& image = render();
    QPainter p(this);
    p.drawImage(0, 0, image);
}

void CuePaintBox::wheelEvent(QWheelEvent* event) {
    // x() is the box's offset inside its panel; adding it turns the box coordinate into the panel
    // coordinate wheelTurned expects.
    if (!page_.wheelTurned(view_, x() + static_cast<int32_t>(event->position().x()),
                           event->angleDelta().y())) {
        event->ignore();
    }
}

void CuePaintBox::mousePressEvent(QMouseEvent* event) {
    // The same panel conversion as for the wheel, since cursorPressed hands panel pixels to
    // PixelToTime.
    page_.cursorPressed(view_, x() + static_cast<int32_t>(event->position().x()),
                        event->button() == Qt::RightButton);
    event->accept();
}

// ---- CueShape ------------------------------------------------------------------------------

CueShape::CueShape(TCuePage& page, int view, CueMarker marker, bool draggable, uint32_t color,
                   bool bordered, QWidget* parent)
    : QWidget(parent),
      page_(page),
      view_(view),
      marker_(marker),
      draggable_(draggable),
      color_(color),
      bordered_(bordered) {
    // The fill covers the whole rectangle, so no background is drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CueShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), drawkit::toQColor(color_));
    if (bordered_) {
        p.setPen(drawkit::toQColor(drawkit::clBlack));
        // Shrunk by one so the 1-pixel pen stays inside the widget on its right and bottom edges.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CueShape::wheelEvent(QWheelEvent* event) {
    // Offset by x() as in the paint box, since shapes are children of the panel too.
    if (!page_.wheelTurned(view_, x() + static_cast<int32_t>(event->position().x()),
                           event->angleDelta().y())) {
        event->ignore();
    }
}

void CueShape::mousePressEvent(QMouseEvent* event) {
    // The x stays in the shape's own pixels: it is the drag anchor the model keeps for the moves
    // that follow.
    if (draggable_) page_.markerPressed(static_cast<int32_t>(event->position().x()));
    event->accept();
}

void CueShape::mouseMoveEvent(QMouseEvent* event) {
    // Only moves with the left button held drag; MoveMarker gets the same shape-local x that
    // PressMarker got.
    if (draggable_ && (event->buttons() & Qt::LeftButton)) {
        page_.markerMoved(view_, marker_, static_cast<int32_t>(event->position().x()));
    }
    event->accept();
}

// ---- TCuePage ------------------------------------------------------------------------------

TCuePage::TCuePage(QWidget* parent) : QWidget(parent) {
    setObjectName("CzasyPage");
    setFont(drawkit::formFont());
    resize(kPageWidth, kPageHeight);

    // The build steps run before the timers, shortcut and preview are made; the LayoutViews and
    // applyLayout at the end place every shape they create.
    buildViews();
    buildScrollBars();
    buildButtons();
    buildTimeLabels();

    WykresTimer = new QTimer(this);
    WykresTimer->setInterval(kLabelTimerMs);
    connect(WykresTimer, &QTimer::timeout, this, [this] { WykresTimerTimer(); });

    // The space bar plays and stops while this page is the one shown.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WindowShortcut);
    // No auto-repeat: holding the space bar toggles once, not on and off with each repeat.
    space->setAutoRepeat(false);
    connect(space, &QShortcut::activated, this, [this] { Button12Click(); });

    EnvelopeNote = new QLabel(this);
    EnvelopeNote->setObjectName("EnvelopeNote");
    EnvelopeNote->setGeometry(kEnvelopeNoteX, kEnvelopeNoteY, kEnvelopeNoteWidth, kEnvelopeNoteHeight);
    EnvelopeNote->setTextFormat(Qt::RichText);
    EnvelopeNote->hide();
    // Any link in the note saves; only the note of a finished envelope carries one.
    connect(EnvelopeNote, &QLabel::linkActivated, this, [this](const QString&) { saveMadeEnvelope(); });
    envelopeTimer_ = new QTimer(this);
    envelopeTimer_->setInterval(kEnvelopeTakeMs);
    connect(envelopeTimer_, &QTimer::timeout, this, [this] { takeMadeEnvelope(); });

    // The preview works on the same editor_ that the views draw.
    preview_ = std::make_unique<CuePreview>(editor_, this);
    preview_->onRunningChanged = [this](bool running) {
        // The caption comes first, then the flag, which restOrRunLabelTimer reads, so the label
        // timer starts or stops according to the new state.
        setRunningCaption(running);
        previewRunning_ = running;
        restOrRunLabelTimer();
        if (!running) WykresTimerTimer();  // where the cursor stopped
    };

    // Places every shape before any recording is opened.
    editor_.LayoutViews();
    applyLayout();
}

// The three views, each a panel with its paint box, axis, cursor and marker shapes.
void TCuePage::buildViews() {
    // Indexed by view number, as the loop from cvWhole to cvEnd uses it.
    static const char* const kViewNames[4] = {"", "Calosc", "Poczatek", "Koniec"};
    // Indexed by static_cast<int>(CueMarker), like Markers, so this order has to follow the
    // enumeration's values.
    static const char* const kMarkerNames[6] = {"NowyPoczatek", "FadeIn", "FadeOut",
                                                "NowyKoniec", "Intro", "Outro"};
    for (int v = cvWhole; v <= cvEnd; ++v) {
        const QString name = QString::fromLatin1(kViewNames[v]);
        auto* panel = new CuePanel(*this, v, this);
        panel->setObjectName(name + "Panel");
        place(panel, PanelOf(v));
        Panels[v] = panel;

        PaintBoxes[v] = new CuePaintBox(*this, v, panel);
        PaintBoxes[v]->setObjectName(name + "PaintBox");
        // The axis and cursor are not draggable, so the marker they carry never reaches
        // markerMoved; presses on them are only accepted.
        Axes[v] = new CueShape(*this, v, CueMarker::Intro, false, drawkit::clSilver, false, panel);
        Axes[v]->setObjectName(name + "OsShape");
        Cursors[v] = new CueShape(*this, v, CueMarker::Intro, false, drawkit::clWhite, false, panel);
        Cursors[v]->setObjectName(name + "KursorShape");
        for (CueMarker m : {CueMarker::Intro, CueMarker::Outro, CueMarker::NowyPoczatek,
                            CueMarker::FadeIn, CueMarker::FadeOut, CueMarker::NowyKoniec}) {
            // Handles get the black border; Intro is drawn lime, Outro red, the rest white.
            const bool handle = IsHandle(m);
            const uint32_t color = m == CueMarker::Intro   ? drawkit::clLime
                                   : m == CueMarker::Outro ? drawkit::clRed
                                                           : drawkit::clWhite;
            auto* shape = new CueShape(*this, v, m, true, color, handle, panel);
            shape->setObjectName(name + kMarkerNames[static_cast<int>(m)] + "Shape");
            // Every marker shape exists in every view; MarkerShownIn decides which of them are
            // visible.
            shape->setVisible(MarkerShownIn(v, m));
            Markers[v][static_cast<int>(m)] = shape;
        }
    }
}

// The scroll bars of the start and end views.
void TCuePage::buildScrollBars() {
    // Each bar spans 0 to kScrollMax and starts at the model's position; the value is set before
    // the connection is made, so building the bars never calls scrollBarChanged.
    auto makeScrollBar = [this](int view, int x, int pos, const char* name) {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(name);
        bar->setGeometry(x, 136, 281, 17);
        bar->setRange(0, kScrollMax);
        bar->setValue(pos);
        connect(bar, &QScrollBar::valueChanged, this,
                [this, view](int value) { scrollBarChanged(view, value); });
        return bar;
    };
    PoczatekScrollBar = makeScrollBar(cvStart, 32, editor_.StartScrollPos, "PoczatekScrollBar");
    KoniecScrollBar = makeScrollBar(cvEnd, 336, editor_.EndScrollPos, "KoniecScrollBar");
}

// The zoom buttons, "P L A Y", and the row of marker buttons.
void TCuePage::buildButtons() {
    Button9 = makeButton(this, "Button9", "Zoom -", 32, kRowY, kZoomButtonWidth);
    Button8 = makeButton(this, "Button8", "Zoom +", 130, kRowY, kZoomButtonWidth);
    Button12 = makeButton(this, "Button12", "P L A Y", 224, kRowY, 201);
    Button11 = makeButton(this, "Button11", "Zoom -", 444, kRowY, kZoomButtonWidth);
    Button10 = makeButton(this, "Button10", "Zoom +", 542, kRowY, kZoomButtonWidth);
    // Zoom + zooms in and Zoom - out: Button8 and Button9 act on the start view, Button10 and
    // Button11 on the end view.
    connect(Button8, &QPushButton::clicked, this, [this] { ZoomClick(cvStart, true); });
    connect(Button9, &QPushButton::clicked, this, [this] { ZoomClick(cvStart, false); });
    connect(Button10, &QPushButton::clicked, this, [this] { ZoomClick(cvEnd, true); });
    connect(Button11, &QPushButton::clicked, this, [this] { ZoomClick(cvEnd, false); });
    connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });

    // The marker row, left to right, each with its hot key underlined.
    struct MarkerButton {
        QPushButton** button;
        const char* name;
        const char* caption;
        CueMarker marker;
    } const markerButtons[] = {
        {&Button3, "Button3", "&NPocz", CueMarker::NowyPoczatek},
        {&Button5, "Button5", "&FadeIn", CueMarker::FadeIn},
        {&Button1, "Button1", "&Intro", CueMarker::Intro},
        {&Button2, "Button2", "&Outro", CueMarker::Outro},
        {&Button6, "Button6", "FadeO&ut", CueMarker::FadeOut},
        {&Button4, "Button4", "N&Kon", CueMarker::NowyKoniec},
    };
    // The buttons sit kMarkerButtonStep apart from x 32: at 32, 134, 236, 338, 440 and 542.
    int x = 32;
    for (const MarkerButton& b : markerButtons) {
        *b.button = makeButton(this, b.name, QString::fromLatin1(b.caption), x, kMarkerRowY,
                               kMarkerButtonWidth);
        const CueMarker m = b.marker;
        // m is captured by value, giving one lambda per marker.
        connect(*b.button, &QPushButton::clicked, this, [this, m] { MarkerButtonClick(m); });
        x += kMarkerButtonStep;
    }
}

// The four large time labels with their captions.
void TCuePage::buildTimeLabels() {
    QFont timeFont = drawkit::programFont("Arial", kTimeLabelPixels);
    timeFont.setStyleStrategy(QFont::PreferDefault);  // a label, smoothed like other labels
    struct TimeLabel {
        QLabel** label;
        const char* name;
        const char* caption;
        const char* initial;
        drawkit::TColor color;
        int x;
        int width;
    } const timeLabels[] = {
        {&OPISIntroLabel, "OPISIntroLabel", "Intro:", "00:00.0", drawkit::clLime, 32, 112},
        {&OPISKursorLabel, "OPISKursorLabel", "Pozycja:", "00:00.000", drawkit::clWhite, 164, 150},
        {&OPISTrwaLabel, "OPISTrwaLabel", "Całość:", "00:00.000", drawkit::clAqua, 334, 150},
        {&OPISOutroLabel, "OPISOutroLabel", "Outro:", "00:00.0", drawkit::clRed, 505, 112},
    };
    for (const TimeLabel& t : timeLabels) {
        // Captions are read as UTF-8 for their Polish letters; names and initial texts are
        // Latin-1.
        auto* caption = new QLabel(QString::fromUtf8(t.caption), this);
        caption->setObjectName(QString::fromLatin1(t.name) + "Caption");
        caption->move(t.x, kCaptionY);
        caption->adjustSize();
        auto* label = new QLabel(QString::fromLatin1(t.initial), this);
        label->setObjectName(t.name);
        // Plain text, so a time string is never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setFont(timeFont);
        label->setPalette(filled(label->palette(), drawkit::clBlack, t.color));
        label->setAutoFillBackground(true);
        label->setContentsMargins(0, 0, 0, 0);
        // This width is what setTextIfChanged fits each text against.
        label->setGeometry(t.x, kTimeLabelY, t.width, kTimeLabelHeight);
        *t.label = label;
    }
}

TCuePage::~TCuePage() {
    // The timers stop before the worker and the preview go, so no timeout runs against them during
    // teardown; the preview is reset here in the body, while every member and child widget still
    // exists.
    WykresTimer->stop();
    envelopeTimer_->stop();
    envelopeWorker_.Stop();
    preview_.reset();
}

void TCuePage::startMadeEnvelope() {
    // A run left from an earlier opening, with its timer and note, goes first, so it never feeds
    // this one.
    stopMadeEnvelope();
    const CueState& st = editor_.State;
    if (!st.AudioPresent) return;
    const descriptions::EnvelopeCheck check = descriptions::CheckEnvelope(st.FilePath);
    // Only a missing or stale envelope file is made from the audio; any other state returns with
    // the note hidden and no worker running.
    if (check.State != descriptions::EnvelopeState::Missing &&
        check.State != descriptions::EnvelopeState::Stale) {
        return;
    }
    madeFromStale_ = check.State == descriptions::EnvelopeState::Stale;
    // State and Initial both start empty at header size, so the views draw the envelope as it
    // grows and RestoreInitial cannot bring back the envelope that was there before.
    editor_.State.Envelope.clear();
    editor_.State.EnvelopePresent = true;
    editor_.State.EnvelopeSize = descriptions::kEnvelopeHeaderSize;
    editor_.Initial.Envelope.clear();
    editor_.Initial.EnvelopePresent = true;
    editor_.Initial.EnvelopeSize = descriptions::kEnvelopeHeaderSize;
    envelopeMade_ = true;
    envelopeFinished_ = false;
    EnvelopeNote->setText(QString::fromUtf8(madeFromStale_
                                                ? "Obwiednia .OBW nieaktualna: liczona z dźwięku…"
                                                : "Brak obwiedni .OBW: liczona z dźwięku…"));
    EnvelopeNote->show();
    // The worker reads the audio; envelopeTimer_ collects its points every kEnvelopeTakeMs.
    envelopeWorker_.Start(st.FilePath);
    envelopeTimer_->start();
}

void TCuePage::takeMadeEnvelope() {
    bool finished = false;
    std::string error;
    std::vector<uint8_t>& points = editor_.State.Envelope;
    // New points go into the state's envelope; EnvelopeSize counts them plus the header, capped at
    // INT32_MAX.
    if (envelopeWorker_.TakeNewPoints(points, finished, error)) {
        const auto size = static_cast<int32_t>(
            std::min<std::size_t>(points.size() + descriptions::kEnvelopeHeaderSize, INT32_MAX));
        editor_.State.EnvelopeSize = size;
        // "Początkowe" brings back the times of the opening, not an envelope half made.
        editor_.Initial.Envelope = points;
        editor_.Initial.EnvelopeSize = size;
        // The views repaint only when points have come.
        repaintViews();
    }
    // Not finished yet: the timer keeps polling.
    if (!finished) return;
    envelopeTimer_->stop();
    // Only a finish without an error lets saveMadeEnvelope write.
    envelopeFinished_ = error.empty();
    if (!error.empty()) {
        // The log line is written in the Windows-1250 code page.
        services::WriteLogLine(platform::utf8ToWin1250("Obwiednia z dźwięku " + editor_.State.FilePath +
                                                       ": " + error));
        EnvelopeNote->setText(QString::fromUtf8("Obwiedni nie można policzyć: nie można odczytać dźwięku"));
        return;
    }
    // The href is never read: activating any link in the note calls saveMadeEnvelope.
    EnvelopeNote->setText(
        QString::fromUtf8(madeFromStale_ ? "Obwiednia policzona z dźwięku (.OBW nieaktualna) — "
                                         : "Obwiednia policzona z dźwięku (brak .OBW) — ") +
        QStringLiteral("<a href=\"save\">") + QString::fromUtf8("zapisz jako .OBW") +
        QStringLiteral("</a>"));
}

void TCuePage::saveMadeEnvelope() {
    const CueState& st = editor_.State;
    // Saves only a finished made envelope that has not been saved yet; a second click after a save
    // returns here.
    if (!envelopeMade_ || !envelopeFinished_) return;
    descriptions::EnvelopeHeader header;
    header.PointCount = static_cast<uint32_t>(st.Envelope.size());
    header.SampleRate = envelopeWorker_.SampleRate();
    header.Channels = envelopeWorker_.Channels();
    platform::FileStamp stamp;
    // The recording's stamp goes into the header only when fileStamp returns 0; otherwise
    // Recording keeps its default.
    if (platform::fileStamp(st.FilePath, stamp) == 0) header.Recording = stamp;
    // Through the save of envelope files: a new file beside the old, put in place in one step.
    if (const platform::DosError e = descriptions::WriteEnvelope(st.FilePath, header, st.Envelope)) {
        // On failure envelopeMade_ stays set and the note keeps its link, so the operator can try
        // again.
        services::ShowErrorCode(e);
        return;
    }
    services::WriteLogLine("Zapisano obwiednie " + descriptions::EnvelopePathOf(st.FilePath));
    // Cleared so the saved envelope is not offered again.
    envelopeMade_ = false;
    EnvelopeNote->setText(QString::fromUtf8("Obwiednia zapisana jako .OBW"));
}

void TCuePage::stopMadeEnvelope() {
    // The timer stops before the worker, so no take runs after the worker has stopped.
    envelopeTimer_->stop();
    envelopeWorker_.Stop();
    envelopeMade_ = false;
    EnvelopeNote->hide();
}

void TCuePage::AttachIntroOutroFields(QLineEdit* intro, QLineEdit* outro) {
    introEdit_ = intro;
    outroEdit_ = outro;
}

void TCuePage::OpenRecording(const descriptions::SygnalType& working) {
    // Open comes first: the made envelope reads the file path and audio flag it sets, and the
    // scroll bars show the positions it chose.
    editor_.Open(working);
    startMadeEnvelope();
    showScrollPositions();
    editor_.LayoutViews();
    applyLayout();
    repaintViews();
    // Writes the labels and the Intro and Outro fields for the times just opened.
    WykresTimerTimer();
}

void TCuePage::RestoreInitial() {
    // Only the model changes here; shapes, views and labels wait for a layout and repaint such as
    // LayoutAndRepaint.
    editor_.RestoreInitial();
}

void TCuePage::LayoutAndRepaint() {
    editor_.LayoutViews();
    applyLayout();
    repaintViews();
    WykresTimerTimer();
}

CueTimes TCuePage::Times() const {
    // A copy of the six cue times from the state, in ms.
    const CueState& s = editor_.State;
    CueTimes t;
    t.NowyPoczatek = s.NowyPoczatek;
    t.FadeIn = s.FadeIn;
    t.Intro = s.Intro;
    t.Outro = s.Outro;
    t.FadeOut = s.FadeOut;
    t.NowyKoniec = s.NowyKoniec;
    return t;
}

void TCuePage::ClearTimes() {
    // The model resets the times; shapes and labels wait for the caller's layout and repaint.
    editor_.ClearTimes();
}

void TCuePage::IntroOutroToNewStartEnd() {
    // No layout here: only the labels and fields update, with both distances now 0.
    editor_.State.Intro = editor_.State.NowyPoczatek;
    editor_.State.Outro = editor_.State.NowyKoniec;
    WykresTimerTimer();
}

void TCuePage::SetIntroSeconds(int32_t v) {
    editor_.SetIntroSeconds(v);
    // Remembered before the tick, so the tick finds d / 1000 equal to v and leaves the field the
    // operator typed in untouched.
    introSeconds_ = v;
    WykresTimerTimer();
}

void TCuePage::SetOutroSeconds(int32_t v) {
    editor_.SetOutroSeconds(v);
    outroSeconds_ = v;
    WykresTimerTimer();
}

void TCuePage::Shown() {
    editor_.LayoutViews();
    applyLayout();
    // shown_ is set before restOrRunLabelTimer, which reads it.
    shown_ = true;
    WykresTimerTimer();
    restOrRunLabelTimer();
}

void TCuePage::restOrRunLabelTimer() {
    // The labels follow the cursor ten times a second while the preview plays; at rest they
    // change only with what the operator does, and each of those updates them at once.
    if (shown_ && previewRunning_) {
        // isActive guards the start, because start on a running QTimer restarts its interval and
        // would push the next tick back.
        if (!WykresTimer->isActive()) WykresTimer->start();
    } else {
        WykresTimer->stop();
    }
}

void TCuePage::PageShown() {
    // Shapes move to their places when the page comes up; paint boxes repaint only where their
    // bounds changed.
    editor_.LayoutViews();
    applyLayout();
}

void TCuePage::Closing() {
    // Whatever happens to the channel, the timers stop.
    struct StopTimers {
        TCuePage* page;
        ~StopTimers() {
            page->preview_->PlayTimer()->stop();
            page->shown_ = false;
            page->WykresTimer->stop();
        }
    } stopTimers{this};
    // The made envelope stops first, then the preview closes the channel.
    stopMadeEnvelope();
    preview_->Close();
}

void TCuePage::MarkerButtonClick(CueMarker m) {
    // While stopped, the button plays from kPreRollMs before the marker and changes nothing; while
    // playing, it sets the marker to the cursor.
    if (!preview_->Running()) {
        // Plays the marker from a little before it.
        editor_.CursorPos = editor_.TimeOf(m) - kPreRollMs;
        preview_->StartPreview();
        return;
    }
    CueState& s = editor_.State;
    const int32_t c = editor_.CursorPos;
    switch (m) {
        case CueMarker::Intro:
            s.Intro = c;
            break;
        case CueMarker::Outro:
            s.Outro = c;
            break;
        case CueMarker::NowyPoczatek:
            // Refused moves return with no stop and no layout: e.g. with FadeOut at 50 000 a
            // cursor at 60 000 cannot become NowyPoczatek, while at 2 000 with FadeIn at 1 000 it
            // does, and FadeIn moves up to 2 000.
            if (!(c < s.FadeOut)) return;
            s.NowyPoczatek = c;
            if (s.FadeIn < c) s.FadeIn = c;
            break;
        case CueMarker::NowyKoniec:
            if (!(c >= s.FadeIn)) return;
            s.NowyKoniec = c;
            if (s.FadeOut > c) s.FadeOut = c;
            break;
        case CueMarker::FadeIn:
            if (!(s.NowyPoczatek <= c && c <= s.FadeOut)) return;
            s.FadeIn = c;
            break;
        case CueMarker::FadeOut:
            if (!(s.FadeIn <= c && c <= s.NowyKoniec)) return;
            s.FadeOut = c;
            break;
    }
    // Only a move that was accepted stops the preview.
    preview_->StopPreview();
    editor_.LayoutViews();
    applyLayout();
    // The views repaint only for markers that IsHandle picks; the other markers just move.
    if (IsHandle(m)) repaintViews();
    WykresTimerTimer();
}

void TCuePage::Button12Click() {
    // Toggle decides between play and stop; onRunningChanged then updates the caption and the
    // label timer.
    preview_->Toggle();
}

void TCuePage::WykresTimerTimer() {
    // Cursor shapes move only when the model reports that the cursor lines moved, and only in
    // views whose left edge differs.
    if (editor_.MoveCursorLines()) {
        for (int v = cvWhole; v <= cvEnd; ++v) {
            const ShapeRect& r = editor_.Shapes[v].Cursor;
            if (Cursors[v]->x() != r.Left) Cursors[v]->move(r.Left, r.Top);
        }
    }
    const CueState& s = editor_.State;
    const int32_t c = editor_.CursorPos;
    // Outside 0 to Length, e.g. after a pre-roll below 0, the position label keeps its last text.
    if (0 <= c && c <= s.Length) setTextIfChanged(OPISKursorLabel, PositionLabelText(c));

    // Intro is shown as its distance from the new start and Outro as its distance to the new end;
    // e.g. NowyPoczatek 1 500 and Intro 13 845 give d 12 345, which is 12 whole seconds, and d of
    // -500 gives 0.
    int32_t d = s.Intro - s.NowyPoczatek;
    setTextIfChanged(OPISIntroLabel, IntroOutroLabelText(d));
    // The field is written only when the whole seconds change, so ticks within the same second
    // never overwrite what the operator types.
    if (d / 1000 != introSeconds_) {
        introSeconds_ = d / 1000;
        if (introEdit_ != nullptr) introEdit_->setText(QString::fromStdString(SecondsFieldText(introSeconds_)));
    }
    d = s.NowyKoniec - s.Outro;
    setTextIfChanged(OPISOutroLabel, IntroOutroLabelText(d));
    if (d / 1000 != outroSeconds_) {
        outroSeconds_ = d / 1000;
        if (outroEdit_ != nullptr) outroEdit_->setText(QString::fromStdString(SecondsFieldText(outroSeconds_)));
    }
    // The whole label shows the length from the new start to the new end.
    setTextIfChanged(OPISTrwaLabel, WholeLabelText(s.NowyKoniec - s.NowyPoczatek));
}

void TCuePage::ZoomClick(int view, bool in) {
    // applyLayout runs only when the model reports that the zoom changed.
    if (in ? editor_.ZoomIn(view) : editor_.ZoomOut(view)) applyLayout();
}

void TCuePage::markerPressed(int32_t x) {
    editor_.PressMarker(x);
}

void TCuePage::markerMoved(int view, CueMarker m, int32_t x) {
    const CueRefresh refresh = editor_.MoveMarker(view, m, x);
    // Nothing means no layout, Layout moves the shapes, and LayoutAndRepaint also repaints the
    // views.
    if (refresh == CueRefresh::Nothing) return;
    applyLayout();
    if (refresh == CueRefresh::LayoutAndRepaint) repaintViews();
    WykresTimerTimer();
}

void TCuePage::cursorPressed(int view, int32_t panelX, bool rightButton) {
    // The preview stops before the cursor moves, and the right button restarts it from the new
    // place.
    preview_->StopPreview();
    editor_.CursorPos = editor_.PixelToTime(view, panelX);
    WykresTimerTimer();
    if (rightButton) preview_->StartPreview();
}

bool TCuePage::wheelTurned(int view, int32_t panelX, int angleDelta) {
    // Returns false only for the whole view; the start and end views take every wheel event,
    // including those that do not zoom.
    if (view != cvStart && view != cvEnd) return false;
    // Notches add up across events: e.g. deltas of 60 and then 60 make one step, and 180 makes one
    // step and keeps 60. Division and % truncate toward zero, so -60 stays pending as -60.
    wheelRemainder_ += angleDelta;
    const int steps = wheelRemainder_ / kWheelStep;
    wheelRemainder_ %= kWheelStep;
    if (steps == 0 || !editor_.WheelZoom(view, steps, panelX)) return true;
    // The bars are brought to the model's positions, since zooming at panelX may have moved them.
    showScrollPositions();
    applyLayout();
    return true;
}

void TCuePage::showScrollPositions() {
    // setValue emits valueChanged at once; the flag makes scrollBarChanged return, so the model's
    // own position is not fed back into it.
    settingScroll_ = true;
    PoczatekScrollBar->setValue(editor_.StartScrollPos);
    KoniecScrollBar->setValue(editor_.EndScrollPos);
    settingScroll_ = false;
}

void TCuePage::scrollBarChanged(int view, int value) {
    if (settingScroll_) return;
    // A bar the operator moves sets that view's scroll position; only the paint boxes whose bounds
    // change repaint.
    editor_.SetScrollPos(view, value);
    applyLayout();
}

void TCuePage::setRunningCaption(bool running) {
    Button12->setText(running ? QStringLiteral("S T O P") : QStringLiteral("P L A Y"));
}

void TCuePage::applyLayout() {
    for (int v = cvWhole; v <= cvEnd; ++v) {
        const ViewShapes& s = editor_.Shapes[v];
        CuePaintBox* box = PaintBoxes[v];
        const VisibleColumns vc = VisibleColumnsOf(editor_, v);
        // Only the columns inside the panel get a widget: e.g. First 200 and Count 281 with
        // PaintBox.Left at -200 put the box at panel x 0, 281 pixels wide, painting from column
        // 200. With no visible column the box is hidden.
        if (vc.Count > 0) {
            box->setFirstColumn(vc.First);
            box->setGeometry(s.PaintBox.Left + vc.First, s.PaintBox.Top, vc.Count,
                             s.PaintBox.Height);
            box->show();
        } else {
            box->hide();
        }
        // A paint box repaints when its bounds change.
        if (!(s.PaintBox == paintedBox_[v])) {
            paintedBox_[v] = s.PaintBox;
            box->update();
        }
        place(Axes[v], s.Axis);
        place(Cursors[v], s.Cursor);
        for (CueMarker m : {CueMarker::Intro, CueMarker::Outro, CueMarker::NowyPoczatek,
                            CueMarker::FadeIn, CueMarker::FadeOut, CueMarker::NowyKoniec}) {
            // Hidden markers are placed too, from the model's rectangle.
            place(marker(v, m), s.marker(m));
        }
    }
}

void TCuePage::repaintViews() {
    // update only schedules a paint; render runs when each box next paints.
    for (int v = cvWhole; v <= cvEnd; ++v) PaintBoxes[v]->update();
}

}  // namespace editors
