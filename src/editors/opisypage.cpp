// The "Opisy" page of the description dialog: two columns of rows under bold headings, what
// each row is called and where it stands, the field it stores into, and the items of its lists.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <span>

#include "descriptions/opis.h"
#include "drawkit/colors.h"
#include "drawkit/fonts.h"
#include "editors/dopisnagr.h"
#include "editors/storabletext.h"

namespace editors {

namespace {

namespace d = descriptions;
using Form = TDlgOpisNagr;

// Row geometry in pixels: a control is 21 high and rows are 22 apart. Captions are 82 wide. Every
// list is 228 wide, whatever its row's Width.
constexpr int kRowHeight = 21;
constexpr int kRowStep = 22;
constexpr int kLabelWidth = 82;
constexpr int kComboWidth = 228;

// The one tempo list is shared by the "Tempo:", "Tempo In:" and "Tempo Out:" combos.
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

// The page's three groups: the recording's data and the authors' society's fields on the left,
// the DJ's on the right.
enum Group { kDane, kZaiks, kDj };
// HeadingLabel points at the form member that receives the heading made for the group. Width is
// the text field width used when a row gives none.
struct GroupPlace {
    const char* Heading;
    const char* HeadingName;
    QLabel* Form::*HeadingLabel;
    int LabelX, ControlX, HeadingY, FirstRowY, Width;
};
// Indexed by Group, so the order here must match the enum. The DJ column's controls start at x
// 424, so a 228-wide list ends at 652, inside the 681-wide client area.
constexpr GroupPlace kGroups[] = {
    {"Dane nagrania:", "DaneNagraniaLabel", &Form::DaneNagraniaLabel, 8, 92, 6, 26, 230},
    {"ZAIKS:", "ZaiksLabel", &Form::ZaiksLabel, 8, 92, 190, 210, 230},
    {"DJ:", "DjLabel", &Form::DjLabel, 340, 424, 6, 26, kComboWidth},
};

// One row: its caption and control (a text field, or a list one may also type into), in the
// order of the page's tab chain.
struct Row {
    // Name becomes the control's objectName, and the caption's name is derived from it.
    const char* Caption;
    const char* Name;
    Group In;
    int Line;
    // Exactly one of Edit and Combo is set by the helpers below. buildOpisyPage takes Combo
    // whenever Edit is null.
    QLineEdit* Form::*Edit = nullptr;
    QComboBox* Form::*Combo = nullptr;
    int Width = 0;                  // of a text field; 0: the group's
    bool ReadOnly = false;          // the recording's data, shown only
    // Left null for the read-only rows and for Intro, Mix and Outro, so these never enter rows_.
    d::OpisMember Field = nullptr;  // what accept stores the text into, if anything
    std::span<const char* const> Items = {};
};

// A read-only field with no stored field. The positional initialisers fill Caption through
// ReadOnly.
constexpr Row shown(const char* caption, const char* name, Group in, int line,
                    QLineEdit* Form::*edit, int width = 0) {
    return {caption, name, in, line, edit, nullptr, width, true};
}
// An editable text field. A null field keeps it out of rows_ while still giving it a validator.
constexpr Row typed(const char* caption, const char* name, Group in, int line,
                    QLineEdit* Form::*edit, d::OpisMember field, int width = 0) {
    return {caption, name, in, line, edit, nullptr, width, false, field};
}
// Lists always go to the DJ column and take the list width.
constexpr Row listed(const char* caption, const char* name, int line, QComboBox* Form::*combo,
                     d::OpisMember field, std::span<const char* const> items) {
    return {caption, name, kDj, line, nullptr, combo, 0, false, field, items};
}

using O = d::OpisType;
// The rows of each group must stay together. A heading is made whenever the group changes from the
// row before, so a group appearing twice would get a second heading that replaces the first in its
// member. Line numbers count within each group.
const Row kRows[] = {
    shown("Typ:", "TypEdit", kDane, 0, &Form::TypEdit),
    shown("Częst.próbk.:", "CzestProbkEdit", kDane, 1, &Form::CzestProbkEdit),
    shown("Tryb:", "TrybEdit", kDane, 2, &Form::TrybEdit),
    shown("Wgrał:", "WgralEdit", kDane, 3, &Form::WgralEdit),
    shown("Program:", "ProgramEdit", kDane, 4, &Form::ProgramEdit),
    shown("Data:", "DataEdit", kDane, 5, &Form::DataEdit),
    shown("Adres:", "AdresEdit", kDane, 6, &Form::AdresEdit),
    typed("Utwór:", "UtworEdit", kZaiks, 0, &Form::UtworEdit, &O::Tyt),
    typed("Płyta:", "PlytaEdit", kZaiks, 1, &Form::PlytaEdit, &O::Pta),
    typed("Wykonawca:", "WykonawcaEdit", kZaiks, 2, &Form::WykonawcaEdit, &O::Wyk),
    typed("Solista:", "SolistaEdit", kZaiks, 3, &Form::SolistaEdit, &O::Sol),
    typed("Kompozytor:", "KompozytorEdit", kZaiks, 4, &Form::KompozytorEdit, &O::Kom),
    typed("Autor:", "AutorEdit", kZaiks, 5, &Form::AutorEdit, &O::Aut),
    typed("Producent:", "ProducentEdit", kZaiks, 6, &Form::ProducentEdit, &O::Pro),
    typed("Wydawca:", "WydawcaEdit", kZaiks, 7, &Form::WydawcaEdit, &O::Wyd),
    typed("Rok:", "RokEdit", kZaiks, 8, &Form::RokEdit, &O::Rok, 48),
    shown("Czas:", "CzasEdit", kDj, 0, &Form::CzasEdit, 100),
    // Intro and outro belong to the cue editor, the mix point is put together by accept.
    typed("Intro:", "IntroEdit", kDj, 1, &Form::IntroEdit, nullptr, 40),
    typed("Mix:", "MixEdit", kDj, 2, &Form::MixEdit, nullptr, 40),
    typed("Outro:", "OutroEdit", kDj, 3, &Form::OutroEdit, nullptr, 40),
    typed("Tempo BPM:", "TempoBPMEdit", kDj, 4, &Form::TempoBPMEdit, &O::Bpm, 40),
    typed("Zakończ.:", "ZakonczEdit", kDj, 5, &Form::ZakonczEdit, &O::Zak, 40),
    listed("Tempo:", "TempoCaloscComboBox1", 6, &Form::TempoCaloscComboBox1, &O::Tmc, kTempoItems),
    listed("Tempo In:", "TempoInComboBox", 7, &Form::TempoInComboBox, &O::Tmi, kTempoItems),
    listed("Tempo Out:", "TempoOutComboBox", 8, &Form::TempoOutComboBox, &O::Tmo, kTempoItems),
    listed("Kategoria:", "KategoriaComboBox", 9, &Form::KategoriaComboBox, &O::Ktg,
           kKategoriaItems),
    typed("Kod:", "KodEdit", kDj, 10, &Form::KodEdit, &O::Kod, 100),
    listed("Gender:", "GenderComboBox", 11, &Form::GenderComboBox, &O::Gen, kGenderItems),
    listed("Era:", "EraComboBox", 12, &Form::EraComboBox, &O::Era, kEraItems),
    listed("Typ:", "Typ1ComboBox", 13, &Form::Typ1ComboBox, &O::Typ, kTypItems),
    listed("Nastrój:", "NastrojComboBox", 14, &Form::NastrojComboBox, &O::Nas, kNastrojItems),
    listed("Narodowość:", "NarodowoscComboBox1", 15, &Form::NarodowoscComboBox1, &O::Nar,
           kNarodowoscItems),
    typed("Jakość:", "JakoscEdit", kDj, 16, &Form::JakoscEdit, &O::Jak, 40),
};

// The captions and items are UTF-8 source text holding Polish letters, and fromUtf8 keeps them
// from being read as Latin-1.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A text field of the page: grey and read-only for the recording's data, else taking only
// what the description can store.
// Says that control refused a character.
using Refusal = std::function<void(QWidget* control, QChar ch)>;

// y is the row's top, worked out by the caller. A Width of 0 takes the group's width: 230 in the
// left column, 228 on the right.
QLineEdit* makeEdit(const Refusal& refused, QWidget* page, const Row& r, const GroupPlace& g,
                    int y) {
    auto* e = new QLineEdit(page);
    e->setObjectName(r.Name);
    e->setGeometry(g.ControlX, y, r.Width != 0 ? r.Width : g.Width, kRowHeight);
    // Read-only fields get no validator. The button-face colour as their base sets them apart from
    // the editable ones.
    if (r.ReadOnly) {
        e->setReadOnly(true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, drawkit::toQColor(drawkit::clBtnFace));
        e->setPalette(p);
    } else {
        // The validator is parented to the field, so it is deleted with it.
        auto* v = new StorableTextValidator(e);
        // refused is copied into the lambda because the Refusal in buildOpisyPage is a local that
        // ends with that call.
        v->onRefused = [refused, e](QChar ch) { refused(e, ch); };
        e->setValidator(v);
    }
    return e;
}

// A list of the page: its items, or any text the description can store.
QComboBox* makeCombo(const Refusal& refused, QWidget* page, const Row& r, const GroupPlace& g,
                     int y) {
    auto* c = new QComboBox(page);
    c->setObjectName(r.Name);
    // The list must be editable before lineEdit() below exists to take the validator.
    c->setEditable(true);
    // Pressing Enter on typed text does not add it as an item, so the lists keep only their fixed
    // items.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);  // what is typed is stored as typed
    c->setMaxVisibleItems(12);
    // Rows made by listed always carry items, so every combo starts with its list.
    for (const char* item : r.Items) c->addItem(u(item));
    // The validator is parented to the combo and set on its line edit, so typed text and pasted
    // text are checked the same way as in the text fields.
    auto* v = new StorableTextValidator(c->lineEdit(), c);
    v->onRefused = [refused, c](QChar ch) { refused(c, ch); };
    c->lineEdit()->setValidator(v);
    c->setGeometry(g.ControlX, y, kComboWidth, kRowHeight);
    return c;
}

}  // namespace

// Builds every row of kRows in order: a heading at each group change, then the control and its
// caption, with the control stored into its form member. Each row with a stored field is recorded
// in rows_. The Opener box, the refusal note and its timer are added afterwards.
void TDlgOpisNagr::buildOpisyPage() {
    QWidget* page = OpisyPage;
    // The refusal callback reaches showRefusalNote through the captured form.
    const Refusal refused = [this](QWidget* control, QChar ch) { showRefusalNote(control, ch); };
    // Emptied first so rows_ holds each stored row once.
    rows_.clear();
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        const GroupPlace& g = kGroups[r.In];
        // i == 0 gives the first group its heading, since there is no row before it.
        if (i == 0 || kRows[i - 1].In != r.In) {
            QLabel* heading = new QLabel(u(g.Heading), page);
            heading->setObjectName(g.HeadingName);
            heading->setFont(drawkit::formFont(true));
            heading->setGeometry(g.LabelX, g.HeadingY, 200, 16);
            // The new heading is stored into the form member named by the group, for example
            // DaneNagraniaLabel.
            this->*g.HeadingLabel = heading;
        }
        const int y = g.FirstRowY + kRowStep * r.Line;
        QWidget* control = nullptr;
        if (r.Edit != nullptr) {
            // The assignment both stores the control in the form and keeps it for the caption and
            // rows_.
            control = this->*r.Edit = makeEdit(refused, page, r, g, y);
        } else {
            control = this->*r.Combo = makeCombo(refused, page, r, g, y);
        }
        auto* caption = new QLabel(u(r.Caption), page);
        // The caption name swaps the first suffix found. "UtworEdit" becomes "UtworLabel", and
        // "TempoCaloscComboBox1" becomes "TempoCaloscLabel1".
        caption->setObjectName(
            control->objectName().replace("Edit", "Label").replace("ComboBox", "Label"));
        caption->setGeometry(g.LabelX, y, kLabelWidth, kRowHeight);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // As buddy, the caption passes keyboard focus to its control.
        caption->setBuddy(control);
        // rows_ follows kRows order. This gives 22 entries: 13 text fields and 9 lists.
        if (r.Field != nullptr) rows_.push_back({control, r.Field});
    }
    // The 11-character limit applies on top of the validator, to the code field only.
    KodEdit->setMaxLength(11);

    OpenerCheckBox = new QCheckBox(u("Opener"), page);
    OpenerCheckBox->setObjectName("OpenerCheckBox");
    // The box sits on the "Jakość:" row, 120 px right of the DJ controls: x 544, y 26 + 22 × 16 =
    // 378. JakoscEdit exists at this point because the loop has already built it.
    OpenerCheckBox->setGeometry(kGroups[kDj].ControlX + 120, JakoscEdit->y(), 80, kRowHeight);
    OpenerCheckBox->hide();

    // Events of the Intro and Outro fields pass through the form's eventFilter.
    IntroEdit->installEventFilter(this);
    OutroEdit->installEventFilter(this);

    // The note is made once and reused for every refusal. It looks like a tooltip through its
    // palette, frame and filled background.
    UwagaLabel = new QLabel(page);
    UwagaLabel->setObjectName("UwagaLabel");
    UwagaLabel->setAutoFillBackground(true);
    UwagaLabel->setPalette(QToolTip::palette());
    UwagaLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    UwagaLabel->hide();
    // The timer belongs to the form. Being single-shot, each start gives one timeout, and that
    // timeout hides the note.
    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    connect(noteTimer_, &QTimer::timeout, UwagaLabel, &QLabel::hide);
}

}  // namespace editors
