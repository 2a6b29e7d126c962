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

#include "descriptions/accept.h"
#include "descriptions/recording.h"
#include "descriptions/recordinglock.h"
#include "drawkit/colors.h"
#include "drawkit/fonts.h"
#include "drawkit/messageboxes.h"
#include "drawkit/qtext.h"
#include "editors/cuepage.h"
#include "editors/plaincuetimes.h"
#include "platform/codepage.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"
#include "services/uievent.h"

namespace editors {

namespace d = descriptions;

namespace {

TDlgOpisNagr* descriptionForm = nullptr;

// ---- layout (client pixels) ---------------------------------------------------------------
constexpr int kPageLeft = 8;
constexpr int kPageTop = 8;
constexpr int kPageWidth = 665;
constexpr int kPageHeight = 441;
constexpr int kLineY = 457;  // the engraved line above the button row
constexpr int kButtonTop = 467;
constexpr int kButtonHeight = 25;
constexpr int kOpuscLeftEditable = 462;
constexpr int kOpuscLeftViewOnly = 540;
constexpr int kAkceptujLeft = 572;

// The "Opisy" page: two columns of rows, a bold heading over each group.
constexpr int kRowHeight = 21;
constexpr int kRowStep = 22;
constexpr int kLeftLabelX = 8;
constexpr int kLeftControlX = 92;
constexpr int kLeftControlWidth = 230;
constexpr int kRightLabelX = 340;
constexpr int kRightControlX = 424;
constexpr int kRightControlWidth = 228;
constexpr int kLabelWidth = 82;
constexpr int kNoteMs = 4000;  // how long a refusal's note stays

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string rightAligned(long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    return buf;
}

// A character the description can keep: it has a Windows-1250 byte, is no control
// character, and that byte comes back unchanged through the Mazovia code page (the bytes of
// the Mazovia letters are punctuation in Windows-1250: "’" would come back as "ł").
bool storable(QChar ch) {
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return false;
    const QString one(ch);
    if (!drawkit::representableInWin1250(one)) return false;
    const std::string byte = drawkit::fromQString(one);
    return services::MazoviaToWin1250(services::Win1250ToMazovia(byte)) == byte;
}

int unstorableCount(const QString& text) {
    int n = 0;
    for (const QChar ch : text) n += storable(ch) ? 0 : 1;
    return n;
}

// The ASCII form a typographic quote or dash is stored as (as sonvera-tool's set stores it),
// or a null character.
QChar asciiForm(QChar ch) {
    switch (ch.unicode()) {
        case 0x201A:  // ‚
        case 0x2018:  // ‘
        case 0x2019:  // ’
            return QLatin1Char('\'');
        case 0x201E:  // „
        case 0x201C:  // “
        case 0x201D:  // ”
            return QLatin1Char('"');
        case 0x2013:  // –
        case 0x2014:  // —
            return QLatin1Char('-');
        default:
            return {};
    }
}

// Typing and pasting: typographic quotes and dashes become their ASCII forms; any other
// character the description cannot keep is taken out of what was typed or pasted (the rest
// stays) and reported through onRefused. A text read from a file that already holds one
// stays editable: only new ones are refused.
// While the dialog fills its fields from a file, their texts are taken as they stand.
bool fillingFields = false;

class StorableTextValidator : public QValidator {
public:
    explicit StorableTextValidator(QLineEdit* edit, const QComboBox* combo = nullptr)
        : QValidator(edit), combo_(combo) {
        // The line edit has already taken the candidate text when it asks, so the last text
        // it showed is kept here.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { shown_ = text; });
    }
    std::function<void(QChar)> onRefused;

