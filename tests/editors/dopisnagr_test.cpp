// The description dialog under offscreen Qt: its form against the layout operators know, and
// its algorithms (filling, accepting, leaving, clearing, restoring, the intro and outro
// fields) on real files in a temporary drive, with the decision boxes answered by script.
#include "editors/dopisnagr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/sidecar.h"
#include "drawkit/application.h"
#include "drawkit/qtext.h"
#include "editors/plaincuetimes.h"
#include "platform/codepage.h"
#include "scriptedpresenter.h"
#include "services/texthelpers.h"
#include "services/uievent.h"
#include "tempdrive.h"
#include "wavebuilder.h"

namespace {

namespace d = descriptions;
using editors::TDlgOpisNagr;
using services::DecisionAnswer;
using testwave::Audio;
using testwave::WaveBuilder;

// The sources hold Polish text as UTF-8, so every literal goes through fromUtf8 before Qt compares
// it.
QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// 4 s of 16-bit stereo at 44.1 kHz (the audio bytes are arbitrary).
std::string fourSecondWave() {
    // 44100 frames per second × 4 bytes per stereo 16-bit frame × 4 s = 705,600 bytes of audio.
    return WaveBuilder().fmt(2, 44100, 16).data(Audio(44100 * 4 * 4)).build();
}

class DescriptionDialog : public testsupport::TempDriveTest {
public:  // the cases' tables reach the helpers through a reference to the fixture
    void SetUp() override {
        TempDriveTest::SetUp();
        // CurrentOpis, LastIoError and the UI event state are process-wide, so each test clears
        // what an earlier test left in them.
        d::ClearOpis(d::CurrentOpis);
        d::LastIoError = platform::errNone;
        services::resetEventState();
    }

    // A reference dynamic_cast throws std::bad_cast if the installed editor is not a
    // PlainCueTimes. The editors the tests install are subclasses of it, so cue() works for them
    // too.
    editors::PlainCueTimes& cue() {
        return dynamic_cast<editors::PlainCueTimes&>(form.CueEditor());
    }

    // Opens the dialog on a file of the drive and runs act once it is shown; a dialog still
    // open afterwards is left with "Opuść". Returns the dialog's result.
    int open(const std::string& name, const std::function<void()>& act, bool editable = true) {
        d::SygnalType s;
        d::MakePlaceholder(s, 1);
        s.FileName = drive.winPath(name);
        // The name is the part before the first dot, so "A.WAV" gives "A"; a name without a dot is
        // taken whole.
        s.Name = name.substr(0, name.find('.'));
        bool ran = false;
        // A zero-delay single shot runs act inside ShowDescriptionDialog's loop, after the dialog
        // has been shown.
        QTimer::singleShot(0, &form, [&] {
            ran = true;
            EXPECT_TRUE(form.isVisible());
            act();
            if (form.isVisible()) form.OpuscButtonClick();
        });
        form.ShowDescriptionDialog(s, editable);
        // Fails if ShowDescriptionDialog returned without ever running its loop.
        EXPECT_TRUE(ran);
        return form.result();
    }

    // "Akceptuj" answered with "Tak".
    void acceptWithYes() {
        // The answer must be queued before the click, because the question is asked during the
        // click itself.
        presenter.answerDecision(DecisionAnswer::Yes);
        form.AkceptujButton->click();
    }

