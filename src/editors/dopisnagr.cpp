// The description dialog; see dopisnagr.h.
#include "editors/dopisnagr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QValidator>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "descriptions/accept.h"
#include "descriptions/recording.h"
#include "descriptions/recordinglock.h"
#include "drawkit/colors.h"
#include "drawkit/fonts.h"
#include "drawkit/messageboxes.h"
#include "drawkit/qtext.h"
#include "editors/cuepage.h"
#include "editors/plaincuetimes.h"
#include "editors/storabletext.h"
#include "platform/codepage.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"
#include "services/uievent.h"

namespace editors {

namespace d = descriptions;

namespace {

// This holds the single form made by DescriptionForm(). It is set back to null when the form is
// destroyed, so the next call makes a new one.
TDlgOpisNagr* descriptionForm = nullptr;

// ---- layout (client pixels) ---------------------------------------------------------------
constexpr int kPageLeft = 8;
constexpr int kPageTop = 8;
constexpr int kPageWidth = 665;
constexpr int kPageHeight = 441;
// The pages end at 8 + 441 = 449. The line takes rows 457 and 458, and the buttons begin at 467.
constexpr int kLineY = 457;  // the engraved line above the button row
constexpr int kButtonTop = 467;
constexpr int kButtonHeight = 25;
constexpr int kOpuscLeftEditable = 462;
// In view-only mode "Opuść" moves right to 540, because "Czyść" and "Akceptuj" are hidden.
constexpr int kOpuscLeftViewOnly = 540;
constexpr int kAkceptujLeft = 572;
constexpr int kNoteMs = 4000;  // how long a refusal's note stays

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The value is padded with spaces on the left up to width, and wider values are not cut. For
// example, 8 at width 2 gives " 8", and 44100 at width 5 gives "44100".
std::string rightAligned(long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    return buf;
}

// A whole number as the operator may type it: leading spaces, a sign, digits, nothing after.
std::optional<int32_t> wholeNumber(const QString& text) {
    // For example, "  -12" gives -12. "12 " (a trailing space), "+" and "" each give nullopt.
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c - u'0');
        // The bound is INT32_MAX + 1 so that "-2147483648" still parses. Digits stop being added
        // once past it, so v stays far from int64 overflow.
        if (v > static_cast<int64_t>(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    // This is where "+2147483648" and "2147483648" are refused.
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Line edits give their text and combos their current text. Any other control gives an empty
// string.
QString controlText(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    return {};
}

// Over the window the dialog is opened from (the catalog), or in the middle of the screen,
// and kept above it.
void placeOverActiveWindow(QDialog* dialog) {
    // The dialog goes over the active window only when that is another, visible window. Otherwise
    // it goes over the primary screen's available area. The area's centre less the dialog's own
    // centre gives its top-left.
    QWidget* active = QApplication::activeWindow();
    QRect area;
    if (active != nullptr && active != dialog && active->isVisible()) {
        area = active->frameGeometry();
        if (active->windowHandle() != nullptr) {
            // winId() creates the native window, so windowHandle() has a handle to set the
            // transient parent on.
            dialog->winId();
            if (QWindow* handle = dialog->windowHandle())
                handle->setTransientParent(active->windowHandle());
        }
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid())
        dialog->move(drawkit::PointOnScreen(dialog, area.center() - dialog->rect().center()));
}

}  // namespace

// ---- texts of the technical data ----------------------------------------------------------

std::string FormatTypeText(const d::SygnalType& s) {
    switch (s.Kind) {
        case d::kindWav:
            // For example, 16 bits gives "liniowy PCM,    16" followed by the " bitów" text.
            return "liniowy PCM,    " + rightAligned(s.BitsPerSample, 2) + platform::pl(" bitów");
        case d::kindMp2:
            return "kompresja MPEG-2,    " + rightAligned(s.BitRate, 3) + "kB/s";
        case d::kindMp3:
            return "kompresja MPEG-3,    " + rightAligned(s.BitRate, 3) + "kB/s";
        default:
            return "nieznany";
    }
}

std::string SampleRateText(const d::SygnalType& s) {
    // The file's own rate is shown when it is positive; otherwise SampleRate is used.
    return rightAligned(s.FileSampleRate > 0 ? s.FileSampleRate : s.SampleRate, 5) + " Hz";
}

std::string ChannelModeText(const d::SygnalType& s) {
    // Any channel count other than 1 shows "stereo".
    return s.Channels == 1 ? "mono" : "stereo";
}

std::string DurationText(const d::SygnalType& s) {
    std::string minutes, seconds, millis;
    services::SplitDuration(d::RecordingDuration(s), minutes, seconds, millis);
    return minutes + "m" + seconds + "s" + millis;
}

// ---- the form -----------------------------------------------------------------------------

TDlgOpisNagr::TDlgOpisNagr(std::unique_ptr<CueEditorLink> cueEditor, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("DlgOpisNagr");
    setWindowTitle(u("Informacja o nagraniu"));
    setFont(drawkit::formFont());
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl1");
    PageControl->setGeometry(kPageLeft, kPageTop, kPageWidth, kPageHeight);
    OpisyPage = new QWidget();
    OpisyPage->setObjectName("TabSheet2");
    PageControl->addTab(OpisyPage, u("Opisy"));
    buildOpisyPage();

    KasujButton = new QPushButton(u("Czyść"), this);
    KasujButton->setObjectName("KasujButton");
    KasujButton->setGeometry(8, kButtonTop, 75, kButtonHeight);
    Button7 = new QPushButton(u("Początkowe"), this);
    Button7->setObjectName("Button7");
    Button7->setGeometry(88, kButtonTop, 75, kButtonHeight);
    OpuscButton = new QPushButton(u("Opuść"), this);
    OpuscButton->setObjectName("OpuscButton");
    OpuscButton->setGeometry(kOpuscLeftEditable, kButtonTop, 100, kButtonHeight);
    AkceptujButton = new QPushButton(u("Akceptuj"), this);
    AkceptujButton->setObjectName("AkceptujButton");
    AkceptujButton->setGeometry(kAkceptujLeft, kButtonTop, 100, kButtonHeight);
    // Enter is "Akceptuj" wherever the focus is; Esc is "Opuść" (QDialog's reject).
    for (QPushButton* b : {KasujButton, Button7, OpuscButton}) b->setAutoDefault(false);
    AkceptujButton->setDefault(true);

    connect(KasujButton, &QPushButton::clicked, this, [this] { KasujButtonClick(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(OpuscButton, &QPushButton::clicked, this, [this] { OpuscButtonClick(); });
    connect(AkceptujButton, &QPushButton::clicked, this, [this] { AkceptujButtonClick(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // This runs only while the form is visible. When the form opens on the "Czasy" tab,
        // showEvent calls PageShown instead.
        if (index == kCzasyPage && isVisible()) cue_->PageShown();
    });

    // This inserts the "Czasy" tab, and then "Opisy" is made current.
    SetCueEditor(std::move(cueEditor));
    PageControl->setCurrentIndex(kOpisyPage);
}

TDlgOpisNagr::~TDlgOpisNagr() {
    // The editor goes before the form's children: its page may be one of them.
    cue_.reset();
}

void TDlgOpisNagr::SetCueEditor(std::unique_ptr<CueEditorLink> cueEditor) {
    // A null editor is replaced by PlainCueTimes, so cue_ is never null afterwards.
    if (!cueEditor) cueEditor = std::make_unique<PlainCueTimes>();
    const int current = PageControl->currentIndex();
    if (PageControl->count() > kCzasyPage) {
        QWidget* old = PageControl->widget(kCzasyPage);
        PageControl->removeTab(kCzasyPage);
        // The old page is detached from the tab widget and deleted from the event loop, not at
        // once.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The old editor is destroyed before the new one takes its place.
    cue_.reset();
    cue_ = std::move(cueEditor);
    QWidget* page = cue_->Page();
    // A page keeps its own object name; a page without one is named "TabSheet1".
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("TabSheet1")
                                                     : page->objectName());
    PageControl->insertTab(kCzasyPage, page, u("Czasy"));
    // A negative index (no tab yet, as in the constructor) selects "Opisy"; otherwise the same tab
    // stays current.
    PageControl->setCurrentIndex(current < 0 ? kOpisyPage : current);
    // The intro and outro fields are attached again to each new editor.
    cue_->AttachIntroOutroFields(IntroEdit, OutroEdit);
}

// ---- opening and filling ------------------------------------------------------------------

std::optional<d::SygnalType> TDlgOpisNagr::ShowDescriptionDialog(d::SygnalType& s,
                                                                 bool editable) {
    {
        // Another workstation's save in progress is waited for, so the fields never show a
        // description half written. Without the lock (a file only readable, a lock that
        // never came) the description is read as it is: the accept checks again.
        d::RecordingLock lock;
        (void)lock.acquire(s.FileName);
        d::LoadRecording(s, true);
        // The lock is released at the end of this block, before the dialog runs. opened_ records
        // the description as read, for AcceptDescriptionOnDisk to compare against.
        opened_ = d::CaptureOpenedDescription(s);
    }
    working_ = s;
    // accepted_ is cleared so only an accept during this run returns a value. The exchange below
    // also clears it, so cancelling returns nullopt.
    accepted_.reset();
    // initial_ is the copy that "Początkowe" restores on the "Opisy" page.
    initial_ = d::CurrentOpis;
    // This hides a refusal note left from an earlier run.
    UwagaLabel->hide();
    AkceptujButton->setVisible(editable);
    KasujButton->setVisible(editable);
    OpuscButton->move(editable ? kOpuscLeftEditable : kOpuscLeftViewOnly, kButtonTop);
    FillDescriptionFields(s);
    // The cue editor opens the working copy only after the fields are filled.
    cue_->OpenRecording(working_);
    placeOverActiveWindow(this);
    exec();
    return std::exchange(accepted_, std::nullopt);
}

void TDlgOpisNagr::fillText(QWidget* control, const d::ShortText& text) {
    const StorableTextValidator::Filling filling;
    // Stored bytes are Mazovia and are converted to Win1250 for display.
    const QString shown = drawkit::toQString(services::MazoviaToWin1250(text.str()));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(shown);
        edit->setCursorPosition(0);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // An item is selected only on an exact, case-sensitive match. Otherwise the index becomes
        // -1 and the text is put into the edit line.
        const int item = combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
        combo->setCurrentIndex(item);
        if (item < 0) combo->setEditText(shown);
    }
    // There is one record per control, replaced on every refill. It keeps the shown text with the
    // stored bytes so storedBytes can hand back the bytes unchanged.
    std::erase_if(filled_, [control](const Filled& f) { return f.Control == control; });
    filled_.push_back({control, controlText(control), text.str()});
}

void TDlgOpisNagr::FillDescriptionFields(const d::SygnalType& s) {
    const d::OpisType& o = d::CurrentOpis;
    auto show = [](QLineEdit* e, const std::string& win1250) {
        e->setText(drawkit::toQString(win1250));
        e->setCursorPosition(0);
    };
    auto showOpis = [&show](QLineEdit* e, const d::ShortText& t) {
        show(e, services::MazoviaToWin1250(t.str()));
    };
    show(TypEdit, FormatTypeText(s));
    show(CzestProbkEdit, SampleRateText(s));
    show(TrybEdit, ChannelModeText(s));
    showOpis(WgralEdit, o.Eng);
    showOpis(ProgramEdit, o.Sft);
    showOpis(DataEdit, o.Crd);
    show(AdresEdit, s.FileName);
    show(CzasEdit, DurationText(s));
    // These six fields are filled first, before the cue editor restores its times. The loop below
    // skips them, so each control is filled once.
    for (QWidget* c : {static_cast<QWidget*>(UtworEdit), static_cast<QWidget*>(PlytaEdit),
                       static_cast<QWidget*>(WykonawcaEdit), static_cast<QWidget*>(SolistaEdit),
                       static_cast<QWidget*>(KompozytorEdit), static_cast<QWidget*>(AutorEdit)}) {
        for (const TextRow& r : rows_) {
            if (r.Control == c) fillText(c, o.*r.Field);
        }
    }
    cue_->RestoreInitial();
    const std::string mix = o.Mix.str();
    // This shows characters 3 and 4 of the stored mix text, so "00:27.000" shows "27". This
    // matches the "00:" + digits + ".000" built on accept. A text of 3 characters or fewer shows
    // nothing.
    MixEdit->setText(drawkit::toQString(mix.size() > 3 ? mix.substr(3, 2) : std::string()));
    for (const TextRow& r : rows_) {
        if (r.Field == &d::OpisType::Tyt || r.Field == &d::OpisType::Pta ||
            r.Field == &d::OpisType::Wyk || r.Field == &d::OpisType::Sol ||
            r.Field == &d::OpisType::Kom || r.Field == &d::OpisType::Aut)
            continue;
        fillText(r.Control, o.*r.Field);
    }
    // The opener box is unchecked on every fill and is not read from the description.
    OpenerCheckBox->setChecked(false);
}

std::string TDlgOpisNagr::storedBytes(QWidget* control) const {
    const QString text = controlText(control);
    for (const Filled& f : filled_) {
        // The original bytes are returned only while the control still shows exactly the text it
        // was filled with.
        if (f.Control == control && f.Shown == text) return f.Bytes;
    }
    // Typed or changed text is converted to Mazovia.
    return d::TypedTextToMazovia(drawkit::fromQString(text));
}

void TDlgOpisNagr::showRefusalNote(QWidget* control, QChar ch) {
    QApplication::beep();
    UwagaLabel->setText(u("Opis nie może zawierać znaku „%1”").arg(ch));
    UwagaLabel->adjustSize();
    // The note sits just below the control and is pulled left so it does not cross the page's
    // right edge. Starting the timer again restarts the 4 s.
    QPoint at = control->mapTo(OpisyPage, QPoint(0, control->height()));
    at.setX(std::min(at.x(), OpisyPage->width() - UwagaLabel->width()));
    UwagaLabel->move(at);
    UwagaLabel->raise();
    UwagaLabel->show();
    noteTimer_->start(kNoteMs);
}

// ---- the buttons --------------------------------------------------------------------------

void TDlgOpisNagr::AkceptujButtonClick() {
    // Nothing is collected or saved unless the operator confirms.
    if (!services::Confirmed(platform::pl("Czy zapisać zmiany ?"))) return;

    d::DescriptionEdit edit;
    // Every row is stored. Unchanged fields keep their original bytes through storedBytes.
    for (const TextRow& r : rows_) edit.Texts.emplace_back(r.Field, storedBytes(r.Control));
    // Two digits typed into "Mix:" are the seconds of the mix point.
    if (!MixEdit->text().isEmpty()) {
        edit.Texts.emplace_back(
            &d::OpisType::Mix,
            "00:" + d::TypedTextToMazovia(drawkit::fromQString(MixEdit->text())) + ".000");
    }
    // The six times come from the cue editor, whichever editor is attached.
    const CueTimes t = cue_->Times();
    edit.Times = {
        {&d::SygnalType::IntMs, t.Intro},        {&d::SygnalType::OutMs, t.Outro},
        {&d::SygnalType::NwPMs, t.NowyPoczatek}, {&d::SygnalType::NwKMs, t.NowyKoniec},
        {&d::SygnalType::FInMs, t.FadeIn},       {&d::SygnalType::FOuMs, t.FadeOut},
    };
    try {
        d::AcceptDescriptionOnDisk(working_, opened_, edit);
    } catch (const services::EInOutError& e) {
        // The save changed nothing; the operator reads why (and of which file) and may try
        // again or leave. A failed save is logged as a successful one is.
        services::WriteLogLine("Nie zapisano opisu " + working_.FileName + ": " +
                               services::ErrorText(e.ErrorCode) + " (blad " +
                               std::to_string(e.ErrorCode) + ")");
        services::ShowErrorCode(e.ErrorCode, {}, working_.FileName);
        // Returning here leaves the dialog open and accepted_ empty.
        return;
    }
    // accepted_ is set before accept(), so it is in place when exec() returns to
    // ShowDescriptionDialog.
    accepted_ = working_;
    accept();
}

void TDlgOpisNagr::OpuscButtonClick() {
    // The visibility check means several handlers for one click reject only once.
    if (isVisible()) reject();
}

void TDlgOpisNagr::KasujButtonClick() {
    if (PageControl->currentIndex() == kCzasyPage) {
        if (services::Confirmed(platform::pl("Czy zerować ustawienia?"))) {
            cue_->ClearTimes();
            cue_->LayoutAndRepaint();
        }
    } else {
        if (services::Confirmed(platform::pl("Czy skasować pola informacji?"))) {
            for (QLineEdit* e : {UtworEdit, PlytaEdit, WykonawcaEdit, KompozytorEdit, AutorEdit})
                e->clear();
            // Intro and outro go to "00", not to empty.
            IntroEdit->setText(QStringLiteral("00"));
            OutroEdit->setText(QStringLiteral("00"));
            for (QLineEdit* e : {MixEdit, ProducentEdit, WydawcaEdit, RokEdit, KodEdit, ZakonczEdit,
                                 TempoBPMEdit, JakoscEdit})
                e->clear();
            // "Solista:" keeps its text, as it always did; a later accept stores it.
            for (QComboBox* c : {TempoCaloscComboBox1, TempoInComboBox, TempoOutComboBox,
                                 KategoriaComboBox, GenderComboBox, EraComboBox, Typ1ComboBox,
                                 NastrojComboBox, NarodowoscComboBox1}) {
                c->setCurrentIndex(-1);
                c->clearEditText();
            }
            OpenerCheckBox->setChecked(false);
            cue_->IntroOutroToNewStartEnd();
            // This clears the current description itself. "Początkowe" can still bring it back
            // from initial_.
            d::ClearOpis(d::CurrentOpis);
        }
    }
    services::ClearEvent();
}

void TDlgOpisNagr::Button7Click() {
    if (PageControl->currentIndex() == kCzasyPage) {
        if (services::Confirmed(platform::pl("Czy przywrócić początkowe ustawienia?"))) {
            cue_->RestoreInitial();
            cue_->LayoutAndRepaint();
        }
    } else {
        if (services::Confirmed(platform::pl("Czy przywrócić początkowe dane?"))) {
            // Restoring the copy and refilling from working_ also calls the cue editor's
            // RestoreInitial inside FillDescriptionFields.
            d::CurrentOpis = initial_;
            FillDescriptionFields(working_);
        }
    }
    services::ClearEvent();
}

// The fields show whole seconds of times the cue editor holds to the millisecond: only a text
// the operator edited is applied, so leaving a field untouched (an intro of 3.700 s shown as
// 3) changes nothing.
void TDlgOpisNagr::IntroEditExit() {
    if (!IntroEdit->isModified()) return;
    // The flag is cleared so a second exit does not apply the text again. Text wholeNumber
    // refuses, such as "3.5", changes nothing and stays in the field.
    IntroEdit->setModified(false);
    if (const std::optional<int32_t> v = wholeNumber(IntroEdit->text())) cue_->SetIntroSeconds(*v);
}

void TDlgOpisNagr::OutroEditExit() {
    if (!OutroEdit->isModified()) return;
    OutroEdit->setModified(false);
    if (const std::optional<int32_t> v = wholeNumber(OutroEdit->text())) cue_->SetOutroSeconds(*v);
}

// ---- form events --------------------------------------------------------------------------

void TDlgOpisNagr::done(int result) {
    // Accept, reject, Esc and the close button all end in done, so the cue editor hears Closing on
    // every close.
    cue_->Closing();
    QDialog::done(result);
}

void TDlgOpisNagr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    cue_->Shown();
    // Opening on "Czasy" fires no currentChanged, so PageShown is called here.
    if (PageControl->currentIndex() == kCzasyPage) cue_->PageShown();
}

void TDlgOpisNagr::paintEvent(QPaintEvent* /*event*/) {
    // The engraved line between the pages and the button row.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A shadow row with a highlight row under it gives the engraved look.
    p.setPen(drawkit::toQColor(drawkit::clBtnShadow));
    p.drawLine(kPageLeft, kLineY, kClientWidth - kPageLeft - 1, kLineY);
    p.setPen(drawkit::toQColor(drawkit::clBtnHighlight));
    p.drawLine(kPageLeft, kLineY + 1, kClientWidth - kPageLeft - 1, kLineY + 1);
}

bool TDlgOpisNagr::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window: a message box taking the focus is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup does not count as leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == IntroEdit) IntroEditExit();
            if (watched == OutroEdit) OutroEditExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

TDlgOpisNagr& DescriptionForm() {
    if (descriptionForm == nullptr) {
        // The "Czasy" page is the cue editor with its views and preview.
        descriptionForm = new TDlgOpisNagr(std::make_unique<TCuePage>());
        QObject::connect(descriptionForm, &QObject::destroyed, [] { descriptionForm = nullptr; });
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, descriptionForm,
                             &QObject::deleteLater);
        }
    }
    return *descriptionForm;
}

std::optional<d::SygnalType> ShowDescriptionDialog(d::SygnalType& s, bool editable) {
    return DescriptionForm().ShowDescriptionDialog(s, editable);
}

}  // namespace editors