    State validate(QString& input, int& pos) const override {
        // A filled text, or an item picked from the list, is shown as it stands.
        if (fillingFields || (combo_ != nullptr && combo_->findText(input, Qt::MatchExactly |
                                                                             Qt::MatchCaseSensitive) >= 0))
            return Acceptable;
        for (QChar& ch : input) {
            if (const QChar a = asciiForm(ch); !a.isNull()) ch = a;
        }
        if (unstorableCount(input) <= unstorableCount(shown_)) return Acceptable;
        // What is new is what lies between the text's unchanged start and end.
        qsizetype head = 0;
        while (head < input.size() && head < shown_.size() && input[head] == shown_[head]) ++head;
        qsizetype tail = 0;
        while (tail < input.size() - head && tail < shown_.size() - head &&
               input[input.size() - 1 - tail] == shown_[shown_.size() - 1 - tail])
            ++tail;
        QChar refused;
        QString kept = input.left(head);
        for (qsizetype i = head; i < input.size() - tail; ++i) {
            if (storable(input[i])) {
                kept += input[i];
            } else {
                if (refused.isNull()) refused = input[i];
                if (i < pos) --pos;
            }
        }
        kept += input.right(tail);
        input = kept;
        pos = std::clamp(pos, 0, static_cast<int>(input.size()));
        if (onRefused && !refused.isNull()) onRefused(refused);
        return input == shown_ ? Invalid : Acceptable;
    }

private:
    QString shown_;
    const QComboBox* combo_;
};

// A whole number as the operator may type it: leading spaces, a sign, digits, nothing after.
std::optional<int32_t> wholeNumber(const QString& text) {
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
        if (v > static_cast<int64_t>(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

QString controlText(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    return {};
}

// Over the window the dialog is opened from (the catalog), or in the middle of the screen,
// and kept above it.
void placeOverActiveWindow(QDialog* dialog) {
    QWidget* active = QApplication::activeWindow();
    QRect area;
    if (active != nullptr && active != dialog && active->isVisible()) {
        area = active->frameGeometry();
        if (active->windowHandle() != nullptr) {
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

const char* const kTempoItems[] = {"1 - wolne", "2 - średnio-wolne", "3 - średnie",
                                   "4 - średnio-szybkie", "5 - szybkie"};
const char* const kKategoriaItems[] = {"Muzyka",  "Jingiel", "Reklama", "DJ",      "Whisper",
                                       "Sweeper", "Sponsor", "Promos",  "Audycja", "Loop"};
const char* const kGenderItems[] = {"D- Duet", "F - Female (wokalistka)", "I - Instrumental",
                                    "M - Male (wokalista)"};
const char* const kEraItems[] = {"0 - lata < 60", "1 - lata 60", "2 - lata 70",
                                 "3 - lata 80",   "4 - lata 90", "5 - lata 2000"};
const char* const kTypItems[] = {"! - in the mood",
                                 "# - orkiestra",
                                 "$ - klasyczna",
                                 "* - kabaretowa",
                                 "+ - rave",
                                 "4 - pop ballada",
                                 "5 - techno",
                                 "6 - club",
                                 "7 - triphop",
                                 "8 - dreamdance",
                                 "9 - lato",
                                 "? - rock'n'roll",
                                 "@ - R'N'B",
                                 "A - alternative",
                                 "B - blues",
                                 "C - classic",
                                 "D - dance",
                                 "E - pop-dance",
                                 "F - folk",
                                 "G - country",
                                 "H - hip-hop, rap",
                                 "I - muzyka religijna",
                                 "J - reggae",
                                 "K - muzyka klasyczna",
                                 "L - latino",
                                 "M - elektronika",
                                 "N - boże narodzenie",
                                 "O - oldies",
                                 "P - pop",
                                 "Q - polskie",
                                 "R - rock",
                                 "S - soul",
                                 "T - new age",
                                 "U - urban",
                                 "V - italo disco",
                                 "W - world music",
                                 "X - disco",
                                 "Y - rock ballad",
                                 "[ - jazz",
                                 "] - taneczny"};
// Items 1, 2, O, P and Ż carry an en dash, 3 and 4 a hyphen, as the stations' lists always had.
const char* const kNastrojItems[] = {"1 – smutny",      "2 – obojętny",      "3 - wesoły",
                                     "4 - niespokojny", "O – optymistyczny", "P – pesymistyczny",
                                     "Ż – żywy"};
const char* const kNarodowoscItems[] = {"ANG - anglosaski",
                                        "ARA - arabski",
                                        "ESP - hiszpański",
                                        "FRA - francuski",
                                        "GER - niemiecki (germański)",
                                        "GRE - grecki",
                                        "ITA - włoski",
                                        "POL - polski",
                                        "POR - portugalski",
                                        "RUS - rosyjski",
                                        "TUR - turecki",
                                        "YUG - jugosłowiański"};

}  // namespace

// ---- texts of the technical data ----------------------------------------------------------

std::string FormatTypeText(const d::SygnalType& s) {
    switch (s.Kind) {
        case d::kindWav:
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
    return rightAligned(s.FileSampleRate > 0 ? s.FileSampleRate : s.SampleRate, 5) + " Hz";
}

std::string ChannelModeText(const d::SygnalType& s) {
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
        if (index == kCzasyPage && isVisible()) cue_->PageShown();
    });

    SetCueEditor(std::move(cueEditor));
    PageControl->setCurrentIndex(kOpisyPage);
}

TDlgOpisNagr::~TDlgOpisNagr() {
    // The editor goes before the form's children: its page may be one of them.
    cue_.reset();
}

void TDlgOpisNagr::SetCueEditor(std::unique_ptr<CueEditorLink> cueEditor) {
    if (!cueEditor) cueEditor = std::make_unique<PlainCueTimes>();
    const int current = PageControl->currentIndex();
    if (PageControl->count() > kCzasyPage) {
        QWidget* old = PageControl->widget(kCzasyPage);
        PageControl->removeTab(kCzasyPage);
        old->setParent(nullptr);
        old->deleteLater();
    }
    cue_.reset();
    cue_ = std::move(cueEditor);
    QWidget* page = cue_->Page();
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("TabSheet1")
                                                     : page->objectName());
    PageControl->insertTab(kCzasyPage, page, u("Czasy"));
    PageControl->setCurrentIndex(current < 0 ? kOpisyPage : current);
    cue_->AttachIntroOutroFields(IntroEdit, OutroEdit);
}

void TDlgOpisNagr::buildOpisyPage() {
    QWidget* page = OpisyPage;
    auto heading = [page](const char* text, const char* name, int x, int y) {
        auto* label = new QLabel(u(text), page);
        label->setObjectName(name);
        label->setFont(drawkit::formFont(true));
        label->setGeometry(x, y, 200, 16);
        return label;
    };
    auto label = [page](const char* text, QWidget* buddy, int x, int y) {
        auto* l = new QLabel(u(text), page);
        l->setObjectName(buddy->objectName().replace("Edit", "Label").replace("ComboBox", "Label"));
        l->setGeometry(x, y, kLabelWidth, kRowHeight);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setBuddy(buddy);
    };
    auto edit = [this, page, &label](const char* text, const char* name, bool readOnly, int x, int cx,
                               int y, int width) {
        auto* e = new QLineEdit(page);
        e->setObjectName(name);
        e->setGeometry(cx, y, width, kRowHeight);
        if (readOnly) {
            e->setReadOnly(true);
            QPalette p = e->palette();
            p.setColor(QPalette::Base, drawkit::toQColor(drawkit::clBtnFace));
            e->setPalette(p);
        } else {
            auto* v = new StorableTextValidator(e);
            v->onRefused = [this, e](QChar ch) { showRefusalNote(e, ch); };
            e->setValidator(v);
        }
        label(text, e, x, y);
        return e;
    };
    auto combo = [this, page, &label](const char* text, const char* name, int y, const auto& items) {
        auto* c = new QComboBox(page);
        c->setObjectName(name);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setCompleter(nullptr);  // what is typed is stored as typed
        c->setMaxVisibleItems(12);
        for (const char* item : items) c->addItem(u(item));
        auto* v = new StorableTextValidator(c->lineEdit(), c);
        v->onRefused = [this, c](QChar ch) { showRefusalNote(c, ch); };
        c->lineEdit()->setValidator(v);
        c->setGeometry(kRightControlX, y, kRightControlWidth, kRowHeight);
        label(text, c, kRightLabelX, y);
        return c;
    };
    auto leftRow = [](int i) { return 26 + kRowStep * i; };
    auto zaiksRow = [](int i) { return 210 + kRowStep * i; };
    auto rightRow = [](int i) { return 26 + kRowStep * i; };
    const int lx = kLeftLabelX, lc = kLeftControlX, lw = kLeftControlWidth;
    const int rx = kRightLabelX, rc = kRightControlX;

    DaneNagraniaLabel = heading("Dane nagrania:", "DaneNagraniaLabel", lx, 6);
    TypEdit = edit("Typ:", "TypEdit", true, lx, lc, leftRow(0), lw);
    CzestProbkEdit = edit("Częst.próbk.:", "CzestProbkEdit", true, lx, lc, leftRow(1), lw);
    TrybEdit = edit("Tryb:", "TrybEdit", true, lx, lc, leftRow(2), lw);
    WgralEdit = edit("Wgrał:", "WgralEdit", true, lx, lc, leftRow(3), lw);
    ProgramEdit = edit("Program:", "ProgramEdit", true, lx, lc, leftRow(4), lw);
    DataEdit = edit("Data:", "DataEdit", true, lx, lc, leftRow(5), lw);
    AdresEdit = edit("Adres:", "AdresEdit", true, lx, lc, leftRow(6), lw);

    ZaiksLabel = heading("ZAIKS:", "ZaiksLabel", lx, 190);
    UtworEdit = edit("Utwór:", "UtworEdit", false, lx, lc, zaiksRow(0), lw);
    PlytaEdit = edit("Płyta:", "PlytaEdit", false, lx, lc, zaiksRow(1), lw);
    WykonawcaEdit = edit("Wykonawca:", "WykonawcaEdit", false, lx, lc, zaiksRow(2), lw);
    SolistaEdit = edit("Solista:", "SolistaEdit", false, lx, lc, zaiksRow(3), lw);
    KompozytorEdit = edit("Kompozytor:", "KompozytorEdit", false, lx, lc, zaiksRow(4), lw);
    AutorEdit = edit("Autor:", "AutorEdit", false, lx, lc, zaiksRow(5), lw);
    ProducentEdit = edit("Producent:", "ProducentEdit", false, lx, lc, zaiksRow(6), lw);
    WydawcaEdit = edit("Wydawca:", "WydawcaEdit", false, lx, lc, zaiksRow(7), lw);
    RokEdit = edit("Rok:", "RokEdit", false, lx, lc, zaiksRow(8), 48);

    DjLabel = heading("DJ:", "DjLabel", rx, 6);
    CzasEdit = edit("Czas:", "CzasEdit", true, rx, rc, rightRow(0), 100);
    IntroEdit = edit("Intro:", "IntroEdit", false, rx, rc, rightRow(1), 40);
    MixEdit = edit("Mix:", "MixEdit", false, rx, rc, rightRow(2), 40);
    OutroEdit = edit("Outro:", "OutroEdit", false, rx, rc, rightRow(3), 40);
    TempoBPMEdit = edit("Tempo BPM:", "TempoBPMEdit", false, rx, rc, rightRow(4), 40);
    ZakonczEdit = edit("Zakończ.:", "ZakonczEdit", false, rx, rc, rightRow(5), 40);
    TempoCaloscComboBox1 = combo("Tempo:", "TempoCaloscComboBox1", rightRow(6), kTempoItems);
    TempoInComboBox = combo("Tempo In:", "TempoInComboBox", rightRow(7), kTempoItems);
    TempoOutComboBox = combo("Tempo Out:", "TempoOutComboBox", rightRow(8), kTempoItems);
    KategoriaComboBox = combo("Kategoria:", "KategoriaComboBox", rightRow(9), kKategoriaItems);
    KodEdit = edit("Kod:", "KodEdit", false, rx, rc, rightRow(10), 100);
    KodEdit->setMaxLength(11);
    GenderComboBox = combo("Gender:", "GenderComboBox", rightRow(11), kGenderItems);
    EraComboBox = combo("Era:", "EraComboBox", rightRow(12), kEraItems);
    Typ1ComboBox = combo("Typ:", "Typ1ComboBox", rightRow(13), kTypItems);
    NastrojComboBox = combo("Nastrój:", "NastrojComboBox", rightRow(14), kNastrojItems);
    NarodowoscComboBox1 =
        combo("Narodowość:", "NarodowoscComboBox1", rightRow(15), kNarodowoscItems);
    JakoscEdit = edit("Jakość:", "JakoscEdit", false, rx, rc, rightRow(16), 40);

    OpenerCheckBox = new QCheckBox(u("Opener"), page);
    OpenerCheckBox->setObjectName("OpenerCheckBox");
    OpenerCheckBox->setGeometry(rc + 120, rightRow(16), 80, kRowHeight);
    OpenerCheckBox->hide();

    IntroEdit->installEventFilter(this);
    OutroEdit->installEventFilter(this);

    UwagaLabel = new QLabel(page);
    UwagaLabel->setObjectName("UwagaLabel");
    UwagaLabel->setAutoFillBackground(true);
    UwagaLabel->setPalette(QToolTip::palette());
    UwagaLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    UwagaLabel->hide();
    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    connect(noteTimer_, &QTimer::timeout, UwagaLabel, &QLabel::hide);

    rows_ = {
        {UtworEdit, &d::OpisType::Tyt},
        {PlytaEdit, &d::OpisType::Pta},
        {WykonawcaEdit, &d::OpisType::Wyk},
        {SolistaEdit, &d::OpisType::Sol},
        {KompozytorEdit, &d::OpisType::Kom},
        {AutorEdit, &d::OpisType::Aut},
        {ProducentEdit, &d::OpisType::Pro},
        {WydawcaEdit, &d::OpisType::Wyd},
        {RokEdit, &d::OpisType::Rok},
        {TempoBPMEdit, &d::OpisType::Bpm},
        {ZakonczEdit, &d::OpisType::Zak},
        {TempoCaloscComboBox1, &d::OpisType::Tmc},
        {TempoInComboBox, &d::OpisType::Tmi},
        {TempoOutComboBox, &d::OpisType::Tmo},
        {KategoriaComboBox, &d::OpisType::Ktg},
        {KodEdit, &d::OpisType::Kod},
        {GenderComboBox, &d::OpisType::Gen},
        {EraComboBox, &d::OpisType::Era},
        {Typ1ComboBox, &d::OpisType::Typ},
        {NastrojComboBox, &d::OpisType::Nas},
        {NarodowoscComboBox1, &d::OpisType::Nar},
        {JakoscEdit, &d::OpisType::Jak},
    };
}

// ---- opening and filling ------------------------------------------------------------------

void TDlgOpisNagr::ShowDescriptionDialog(d::SygnalType& s, bool editable) {
    {
        // Another workstation's save in progress is waited for, so the fields never show a
        // description half written. Without the lock (a file only readable, a lock that
        // never came) the description is read as it is: the accept checks again.
        d::RecordingLock lock;
        (void)lock.acquire(s.FileName);
        d::LoadRecording(s, true);
        opened_ = d::CaptureOpenedDescription(s);
    }
    working_ = s;
    initial_ = d::CurrentOpis;
    UwagaLabel->hide();
    AkceptujButton->setVisible(editable);
    KasujButton->setVisible(editable);
    OpuscButton->move(editable ? kOpuscLeftEditable : kOpuscLeftViewOnly, kButtonTop);
    FillDescriptionFields(s);
    cue_->OpenRecording(working_);
    placeOverActiveWindow(this);
    exec();
}

void TDlgOpisNagr::fillText(QWidget* control, const d::ShortText& text) {
    fillingFields = true;
    struct FillingEnds {
        ~FillingEnds() { fillingFields = false; }
    } fillingEnds;
    const QString shown = drawkit::toQString(services::MazoviaToWin1250(text.str()));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(shown);
        edit->setCursorPosition(0);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const int item = combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
        combo->setCurrentIndex(item);
        if (item < 0) combo->setEditText(shown);
    }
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
    for (QWidget* c : {static_cast<QWidget*>(UtworEdit), static_cast<QWidget*>(PlytaEdit),
                       static_cast<QWidget*>(WykonawcaEdit), static_cast<QWidget*>(SolistaEdit),
                       static_cast<QWidget*>(KompozytorEdit), static_cast<QWidget*>(AutorEdit)}) {
        for (const TextRow& r : rows_) {
            if (r.Control == c) fillText(c, o.*r.Field);
        }
    }
    cue_->RestoreInitial();
    const std::string mix = o.Mix.str();
    MixEdit->setText(drawkit::toQString(mix.size() > 3 ? mix.substr(3, 2) : std::string()));
    for (const TextRow& r : rows_) {
        if (r.Field == &d::OpisType::Tyt || r.Field == &d::OpisType::Pta ||
            r.Field == &d::OpisType::Wyk || r.Field == &d::OpisType::Sol ||
            r.Field == &d::OpisType::Kom || r.Field == &d::OpisType::Aut)
            continue;
        fillText(r.Control, o.*r.Field);
    }
    OpenerCheckBox->setChecked(false);
}

std::string TDlgOpisNagr::storedBytes(QWidget* control) const {
    const QString text = controlText(control);
    for (const Filled& f : filled_) {
        if (f.Control == control && f.Shown == text) return f.Bytes;
    }
    return d::TypedTextToMazovia(drawkit::fromQString(text));
}

void TDlgOpisNagr::showRefusalNote(QWidget* control, QChar ch) {
    QApplication::beep();
    UwagaLabel->setText(u("Opis nie może zawierać znaku „%1”").arg(ch));
    UwagaLabel->adjustSize();
    QPoint at = control->mapTo(OpisyPage, QPoint(0, control->height()));
    at.setX(std::min(at.x(), OpisyPage->width() - UwagaLabel->width()));
    UwagaLabel->move(at);
    UwagaLabel->raise();
    UwagaLabel->show();
    noteTimer_->start(kNoteMs);
}

// ---- the buttons --------------------------------------------------------------------------

void TDlgOpisNagr::AkceptujButtonClick() {
    if (!services::Confirmed(platform::pl("Czy zapisać zmiany ?"))) return;

    d::DescriptionEdit edit;
    for (const TextRow& r : rows_) edit.Texts.emplace_back(r.Field, storedBytes(r.Control));
    // Two digits typed into "Mix:" are the seconds of the mix point.
    if (!MixEdit->text().isEmpty()) {
        edit.Texts.emplace_back(
            &d::OpisType::Mix,
            "00:" + d::TypedTextToMazovia(drawkit::fromQString(MixEdit->text())) + ".000");
    }
    const CueTimes t = cue_->Times();
    edit.Times = {
        {&d::SygnalType::IntMs, t.Intro},        {&d::SygnalType::OutMs, t.Outro},
        {&d::SygnalType::NwPMs, t.NowyPoczatek}, {&d::SygnalType::NwKMs, t.NowyKoniec},
        {&d::SygnalType::FInMs, t.FadeIn},       {&d::SygnalType::FOuMs, t.FadeOut},
    };
    try {
        d::AcceptDescriptionOnDisk(working_, opened_, edit);
    } catch (const services::EInOutError& e) {
        // The save changed nothing; the operator reads why and may try again or leave.
        services::ShowErrorCode(e.ErrorCode);
        return;
    }
    accept();
}

void TDlgOpisNagr::OpuscButtonClick() {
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
            d::CurrentOpis = initial_;
            FillDescriptionFields(working_);
        }
    }
    services::ClearEvent();
}

void TDlgOpisNagr::IntroEditExit() {
    if (const std::optional<int32_t> v = wholeNumber(IntroEdit->text())) cue_->SetIntroSeconds(*v);
}

void TDlgOpisNagr::OutroEditExit() {
    if (const std::optional<int32_t> v = wholeNumber(OutroEdit->text())) cue_->SetOutroSeconds(*v);
}

// ---- form events --------------------------------------------------------------------------

void TDlgOpisNagr::done(int result) {
    cue_->Closing();
    QDialog::done(result);
}

void TDlgOpisNagr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    cue_->Shown();
    if (PageControl->currentIndex() == kCzasyPage) cue_->PageShown();
}

void TDlgOpisNagr::paintEvent(QPaintEvent* /*event*/) {
    // The engraved line between the pages and the button row.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(drawkit::toQColor(drawkit::clBtnShadow));
    p.drawLine(kPageLeft, kLineY, kClientWidth - kPageLeft - 1, kLineY);
    p.setPen(drawkit::toQColor(drawkit::clBtnHighlight));
    p.drawLine(kPageLeft, kLineY + 1, kClientWidth - kPageLeft - 1, kLineY + 1);
}

bool TDlgOpisNagr::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window: a message box taking the focus is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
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

void ShowDescriptionDialog(d::SygnalType& s, bool editable) {
    DescriptionForm().ShowDescriptionDialog(s, editable);
}

}  // namespace editors