    void type(QWidget* control, const char* utf8) {
        QLineEdit* edit = qobject_cast<QLineEdit*>(control);
        // control must be a QLineEdit or an editable QComboBox; anything else is dereferenced
        // through a null line edit.
        if (edit == nullptr) edit = qobject_cast<QComboBox*>(control)->lineEdit();
        // Typing replaces the field's text instead of adding to it.
        edit->clear();
        // Key by key, as typed (QTest's own typing knows only ASCII).
        for (const QChar ch : q(utf8)) {
            // Key_unknown with the character as the event text makes the edit insert that text.
            // Each character goes through the same key handling as the operator's typing, so it
            // meets the dialog's conversion.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
    }

    void pick(QComboBox* combo, const char* utf8) {
        const int i = combo->findText(q(utf8));
        // An item that is not in the list ends this helper and fails the test, but the calling
        // case keeps running.
        ASSERT_GE(i, 0) << utf8;
        combo->setCurrentIndex(i);
    }

    // The description as the files give it now.
    d::SygnalType load(const std::string& name) {
        d::SygnalType s;
        s.FileName = drive.winPath(name);
        // The tests read the texts from d::CurrentOpis after this call; s gets the cue times in
        // milliseconds.
        d::LoadRecording(s, true);
        return s;
    }

    // Declared before form, so it is built before the dialog and destroyed after it.
    testsupport::ScriptedPresenter presenter;
    TDlgOpisNagr form;
};

// ---- the form -----------------------------------------------------------------------------

TEST_F(DescriptionDialog, FormSizesCaptionPagesAndButtons) {
    EXPECT_EQ(form.windowTitle(), q("Informacja o nagraniu"));
    EXPECT_EQ(form.size(), QSize(681, 501));
    EXPECT_EQ(form.PageControl->size(), QSize(665, 441));
    ASSERT_EQ(form.PageControl->count(), 2);
    EXPECT_EQ(form.PageControl->tabText(0), q("Opisy"));
    EXPECT_EQ(form.PageControl->tabText(1), q("Czasy"));
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    struct Button {
        QPushButton* button;
        const char* text;
        QRect geometry;
    } buttons[] = {
        {form.KasujButton, "Czyść", {8, 467, 75, 25}},
        {form.Button7, "Początkowe", {88, 467, 75, 25}},
        {form.OpuscButton, "Opuść", {462, 467, 100, 25}},
        {form.AkceptujButton, "Akceptuj", {572, 467, 100, 25}},
    };
    // Only Akceptuj is the default button, the one Enter presses; EnterAsksToSave relies on this.
    for (const Button& b : buttons) {
        EXPECT_EQ(b.button->text(), q(b.text));
        EXPECT_EQ(b.button->geometry(), b.geometry) << b.text;
        EXPECT_EQ(b.button->isDefault(), b.button == form.AkceptujButton) << b.text;
    }
    // The three headings are bold; the rows below them are not checked for weight.
    for (QLabel* heading : {form.DaneNagraniaLabel, form.ZaiksLabel, form.DjLabel})
        EXPECT_TRUE(heading->font().bold()) << heading->text().toStdString();
    EXPECT_EQ(form.DaneNagraniaLabel->text(), q("Dane nagrania:"));
    EXPECT_EQ(form.ZaiksLabel->text(), q("ZAIKS:"));
    EXPECT_EQ(form.DjLabel->text(), q("DJ:"));
}

// Every row of the "Opisy" page: its label, the kind of control, read-only or not, and the
// typing limit where there is one.
TEST_F(DescriptionDialog, OpisyPageRows) {
    enum Kind { ReadOnly, Text, Combo };
    struct Row {
        const char* label;
        QWidget* control;
        Kind kind;
        int typingLimit;  // 0: none
    } rows[] = {
        {"Typ:", form.TypEdit, ReadOnly, 0},
        {"Częst.próbk.:", form.CzestProbkEdit, ReadOnly, 0},
        {"Tryb:", form.TrybEdit, ReadOnly, 0},
        {"Wgrał:", form.WgralEdit, ReadOnly, 0},
        {"Program:", form.ProgramEdit, ReadOnly, 0},
        {"Data:", form.DataEdit, ReadOnly, 0},
        {"Adres:", form.AdresEdit, ReadOnly, 0},
        {"Utwór:", form.UtworEdit, Text, 0},
        {"Płyta:", form.PlytaEdit, Text, 0},
        {"Wykonawca:", form.WykonawcaEdit, Text, 0},
        {"Solista:", form.SolistaEdit, Text, 0},
        {"Kompozytor:", form.KompozytorEdit, Text, 0},
        {"Autor:", form.AutorEdit, Text, 0},
        {"Producent:", form.ProducentEdit, Text, 0},
        {"Wydawca:", form.WydawcaEdit, Text, 0},
        {"Rok:", form.RokEdit, Text, 0},
        {"Czas:", form.CzasEdit, ReadOnly, 0},
        {"Intro:", form.IntroEdit, Text, 0},
        {"Mix:", form.MixEdit, Text, 0},
        {"Outro:", form.OutroEdit, Text, 0},
        {"Tempo BPM:", form.TempoBPMEdit, Text, 0},
        {"Zakończ.:", form.ZakonczEdit, Text, 0},
        {"Tempo:", form.TempoCaloscComboBox1, Combo, 0},
        {"Tempo In:", form.TempoInComboBox, Combo, 0},
        {"Tempo Out:", form.TempoOutComboBox, Combo, 0},
        {"Kategoria:", form.KategoriaComboBox, Combo, 0},
        {"Kod:", form.KodEdit, Text, 11},
        {"Gender:", form.GenderComboBox, Combo, 0},
        {"Era:", form.EraComboBox, Combo, 0},
        {"Typ:", form.Typ1ComboBox, Combo, 0},
        {"Nastrój:", form.NastrojComboBox, Combo, 0},
        {"Narodowość:", form.NarodowoscComboBox1, Combo, 0},
        {"Jakość:", form.JakoscEdit, Text, 0},
    };
    // Labels are matched to controls by buddy and not by position, so a label in the wrong place
    // is reported as a geometry failure.
    const QList<QLabel*> labels = form.OpisyPage->findChildren<QLabel*>();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_NE(r.control, nullptr);
        EXPECT_EQ(r.control->parentWidget(), form.OpisyPage);
        const auto label = std::find_if(labels.begin(), labels.end(),
                                        [&](QLabel* l) { return l->buddy() == r.control; });
        ASSERT_NE(label, labels.end());
        EXPECT_EQ((*label)->text(), q(r.label));
        // The label stands left of its control, on the same row.
        EXPECT_LT((*label)->geometry().left(), r.control->geometry().left());
        // Equal tops put label and control on one row.
        EXPECT_EQ((*label)->geometry().top(), r.control->geometry().top());
        if (r.kind == Combo) {
            auto* combo = qobject_cast<QComboBox*>(r.control);
            ASSERT_NE(combo, nullptr);
            // Editable, so the operator can type a value that is not in the list.
            EXPECT_TRUE(combo->isEditable());
        } else {
            auto* edit = qobject_cast<QLineEdit*>(r.control);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->isReadOnly(), r.kind == ReadOnly);
            if (r.typingLimit > 0) {
                EXPECT_EQ(edit->maxLength(), r.typingLimit);
            } else {
                // A field with no limit of its own keeps a large maxLength, far above 1000; only
                // Kod is limited, to 11 characters.
                EXPECT_GT(edit->maxLength(), 1000);
            }
        }
    }
    // The Opener box exists with its text but is never shown.
    EXPECT_TRUE(form.OpenerCheckBox->isHidden());
    EXPECT_EQ(form.OpenerCheckBox->text(), q("Opener"));

    // Tab goes down the left column, then down the right one, in the order of the rows.
    std::vector<std::string> chain, expected;
    for (const Row& r : rows) expected.push_back(r.label);
    QWidget* w = form.OpisyPage;
    // The 1000-step cap stops the walk if the focus chain loops without reaching every row. The
    // walk ends once as many controls have been seen as there are rows.
    for (int step = 0; step < 1000 && chain.size() < expected.size(); ++step) {
        w = w->nextInFocusChain();
        for (const Row& r : rows) {
            // Records the label of each control as the walk reaches it; "Typ:" occurs twice, once
            // for each of its two controls.
            if (w == r.control) chain.push_back(r.label);
        }
    }
    EXPECT_EQ(chain, expected);
}

// The lists are the stations' fixed lists: each list's length and a few hand-picked items in
// their places (the dashes and Polish letters as the lists always had them), the three tempo
// lists alike, and every item stored without change through the description's code pages.
TEST_F(DescriptionDialog, ComboBoxItemListsHoldTheStationsItems) {
    struct Pick {
        QComboBox* combo;
        int count;
        int index;
        const char* item;
    } picks[] = {
        {form.GenderComboBox, 4, 0, "D- Duet"},  // no space before the dash
        {form.GenderComboBox, 4, 3, "M - Male (wokalista)"},
        {form.EraComboBox, 6, 5, "5 - lata 2000"},
        {form.Typ1ComboBox, 40, 0, "! - in the mood"},
        {form.Typ1ComboBox, 40, 11, "? - rock'n'roll"},
        {form.Typ1ComboBox, 40, 26, "N - boże narodzenie"},
        {form.Typ1ComboBox, 40, 39, "] - taneczny"},
        {form.NastrojComboBox, 7, 0, "1 \u2013 smutny"},  // an en dash
        {form.NastrojComboBox, 7, 2, "3 - wesoły"},       // a hyphen
        {form.NastrojComboBox, 7, 6, "Ż \u2013 żywy"},
        {form.TempoCaloscComboBox1, 5, 1, "2 - średnio-wolne"},
        {form.NarodowoscComboBox1, 12, 4, "GER - niemiecki (germański)"},
        {form.NarodowoscComboBox1, 12, 7, "POL - polski"},
        {form.KategoriaComboBox, 10, 0, "Muzyka"},
        {form.KategoriaComboBox, 10, 9, "Loop"},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.item);
        EXPECT_EQ(p.combo->count(), p.count);
        EXPECT_EQ(p.combo->itemText(p.index), q(p.item));
    }
    // Tempo In and Tempo Out must have the same items, in the same order, as the overall tempo
    // list.
    for (QComboBox* tempo : {form.TempoInComboBox, form.TempoOutComboBox}) {
        ASSERT_EQ(tempo->count(), form.TempoCaloscComboBox1->count());
        for (int i = 0; i < tempo->count(); ++i)
            EXPECT_EQ(tempo->itemText(i), form.TempoCaloscComboBox1->itemText(i));
    }
    for (QComboBox* combo : form.OpisyPage->findChildren<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i) {
            // Each item, converted by fromQString, must survive Win1250ToMazovia and back
            // unchanged, so choosing it stores no other letter.
            const std::string win = drawkit::fromQString(combo->itemText(i));
            EXPECT_EQ(services::MazoviaToWin1250(services::Win1250ToMazovia(win)), win)
                << combo->itemText(i).toStdString();
        }
    }
}

// ---- filling ------------------------------------------------------------------------------

TEST_F(DescriptionDialog, TechnicalDataTexts) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint16_t bits, bitRate, rate, channels;
        // DataLength counts 16-bit words. For example, 16327584 words × 2 = 32,655,168 bytes; at
        // 176,400 bytes/s for 44.1 kHz stereo that is 185.12 s, shown as " 3m05s120".
        int32_t dataWords;
        const char* typ;
        const char* rateText;
        const char* mode;
        // The rate is padded to five digits, so 8000 gets a leading space. Czas pads the minutes
        // the same way.
        const char* czas;
    } cases[] = {
        {"Wave16Stereo", d::kindWav, 16, 1, 44100, 2, 16327584, "liniowy PCM,    16 bitów",
         "44100 Hz", "stereo", " 3m05s120"},
        {"Wave8000Mono", d::kindWav, 16, 1, 8000, 1, 16000, "liniowy PCM,    16 bitów", " 8000 Hz",
         "mono", " 0m02s000"},
        {"Mpeg3At64", d::kindMp3, 0, 64, 44100, 2, 80000, "kompresja MPEG-3,     64kB/s",
         "44100 Hz", "stereo", " 0m20s000"},
        {"Mpeg2At384", d::kindMp2, 0, 384, 48000, 2, 48000, "kompresja MPEG-2,    384kB/s",
         "48000 Hz", "stereo", " 0m02s000"},
        {"UnknownKindSixChannels", d::kindSig, 16, 1, 22050, 6, 0, "nieznany", "22050 Hz", "stereo",
         " 0m00s000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d::SygnalType s;
        s.FileName = "T:\\NAGR\\A.WAV";
        s.Kind = c.kind;
        s.BitsPerSample = c.bits;
        s.BitRate = c.bitRate;
        s.SampleRate = c.rate;
        s.Channels = c.channels;
        s.DataLength = c.dataWords;
        form.FillDescriptionFields(s);
        EXPECT_EQ(form.TypEdit->text(), q(c.typ));
        EXPECT_EQ(form.CzestProbkEdit->text(), q(c.rateText));
        EXPECT_EQ(form.TrybEdit->text(), q(c.mode));
        EXPECT_EQ(form.CzasEdit->text(), q(c.czas));
        // The address shows FileName as given, with its backslashes.
        EXPECT_EQ(form.AdresEdit->text(), q("T:\\NAGR\\A.WAV"));
    }
}

TEST_F(DescriptionDialog, FieldsShowTheStoredTextsWithTheirPolishLetters) {
    // The sidecar holds Mazovia bytes: "Żółw" and "Łąka".
    drive.writeFile("A.WAV", fourSecondWave());
    // Each sidecar line is key=value ended by CR LF; every field checked below comes from one of
    // these keys.
    drive.writeFile("A.DAT",
                    "Tyt=\xA1\xA2\x92w\r\nWyk=\x9C\x86ka\r\nNar=POL\r\nKtg=Jingiel\r\n"
                    "Mix=00:12.000\r\nEng=Jan\r\n");
    open("A.WAV", [&] {
        EXPECT_EQ(form.UtworEdit->text(), q("Żółw"));
        EXPECT_EQ(form.WykonawcaEdit->text(), q("Łąka"));
        EXPECT_EQ(form.NarodowoscComboBox1->currentText(), q("POL"));
        // "POL" is only the start of the item "POL - polski", so the text is shown without
        // selecting an item.
        EXPECT_EQ(form.NarodowoscComboBox1->currentIndex(), -1);  // no item of that text
        EXPECT_EQ(form.KategoriaComboBox->currentIndex(), 1);     // the item itself
        // The mix field shows whole seconds: "00:12.000" shows as "12".
        EXPECT_EQ(form.MixEdit->text(), q("12"));
        EXPECT_EQ(form.WgralEdit->text(), q("Jan"));
        EXPECT_EQ(form.CzasEdit->text(), q(" 0m04s000"));
        EXPECT_FALSE(form.OpenerCheckBox->isChecked());
    });
}

// ---- accepting ----------------------------------------------------------------------------

// What one accept stores, edit by edit.
TEST_F(DescriptionDialog, AcceptStoresEachFieldCutToItsCapacity) {
    struct Case {
        const char* name;
        std::function<void(DescriptionDialog&)> edit;
        d::OpisMember field;
        std::string stored;  // Mazovia bytes
        // Mix is the only cue time the dialog's text fields set directly; every other row expects
        // it unchanged at 12 s.
        int32_t mixMs;       // MixMs after loading again
    } cases[] = {
        {"MixEmptyKeepsTheMixTime", [](DescriptionDialog& t) { t.form.MixEdit->clear(); },
         &d::OpisType::Mix, "00:12.000", 12000},
        {"MixDigits07", [](DescriptionDialog& t) { t.type(t.form.MixEdit, "07"); },
         &d::OpisType::Mix, "00:07.000", 7000},
        {"NarodowoscPolski",
         [](DescriptionDialog& t) { t.pick(t.form.NarodowoscComboBox1, "POL - polski"); },
         &d::OpisType::Nar, "POL", 12000},
        {"KategoriaJingiel",
         [](DescriptionDialog& t) { t.pick(t.form.KategoriaComboBox, "Jingiel"); },
         &d::OpisType::Ktg, "Jingiel", 12000},
        {"GenderCutTo20",
         [](DescriptionDialog& t) { t.pick(t.form.GenderComboBox, "F - Female (wokalistka)"); },
         &d::OpisType::Gen, "F - Female (wokalist", 12000},
        {"TypedPolishLettersAsMazovia",
         [](DescriptionDialog& t) { t.type(t.form.UtworEdit, "Świt nad łąką"); }, &d::OpisType::Tyt,
         "\x98wit nad \x92\x86k\x86", 12000},
        {"TypedComboTextStoredAsTyped",
         [](DescriptionDialog& t) { t.type(t.form.NastrojComboBox, "zadumany"); },
         &d::OpisType::Nas, "zadumany", 12000},
        {"RokCutTo4", [](DescriptionDialog& t) { t.type(t.form.RokEdit, "199912"); },
         &d::OpisType::Rok, "1999", 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.writeFile("A.WAV", fourSecondWave());
        // Both files are rewritten for each case, so every case starts from the same description.
        drive.writeFile("A.DAT", "Tyt=Stary\r\nMix=00:12.000\r\n");
        const int result = open("A.WAV", [&] {
            c.edit(*this);
            acceptWithYes();
            EXPECT_FALSE(form.isVisible());
        });
        EXPECT_EQ(result, QDialog::Accepted);
        const d::SygnalType s = load("A.WAV");
        // A pointer to member picks the field checked in CurrentOpis, which load() has just
        // refreshed from the files. The comparison is byte for byte.
        EXPECT_EQ((d::CurrentOpis.*c.field).str(), c.stored);
        // Emptying the mix field keeps the stored 12 s; typing "07" stores 7 s.
        EXPECT_EQ(s.MixMs, c.mixMs);
    }
}

// The accepted "POL - polski" is stored as "POL", and at the next opening it comes back as the
// text "POL", not the list item.
TEST_F(DescriptionDialog, NarodowoscPolShowsAsPolAtTheNextOpening) {
    drive.writeFile("A.WAV", fourSecondWave());
    open("A.WAV", [&] {
        pick(form.NarodowoscComboBox1, "POL - polski");
        acceptWithYes();
    });
    // The second opening reads what the first one stored.
    open("A.WAV", [&] { EXPECT_EQ(form.NarodowoscComboBox1->currentText(), q("POL")); });
}

// Ways of leaving or answering that must leave the recording and its sidecar as they were.
TEST_F(DescriptionDialog, NothingIsWrittenWithoutAConfirmedAccept) {
    struct Case {
        const char* name;
        std::function<void(DescriptionDialog&)> act;
        // For No and the question's close box the dialog stays open; open() then leaves it with
        // Opuść, so every case ends Rejected.
        bool stillOpen;  // the dialog is open after act
    } cases[] = {
        {"NoToSaveChanges",
         [](DescriptionDialog& t) {
             t.type(t.form.UtworEdit, "Nowy");
             t.presenter.answerDecision(DecisionAnswer::No);
             t.form.AkceptujButton->click();
         },
         true},
        {"CloseBoxOfTheQuestion",
         [](DescriptionDialog& t) {
             t.type(t.form.UtworEdit, "Nowy");
             t.presenter.answerDecision(DecisionAnswer::CloseBox);
             t.form.AkceptujButton->click();
         },
         true},
        {"CzyscThenOpusc",
         [](DescriptionDialog& t) {
             t.presenter.answerDecision(DecisionAnswer::Yes);
             t.form.KasujButton->click();
             t.form.OpuscButton->click();
         },
         false},
        {"EscapeAfterEdits",
         [](DescriptionDialog& t) {
             t.type(t.form.UtworEdit, "Nowy");
             QTest::keyClick(t.form.UtworEdit, Qt::Key_Escape);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wave = fourSecondWave();
        drive.writeFile("A.WAV", wave);
        drive.writeFile("A.DAT", "Tyt=Stary\r\nWyk=Ktos\r\n");
        // Drops the answers and shown boxes of the previous case, so pendingAnswers() counts only
        // this case's.
        presenter.clear();
        bool open_ = false;
        const int result = open("A.WAV", [&] {
            c.act(*this);
            open_ = form.isVisible();
        });
        EXPECT_EQ(open_, c.stillOpen);
        EXPECT_EQ(result, QDialog::Rejected);
        // The recording and its sidecar are compared byte for byte with what was written before
        // the dialog opened.
        EXPECT_EQ(drive.readFile("A.WAV"), wave);
        EXPECT_EQ(drive.readFile("A.DAT"), "Tyt=Stary\r\nWyk=Ktos\r\n");
        // Every answer queued was used, so each question the case expected was actually asked.
        EXPECT_EQ(presenter.pendingAnswers(), 0u);
    }
}

TEST_F(DescriptionDialog, CzyscEmptiesTheFieldsAndTheTextsButNotSolista) {
    drive.writeFile("A.WAV", fourSecondWave());
    drive.writeFile("A.DAT", "Tyt=Stary\r\nSol=Solo\r\nKtg=DJ\r\nMix=00:12.000\r\nKod=K1\r\n");
    open("A.WAV", [&] {
        // The six times are, in order: the new start, fade-in, intro, outro, fade-out and new end,
        // as ChunkAndSidecarAgreeOnTheCueTimes shows.
        cue().SetTimes({1000, 1500, 2000, 3000, 3500, 3900});
        presenter.answerDecision(DecisionAnswer::Yes);
        form.KasujButton->click();
        ASSERT_EQ(presenter.last().Line1, platform::pl("Czy skasować pola informacji?"));
        // The button set the question offers, compared as a whole.
        EXPECT_EQ(presenter.last().Buttons, (services::DecisionButtons{false, true, true, false}));
        EXPECT_EQ(form.UtworEdit->text(), "");
        EXPECT_EQ(form.MixEdit->text(), "");
        EXPECT_EQ(form.KodEdit->text(), "");
        EXPECT_EQ(form.KategoriaComboBox->currentText(), "");
        // With the intro moved to the new start, its offset is 0 s, shown as "00"; the outro at
        // the new end shows the same way.
        EXPECT_EQ(form.IntroEdit->text(), "00");
        EXPECT_EQ(form.OutroEdit->text(), "00");
        // Solista keeps its text on the page, although CurrentOpis.Sol is emptied.
        EXPECT_EQ(form.SolistaEdit->text(), "Solo");
        EXPECT_TRUE(d::CurrentOpis.Tyt.empty());
        EXPECT_TRUE(d::CurrentOpis.Sol.empty());
        EXPECT_EQ(cue().Times().Intro, 1000);  // the new start
        EXPECT_EQ(cue().Times().Outro, 3900);  // the new end
        // Clearing leaves no UI event recorded.
        EXPECT_EQ(services::UiEvent.What, 0);
        acceptWithYes();
    });
    // Loading again refreshes CurrentOpis from what the accept wrote.
    load("A.WAV");
    EXPECT_EQ(d::CurrentOpis.Tyt.str(), "");      // no title stored any more
    // The accept stores the Solista field's text again, so "Solo" survives the clearing.
    EXPECT_EQ(d::CurrentOpis.Sol.str(), "Solo");          // stored by the accept
    EXPECT_TRUE(d::CurrentOpis.Ktg.empty());
}

TEST_F(DescriptionDialog, CzyscOnTheCzasyPageResetsTheCueTimes) {
    drive.writeFile("A.WAV", fourSecondWave());
    drive.writeFile("A.DAT", "Tyt=Stary\r\nNwP=00:01.000\r\nInt=00:02.000\r\n");
    open("A.WAV", [&] {
        // On the Czasy page Czyść asks a different question and resets the cue times instead of
        // the texts.
        form.PageControl->setCurrentIndex(TDlgOpisNagr::kCzasyPage);
        presenter.answerDecision(DecisionAnswer::Yes);
        form.KasujButton->click();
        EXPECT_EQ(presenter.last().Line1, platform::pl("Czy zerować ustawienia?"));
        const editors::CueTimes t = cue().Times();
        EXPECT_EQ(t.NowyPoczatek, 0);
        EXPECT_EQ(t.FadeIn, 0);
        EXPECT_EQ(t.Intro, 0);
        // From the outro onwards every time becomes the file's full length of 4000 ms; the start,
        // fade-in and intro become 0.
        EXPECT_EQ(t.Outro, 4000);
        EXPECT_EQ(t.FadeOut, 4000);
        EXPECT_EQ(t.NowyKoniec, 4000);
        EXPECT_EQ(form.UtworEdit->text(), q("Stary"));  // the texts stay
        // The page at closing is remembered for the next opening (see the last test), so the
        // script switches back.
        form.PageControl->setCurrentIndex(TDlgOpisNagr::kOpisyPage);
    });
}

TEST_F(DescriptionDialog, PoczatkoweDiscardsEditsAndBringsBackTheOpeningsCueTimes) {
    drive.writeFile("A.WAV", fourSecondWave());
    drive.writeFile("A.DAT", "Tyt=Stary\r\nKtg=DJ\r\nNwP=00:01.000\r\nInt=00:02.000\r\n");
    open("A.WAV", [&] {
        // The times read at opening, which Początkowe must bring back.
        const editors::CueTimes opening = cue().Times();
        EXPECT_EQ(opening.NowyPoczatek, 1000);
        EXPECT_EQ(opening.Intro, 2000);
        type(form.UtworEdit, "Nowy");
        pick(form.KategoriaComboBox, "Loop");
        cue().SetTimes({100, 200, 300, 3000, 3100, 3200});
        presenter.answerDecision(DecisionAnswer::No);
        form.Button7->click();
        // After the answer "No", the edits made since opening remain.
        EXPECT_EQ(form.UtworEdit->text(), q("Nowy"));  // "Nie" changes nothing
        presenter.answerDecision(DecisionAnswer::Yes);
        form.Button7->click();
        EXPECT_EQ(presenter.last().Line1, platform::pl("Czy przywrócić początkowe dane?"));
        EXPECT_EQ(form.UtworEdit->text(), q("Stary"));
        EXPECT_EQ(form.KategoriaComboBox->currentText(), q("DJ"));
        const editors::CueTimes t = cue().Times();
        EXPECT_EQ(t.NowyPoczatek, 1000);
        EXPECT_EQ(t.Intro, 2000);
        // The new end was not in the sidecar, so only its value at opening can be compared.
        EXPECT_EQ(t.NowyKoniec, opening.NowyKoniec);
        // Restoring leaves no UI event recorded.
        EXPECT_EQ(services::UiEvent.What, 0);
    });
}

TEST_F(DescriptionDialog, IntroAndOutroSecondsTakeEffectWhenTheFieldIsLeft) {
    struct Case {
        const char* typed;
        int32_t intro;  // with the new start at 1200 ms and the intro at 2000 ms
        int32_t outro;  // with the new end at 3800 ms and the outro at 3000 ms
    } cases[] = {
        {"5", 6200, -1200},  {" -2", -800, 5800}, {"+3", 4200, 800},
        {"abc", 2000, 3000}, {"", 2000, 3000},    {"5s", 2000, 3000},
    };
    drive.writeFile("A.WAV", fourSecondWave());
    open("A.WAV", [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            cue().SetTimes({1200, 1200, 2000, 3000, 3800, 3800});
            form.IntroEdit->setText(q(c.typed));
            form.OutroEdit->setText(q(c.typed));
            // setText clears QLineEdit's modified flag, so the flag is set again to count as
            // typing; the exits act only on modified fields.
            form.IntroEdit->setModified(true);  // as typed by the operator
            form.OutroEdit->setModified(true);
            form.IntroEdit->setFocus();
            // Focus changes alone, with events processed, must not apply the typed value.
            QApplication::processEvents();
            EXPECT_EQ(cue().Times().Intro, 2000);  // nothing while typing
            // The exits are called directly; LeavingTheFieldRunsItsExitButLeavingTheWindowDoesNot
            // covers the focus events that run them.
            form.IntroEditExit();
            form.OutroEditExit();
            EXPECT_EQ(cue().Times().Intro, c.intro);
            EXPECT_EQ(cue().Times().Outro, c.outro);
        }
    });
}

TEST_F(DescriptionDialog, LeavingTheFieldRunsItsExitButLeavingTheWindowDoesNot) {
    drive.writeFile("A.WAV", fourSecondWave());
    open("A.WAV", [&] {
        cue().SetTimes({1200, 1200, 2000, 3000, 3800, 3800});
        type(form.IntroEdit, "5");
        type(form.OutroEdit, "1");
        QFocusEvent toWindow(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        // Focus lost because another window became active does not apply the typed value.
        QApplication::sendEvent(form.IntroEdit, &toWindow);
        EXPECT_EQ(cue().Times().Intro, 2000);
        QFocusEvent byTab(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(form.IntroEdit, &byTab);
        EXPECT_EQ(cue().Times().Intro, 6200);
        // Only the intro field lost focus, so the outro keeps its time until its own field is
        // left.
        EXPECT_EQ(cue().Times().Outro, 3000);
        QFocusEvent byMouse(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(form.OutroEdit, &byMouse);
        // Leaving by mouse also applies the value: 3800 - 1000 = 2800.
        EXPECT_EQ(cue().Times().Outro, 2800);
    });
}

TEST_F(DescriptionDialog, AFieldLeftUntypedChangesNoTime) {
    // The fields show whole seconds; an intro of 3.700 s shows 3. Passing through the field
    // without typing must not make it 3.000 s (nor the outro whole seconds either).
    drive.writeFile("A.WAV", fourSecondWave());
    open("A.WAV", [&] {
        // The outro 450 ms before the new end at 3800 shows as "0", because the fields truncate to
        // whole seconds.
        cue().SetTimes({0, 0, 3700, 3350, 3800, 3800});
        form.IntroEdit->setText(q("3"));  // what the page shows
        form.OutroEdit->setText(q("0"));
        // setText leaves the fields unmodified, so leaving them by Tab changes neither time.
        QFocusEvent byTab(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(form.IntroEdit, &byTab);
        QApplication::sendEvent(form.OutroEdit, &byTab);
        EXPECT_EQ(cue().Times().Intro, 3700);
        EXPECT_EQ(cue().Times().Outro, 3350);
        type(form.IntroEdit, "2");  // typed: applied as ever
        QApplication::sendEvent(form.IntroEdit, &byTab);
        // Typing marks the field as modified: the intro becomes the new start, 0, plus 2000.
        EXPECT_EQ(cue().Times().Intro, 2000);
    });
}

TEST_F(DescriptionDialog, NotEditableShowsOnlyPoczatkoweAndOpusc) {
    drive.writeFile("A.WAV", fourSecondWave());
    open(
        "A.WAV",
        [&] {
            EXPECT_FALSE(form.AkceptujButton->isVisible());
            EXPECT_FALSE(form.KasujButton->isVisible());
            EXPECT_TRUE(form.Button7->isVisible());
            EXPECT_TRUE(form.OpuscButton->isVisible());
            // With Akceptuj hidden, Opuść moves right to x 540.
            EXPECT_EQ(form.OpuscButton->geometry(), QRect(540, 467, 100, 25));
            // Enter does not save either.
            QTest::keyClick(form.UtworEdit, Qt::Key_Return);
            // No question was asked: in the read-only dialog, Enter does not lead to a save.
            EXPECT_TRUE(presenter.shown().empty());
        },
        false);
    // The next opening in editable mode brings back the hidden buttons and Opuść's usual place.
    open("A.WAV", [&] {
        EXPECT_TRUE(form.AkceptujButton->isVisible());
        EXPECT_TRUE(form.KasujButton->isVisible());
        EXPECT_EQ(form.OpuscButton->geometry(), QRect(462, 467, 100, 25));
    });
}

TEST_F(DescriptionDialog, EnterAsksToSave) {
    drive.writeFile("A.WAV", fourSecondWave());
    open("A.WAV", [&] {
        presenter.answerDecision(DecisionAnswer::No);
        // Enter in a text field presses the default Akceptuj, which asks before saving; answering
        // No keeps the dialog open.
        QTest::keyClick(form.UtworEdit, Qt::Key_Return);
        ASSERT_EQ(presenter.shown().size(), 1u);
        EXPECT_EQ(presenter.last().Line1, platform::pl("Czy zapisać zmiany ?"));
        EXPECT_EQ(presenter.last().Line2, "");
        EXPECT_TRUE(form.isVisible());
    });
}

// The chunk and the sidecar carry the same cue times after an accept that moved them.
TEST_F(DescriptionDialog, ChunkAndSidecarAgreeOnTheCueTimes) {
    drive.writeFile("A.WAV", fourSecondWave());
    drive.writeFile("A.DAT", "Tyt=Stary\r\nNwP=00:01.000\r\nInt=00:02.000\r\n");
    open("A.WAV", [&] {
        cue().SetTimes({500, 700, 1500, 2500, 3300, 3600});
        // "03" in the mix field becomes 3000 ms.
        type(form.MixEdit, "03");
        acceptWithYes();
    });
    d::OpisType chunk;
    // The texts are read straight from the recording's own chunk, not through load(), so each file
    // is checked on its own.
    d::ReadInfoChunk(drive.winPath("A.WAV"), chunk);
    d::SygnalType fromSidecar;
    fromSidecar.FileName = drive.winPath("A.WAV");
    d::OpisType sidecarTexts;
    d::ReadSidecar(fromSidecar, sidecarTexts);
    struct Time {
        d::OpisMember text;
        // A pointer to the sidecar's millisecond field that pairs with each text field.
        int32_t d::SygnalType::*time;
        int32_t ms;
    } times[] = {
        {&d::OpisType::NwP, &d::SygnalType::NwPMs, 500},
        {&d::OpisType::FIn, &d::SygnalType::FInMs, 700},
        {&d::OpisType::Int, &d::SygnalType::IntMs, 1500},
        {&d::OpisType::Out, &d::SygnalType::OutMs, 2500},
        {&d::OpisType::FOu, &d::SygnalType::FOuMs, 3300},
        {&d::OpisType::NwK, &d::SygnalType::NwKMs, 3600},
        {&d::OpisType::Mix, &d::SygnalType::MixMs, 3000},
        {&d::OpisType::Tot, &d::SygnalType::TotMs, 4000},
    };
    for (const Time& t : times) {
        // Streaming the formatted time makes a failure show which cue time differs.
        EXPECT_EQ(fromSidecar.*t.time, t.ms) << services::FormatCueTime(t.ms);
        EXPECT_EQ((chunk.*t.text).str(), services::FormatCueTime(t.ms));
    }
}

// A programme of two hours and five minutes: a title typed and accepted keeps every cue time,
// those past 100 minutes (which the stored text cannot hold) too.
TEST_F(DescriptionDialog, ATitleOnlyAcceptOfALongProgrammeKeepsEveryCueTime) {
    // 8 kHz mono 16-bit is 16,000 bytes/s; 7500 s of it is 120,000,000 bytes, or 125 minutes.
    const uint32_t bytes = 7500u * 16000u;  // 125 minutes of 8 kHz mono
    // The header declares the full data size, and the RIFF size is given as 36 + bytes, but no
    // audio is written here.
    drive.writeFile("A.WAV", WaveBuilder().fmt(1, 8000, 16).chunkWithSize("data", bytes, "").build(
                                 36 + bytes));
    // Extending the file to the 44 header bytes plus the audio adds that audio as zero bytes.
    std::filesystem::resize_file(drive.hostPath("A.WAV"), 44 + uint64_t{bytes});
    // The text times stop at 99:59.999, while the ...Ms keys carry the exact milliseconds beyond
    // 100 minutes.
    drive.writeFile("A.DAT",
                    "Tyt=Stary\r\nInt=60:30.000\r\nOut=99:59.999\r\nNwK=99:59.999\r\n"
                    "FOu=99:59.999\r\nOutMs=7000000\r\nNwKMs=7499000\r\nFOuMs=7200000\r\n");
    const d::SygnalType before = load("A.WAV");
    // Confirms the exact millisecond value was read before the accept, so the comparison below
    // means something.
    ASSERT_EQ(before.NwKMs, 7499000);
    open("A.WAV", [&] {
        type(form.UtworEdit, "Nowy");
        acceptWithYes();
    });
    const d::SygnalType after = load("A.WAV");
    EXPECT_EQ(d::CurrentOpis.Tyt, "Nowy");
    // Compares every cue-time member by pointer to member, named by kCueTimeNames in the failure
    // output.
    for (std::size_t i = 0; i < d::kCueTimeCount; ++i) {
        EXPECT_EQ(after.*d::kCueTimeMembers[i], before.*d::kCueTimeMembers[i])
            << d::kCueTimeNames[i];
    }
}

// A save the writer refuses leaves the dialog open with the reason in Polish, and neither
// the recording nor its sidecar changed (nor a sidecar made).
TEST_F(DescriptionDialog, ARefusedSaveKeepsTheDialogOpenAndChangesNothing) {
    const std::vector<std::pair<const char*, std::string>> layouts = {
        {"TwoDataChunks",
         WaveBuilder().fmt(2, 44100, 16).data(Audio(4000)).data(Audio(400)).build()},
        {"StrayBytesInsideTheRiff",
         WaveBuilder().fmt(2, 44100, 16).data(Audio(4000)).raw(std::string(9, '\x01')).build()},
        {"CutListChunk", WaveBuilder()
                             .fmt(2, 44100, 16)
                             .data(Audio(4000))
                             .chunkWithSize("LIST", 999, "INFOab")
                             .build()},
        {"TwoFmtChunks",
         WaveBuilder().fmt(2, 44100, 16).fmt(2, 44100, 16).data(Audio(4000)).build()},
    };
    // Each malformed layout is tried both with a sidecar and without one.
    for (const auto& [name, bytes] : layouts) {
        for (const bool withSidecar : {true, false}) {
            SCOPED_TRACE(std::string(name) + (withSidecar ? "/WithSidecar" : "/WithoutSidecar"));
            drive.writeFile("A.WAV", bytes);
            // Removes any sidecar left by the previous round; a missing file is not an error here.
            std::filesystem::remove(drive.hostPath("A.DAT"));
            if (withSidecar) drive.writeFile("A.DAT", "Tyt=Stary\r\n");
            presenter.clear();
            bool stayedOpen = false;
            open("A.WAV", [&] {
                type(form.UtworEdit, "Nowy");
                acceptWithYes();
                stayedOpen = form.isVisible();
            });
            EXPECT_TRUE(stayedOpen);
            // Two boxes: the save question answered Yes, then the error.
            ASSERT_EQ(presenter.shown().size(), 2u);
            EXPECT_EQ(presenter.shown()[1].Kind, testsupport::BoxKind::Error);
            EXPECT_EQ(presenter.shown()[1].Line1, services::ErrorText(platform::errBadFormat));
            EXPECT_EQ(presenter.shown()[1].Line2, " (" + drive.winPath("A.WAV") + ")");  // which file
            EXPECT_EQ(drive.readFile("A.WAV"), bytes);
            // Without a sidecar, the refused save must not create one.
            EXPECT_EQ(drive.exists("A.DAT"), withSidecar);
            if (withSidecar) {
                EXPECT_EQ(drive.readFile("A.DAT"), "Tyt=Stary\r\n");
            }
        }
    }
}

// A text the operator did not touch is stored with the bytes it was read with, even where
// the code pages do not agree; typing cannot bring in a character the description would
// store as another letter: typographic quotes and dashes become ASCII, as sonvera-tool's set
// makes them.
TEST_F(DescriptionDialog, UntouchedTextsKeepTheirBytesAndTypedQuotesBecomeAscii) {
    drive.writeFile("A.WAV", fourSecondWave());
    // 0xB9 and 0x92 in one value: not Windows-1250 alone, so taken as it stands.
    drive.writeFile("A.DAT", "Tyt=Stary\r\nPta=a\xB9\x92z\r\n");
    open("A.WAV", [&] {
        // The typed right single quote arrives as an ASCII apostrophe.
        type(form.WykonawcaEdit, "Don’t");
        EXPECT_EQ(form.WykonawcaEdit->text(), q("Don't"));
        // A quote that can be converted raises no note.
        EXPECT_TRUE(form.UwagaLabel->isHidden());
        acceptWithYes();
    });
    load("A.WAV");
    // The untouched Pta field is written back with exactly the bytes it was read with.
    EXPECT_EQ(d::CurrentOpis.Pta.str(), "a\xB9\x92z");
    EXPECT_EQ(d::CurrentOpis.Wyk.str(), "Don't");
}

// Typed key by key or pasted whole: what can be converted is, what cannot is left out with a
// note under the field naming it; the rest of a paste is kept.
TEST_F(DescriptionDialog, TypedAndPastedTextIsConvertedOrRefusedWithANote) {
    struct Case {
        const char* name;
        bool paste;
        const char* entered;
        const char* shown;
        const char* refused;  // the character the note names, or nullptr for no note
    } cases[] = {
        {"TypedQuotes", false, "‘Łąka’ – „Żółw” — ‚x’", "'Łąka' - \"Żółw\" - 'x'", nullptr},
        {"TypedDiaeresis", false, "naïve", "nave", "ï"},
        {"PastedApostrophe", true, "Don’t", "Don't", nullptr},
        {"PastedWithDiaeresis", true, "Don’t be naïve", "Don't be nave", "ï"},
        {"PastedEuroSign", true, "5 € ‘x’", "5 € 'x'", nullptr},  // € is Windows-1250 0x80
        {"PastedOnlyRefused", true, "ïï", "", "ï"},
    };
    drive.writeFile("A.WAV", fourSecondWave());
    open("A.WAV", [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The note is hidden before each case, so a note left by an earlier case cannot pass
            // this one.
            form.UwagaLabel->hide();
            if (c.paste) {
                form.UtworEdit->clear();
                QApplication::clipboard()->setText(q(c.entered));
                // Pasting goes through the same conversion as typing, applied to the whole text at
                // once.
                form.UtworEdit->paste();
            } else {
                type(form.UtworEdit, c.entered);
            }
            EXPECT_EQ(form.UtworEdit->text(), q(c.shown));
            if (c.refused == nullptr) {
                EXPECT_TRUE(form.UwagaLabel->isHidden());
            } else {
                EXPECT_FALSE(form.UwagaLabel->isHidden());
                EXPECT_NE(form.UwagaLabel->text().indexOf(q(c.refused)), -1)
                    << form.UwagaLabel->text().toStdString();
                // Under the field.
                EXPECT_EQ(form.UwagaLabel->y(), form.UtworEdit->geometry().bottom() + 1);
            }
        }
    });
}

TEST_F(DescriptionDialog, ClosingTellsTheCueEditorEveryWay) {
    // Overrides only the hooks under test and counts their calls through pointers to the test's
    // locals.
    struct CountingCue : editors::PlainCueTimes {
        int* closings;
        int* shows;
        void Closing() override { ++*closings; }
        void Shown() override { ++*shows; }
    };
    int closings = 0, shows = 0;
    auto counting = std::make_unique<CountingCue>();
    counting->closings = &closings;
    counting->shows = &shows;
    // The dialog takes ownership of the editor; the Czasy page stays the second of two pages.
    form.SetCueEditor(std::move(counting));
    ASSERT_EQ(form.PageControl->count(), 2);
    EXPECT_EQ(form.PageControl->tabText(1), q("Czasy"));
    drive.writeFile("A.WAV", fourSecondWave());
    // Four ways of closing: Opuść, Escape, an accepted save and close(). Each must call Closing
    // once.
    open("A.WAV", [&] { form.OpuscButtonClick(); });
    open("A.WAV", [&] { QTest::keyClick(form.UtworEdit, Qt::Key_Escape); });
    open("A.WAV", [&] { acceptWithYes(); });
    open("A.WAV", [&] { form.close(); });
    EXPECT_EQ(closings, 4);
    // Shown is called once for each of the four openings.
    EXPECT_EQ(shows, 4);
}

TEST_F(DescriptionDialog, ThePageActiveAtClosingComesBackAtTheNextOpening) {
    struct CountingCue : editors::PlainCueTimes {
        int* pageShows;
        // Counts only PageShown, which runs when the Czasy page is shown.
        void PageShown() override { ++*pageShows; }
    };
    int pageShows = 0;
    auto counting = std::make_unique<CountingCue>();
    counting->pageShows = &pageShows;
    form.SetCueEditor(std::move(counting));
    drive.writeFile("A.WAV", fourSecondWave());
    int seen = -1;
    open("A.WAV", [&] {
        seen = form.PageControl->currentIndex();
        form.PageControl->setCurrentIndex(TDlgOpisNagr::kCzasyPage);
    });
    // The first opening starts on the Opisy page.
    EXPECT_EQ(seen, TDlgOpisNagr::kOpisyPage);
    // Switching to Czasy during the first opening counts once.
    EXPECT_EQ(pageShows, 1);
    open("A.WAV", [&] { seen = form.PageControl->currentIndex(); });
    EXPECT_EQ(seen, TDlgOpisNagr::kCzasyPage);
    EXPECT_EQ(pageShows, 2);  // shown with the dialog
}

}  // namespace
