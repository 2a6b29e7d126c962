// The four message boxes, opened modally through services' dialog API and driven with real
// key presses, clicks and the close box.
#include "drawkit/messageboxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "drawkit/application.h"
#include "drawkit/qtext.h"
#include "pixelcheck.h"
#include "services/dialogs.h"
#include "services/uievent.h"
#include "testnames.h"

namespace {

using namespace drawkit;
using drawkittest::w;
using services::UiEvent;

// The presenter is reached through the running application object, and the cast assumes the
// QApplication instance is that application class. MessageBoxTest::SetUp asserts that
// services::dialogPresenter() is this same object, so every widget read here is the one the
// services actually show.
QtDialogPresenter& boxes() {
    return static_cast<SonveraApplication*>(QCoreApplication::instance())->dialogs();
}

// Runs action on the next modal box once it is shown and active. Should the action leave the box
// open, it is closed after a while so that a failing test cannot hang the run.
void onNextBox(std::function<void(QDialog*)> action) {
    // The counter and the function live in shared pointers so the lambda can reschedule itself.
    // Each QTimer::singleShot takes a copy of *poll, and all copies share one attempt count and
    // one function object.
    auto attempts = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, attempts, poll] {
        // onNextBox returns before the service call that opens the box. The timers therefore fire
        // from that call's modal event loop, and the box is looked up through activeModalWidget
        // rather than passed in.
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Keys go where the focus is, which is settled once the box is the active window.
        if (box == nullptr || !box->isVisible() || !box->isActiveWindow()) {
            // 500 attempts 10 ms apart give the box about five seconds to appear. Closing a box
            // that did show but never became active lets the blocked service call return, so the
            // test can fail instead of waiting.
            if (++*attempts < 500) {
                QTimer::singleShot(10, *poll);
            } else {
                ADD_FAILURE() << "no active modal box appeared";
                if (box != nullptr) box->close();
            }
            return;
        }
        action(box);
        // QPointer turns null if the box is deleted during the three seconds, so the watchdog
        // below never touches a destroyed dialog. It closes only a box the action failed to
        // dismiss.
        QPointer<QDialog> guard(box);
        QTimer::singleShot(3000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the box stayed open";
                guard->close();
            }
        });
    };
    // A zero delay runs the first poll at the first pass of the event loop, which is the modal
    // loop of the service call made right after onNextBox.
    QTimer::singleShot(0, *poll);
}

// Key press to the widget that has the keyboard focus in the box.
void press(QDialog* box, Qt::Key key) {
    // Falls back to the box itself when nothing has focus or the focus is in another window.
    // Escape and Return then still reach the dialog's own key handling.
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || target->window() != box) target = box;
    QTest::keyClick(target, key);
}

void typeText(QDialog* box, const QString& text) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || target->window() != box) target = box;
    // Sent as the keyboard would for any character, Polish letters included.
    for (const QChar ch : text) {
        // The key code is the upper-case character's Unicode value, as Qt reports letter keys
        // (Qt::Key_A is 0x41), while the event text carries the character as typed. For 'x' the
        // key is 0x58 with text "x". Characters with no Qt::Key value still travel in the text.
        QKeyEvent down(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &up);
    }
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

class MessageBoxTest : public ::testing::Test {
protected:
    // The tests share the one application and its dialog objects, so service state and the entered
    // text are reset before and after each test. The assertion fails early if the services would
    // show boxes through some other presenter.
    void SetUp() override {
        services::resetEventState();
        services::EnteredText.clear();
        ASSERT_EQ(&services::dialogPresenter(), static_cast<services::DialogPresenter*>(&boxes()));
        // An event the box must replace, clear or leave alone.
        UiEvent = {services::evKey, 0x1C0D, 33, 44};
    }
    void TearDown() override {
        services::resetEventState();
        services::EnteredText.clear();
    }
};

// ---- error and information boxes

TEST_F(MessageBoxTest, ErrorCodeShowsItsTextAndEscClearsTheEvent) {
    // Each service call below blocks until its box is closed, so the lambda has already filled
    // these strings when the expectations run. This holds for every test in the file.
    QString caption, line1, line2;
    onNextBox([&](QDialog* box) {
        caption = box->windowTitle();
        line1 = boxes().DlgBlad().Linia1->text();
        line2 = boxes().DlgBlad().Linia2->text();
        press(box, Qt::Key_Escape);
    });
    services::ShowErrorCode(5);
    EXPECT_EQ(caption, QString::fromUtf8("Błąd"));
    EXPECT_EQ(line1, QString::fromUtf8("Dostęp do zbioru zabroniony"));
    EXPECT_EQ(line2, QString());
    // Escape zeroes only What and Code. X and Y keep the 33 and 44 from SetUp.
    EXPECT_EQ(UiEvent.What, 0);
    EXPECT_EQ(UiEvent.Code, 0);
    EXPECT_EQ(UiEvent.X, 33);
    EXPECT_EQ(UiEvent.Y, 44);
}

// With a detail text, the second line becomes a space, then the detail in round brackets. The
// detail is passed in Windows-1250 through w() and read back from the label as Unicode.
TEST_F(MessageBoxTest, ErrorDetailGoesInBracketsAfterASpaceAndOpuscClears) {
    QString line1, line2;
    onNextBox([&](QDialog*) {
        line1 = boxes().DlgBlad().Linia1->text();
        line2 = boxes().DlgBlad().Linia2->text();
        click(boxes().DlgBlad().Opusc);
    });
    services::ShowErrorCode(999, "", w("C:\\NAGRANIA\\ŻÓŁW.WAV"));
    EXPECT_EQ(line1, QString::fromUtf8("Przepraszamy, nie ma komentarza"));
    EXPECT_EQ(line2, QString::fromUtf8(" (C:\\NAGRANIA\\ŻÓŁW.WAV)"));
    EXPECT_EQ(UiEvent.What, 0);
}

// Closing with the window's close box, rather than a button or key, leaves UiEvent exactly as
// SetUp set it, for both ShowError and ShowInfo.
TEST_F(MessageBoxTest, ErrorAndInfoCloseBoxLeaveTheEventAlone) {
    onNextBox([](QDialog* box) { box->close(); });
    services::ShowError(w("Błąd zapisu"));
    EXPECT_EQ(UiEvent.What, services::evKey);
    EXPECT_EQ(UiEvent.Code, 0x1C0D);
    onNextBox([](QDialog* box) { box->close(); });
    services::ShowInfo("a", "b");
    EXPECT_EQ(UiEvent.What, services::evKey);
}

TEST_F(MessageBoxTest, InfoShowsBothLinesAndEnterDismisses) {
    QString caption, line1, line2;
    onNextBox([&](QDialog* box) {
        caption = box->windowTitle();
        line1 = boxes().DlgInfo().Linia1->text();
        line2 = boxes().DlgInfo().Linia2->text();
        press(box, Qt::Key_Return);
    });
    services::ShowInfo(w("Zaznaczono 3 zbiory"), w("łącznie 12 MB"));
    EXPECT_EQ(caption, QStringLiteral("Informacja"));
    EXPECT_EQ(line1, QString::fromUtf8("Zaznaczono 3 zbiory"));
    EXPECT_EQ(line2, QString::fromUtf8("łącznie 12 MB"));
    EXPECT_EQ(UiEvent.What, 0);
}

// The presenter keeps built dialogs, so sizes and geometry are checked without opening any box.
TEST_F(MessageBoxTest, BoxLayoutsHaveTheirFixedSizes) {
    EXPECT_EQ(boxes().DlgBlad().size(), QSize(392, 118));
    EXPECT_EQ(boxes().DlgInfo().size(), QSize(392, 118));
    EXPECT_EQ(boxes().DlgDecyzja().size(), QSize(392, 118));
    EXPECT_EQ(boxes().DlgPodaj().size(), QSize(362, 89));
    EXPECT_EQ(boxes().DlgBlad().Opusc->geometry(), QRect(159, 87, 75, 25));
    EXPECT_EQ(boxes().DlgDecyzja().TakAll->geometry(), QRect(15, 87, 75, 25));
    EXPECT_EQ(boxes().DlgDecyzja().Opusc->geometry(), QRect(303, 87, 75, 25));
    EXPECT_TRUE(boxes().DlgBlad().Linia1->font().bold());
    EXPECT_EQ(boxes().DlgPodaj().Edit1->geometry(), QRect(8, 28, 353, 21));
    EXPECT_EQ(boxes().DlgPodaj().MaskEdit2->geometry(), QRect(8, 30, 129, 21));
}

// Each row gives a widget's top-left corner. Caption and width are checked only for buttons, where
// qobject_cast succeeds, so a nullptr text is never passed to fromUtf8. Every button is expected
// to be 75 pixels wide.
TEST_F(MessageBoxTest, EveryElementSitsInItsPlaceWithItsCaptionAndRole) {
    struct {
        const char* what;
        QWidget* widget;
        QPoint topLeft;
        const char* text;  // UTF-8; nullptr for the lines and entries
    } cases[] = {
        {"error line 1", boxes().DlgBlad().Linia1, {58, 19}, nullptr},
        {"error line 2", boxes().DlgBlad().Linia2, {58, 40}, nullptr},
        {"error Opusc", boxes().DlgBlad().Opusc, {159, 87}, "Opuść"},
        {"info line 1", boxes().DlgInfo().Linia1, {58, 19}, nullptr},
        {"info Button1", boxes().DlgInfo().Button1, {159, 87}, "Opuść"},
        {"decision TakAll", boxes().DlgDecyzja().TakAll, {15, 87}, "Tak Wsz."},
        {"decision Tak", boxes().DlgDecyzja().Tak, {111, 87}, "Tak"},
        {"decision Nie", boxes().DlgDecyzja().Nie, {207, 87}, "Nie"},
        {"decision Opusc", boxes().DlgDecyzja().Opusc, {303, 87}, "Opuść"},
        {"input prompt", boxes().DlgPodaj().Tekst, {8, 7}, nullptr},
        {"input OK", boxes().DlgPodaj().Akceptuj, {107, 67}, "OK"},
        {"input Anuluj", boxes().DlgPodaj().Opusc, {203, 67}, "Anuluj"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.widget->pos(), c.topLeft) << c.what;
        if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.text)) << c.what;
            EXPECT_EQ(button->width(), 75) << c.what;
        }
    }
    EXPECT_TRUE(boxes().DlgDecyzja().Tak->isDefault());
    EXPECT_TRUE(boxes().DlgPodaj().Akceptuj->isDefault());
    EXPECT_TRUE(boxes().DlgInfo().Linia2->font().bold());
    EXPECT_TRUE(boxes().DlgPodaj().Tekst->font().bold());
    EXPECT_EQ(boxes().DlgPodaj().MaskEdit2->echoMode(), QLineEdit::Password);
}

TEST_F(MessageBoxTest, IconDiscHasTheColourOfItsBox) {
    struct {
        const char* what;
        QWidget* box;
        QColor disc;
    } cases[] = {
        {"error", &boxes().DlgBlad(), QColor(255, 0, 0)},
        {"info", &boxes().DlgInfo(), QColor(0, 128, 0)},
        {"decision", &boxes().DlgDecyzja(), QColor(0, 0, 255)},
    };
    for (const auto& c : cases) {
        // grab renders the dialog into a pixmap without showing it. The disc covers x and y 11 to
        // 39. For example, (15, 25) lies 10.5 pixels from its centre at 25.5, inside its 14.5
        // radius. The check at (25, 60) falls below it.
        const QImage image = c.box->grab().toImage();
        // Inside the 29 x 29 disc at 11, 11 but clear of the narrow white letter in its middle.
        for (const QPoint p : {QPoint(15, 25), QPoint(36, 25), QPoint(18, 18)}) {
            EXPECT_EQ(image.pixelColor(p), c.disc) << c.what << " at " << p.x() << "," << p.y();
        }
        EXPECT_NE(image.pixelColor(25, 60), c.disc) << c.what << ": below the icon";
    }
}

// ---- decision box

enum class Act { Enter, Esc, ClickYesAll, ClickYes, ClickNo, ClickCancel, CloseBox };

// mode is passed to AskDecision. what_ and code are the UiEvent fields expected afterwards. The
// four flags give the visibility of TakAll, Tak, Nie and Opusc, in that order.
struct DecisionCase {
    const char* what;
    uint8_t mode;
    Act act;
    uint16_t what_;
    uint16_t code;
    bool yesAll, yes, no, cancel;  // buttons shown
};

class DecisionBoxTest : public MessageBoxTest,
                        public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionBoxTest, AnswersInUiEvent) {
    const DecisionCase& c = GetParam();
    // Filled inside the box in the same order as the DecisionCase flags: TakAll, Tak, Nie, Opusc.
    bool shown[4] = {};
    QString caption;
    onNextBox([&](QDialog* box) {
        TDlgDecyzja& d = boxes().DlgDecyzja();
        caption = box->windowTitle();
        shown[0] = d.TakAll->isVisible();
        shown[1] = d.Tak->isVisible();
        shown[2] = d.Nie->isVisible();
        shown[3] = d.Opusc->isVisible();
        switch (c.act) {
            case Act::Enter:
                press(box, Qt::Key_Return);
                break;
            case Act::Esc:
                press(box, Qt::Key_Escape);
                break;
            case Act::ClickYesAll:
                click(d.TakAll);
                break;
            case Act::ClickYes:
                click(d.Tak);
                break;
            case Act::ClickNo:
                click(d.Nie);
                break;
            case Act::ClickCancel:
                click(d.Opusc);
                break;
            case Act::CloseBox:
                box->close();
                break;
        }
    });
    services::AskDecision(w("Czy zapisać zmiany ?"), "", c.mode);
    EXPECT_EQ(caption, QStringLiteral("Decyzja"));
    EXPECT_EQ(shown[0], c.yesAll) << c.what;
    EXPECT_EQ(shown[1], c.yes) << c.what;
    EXPECT_EQ(shown[2], c.no) << c.what;
    EXPECT_EQ(shown[3], c.cancel) << c.what;
    EXPECT_EQ(UiEvent.What, c.what_) << c.what;
    EXPECT_EQ(UiEvent.Code, c.code) << c.what;
}

// Short aliases keep each row of the case table readable.
constexpr uint16_t kCmd = services::evCommand;
constexpr uint16_t kKey = services::evKey;

// Read from the table: modes 1 and 2 show only Tak and Nie, mode 3 adds Opusc, and mode 4 adds
// TakAll. Escape answers cmdNo even in mode 3, where Opusc is shown, and the close box leaves the
// SetUp event. The mode 2 case placed after the mode 4 ones checks that reusing the one dialog
// does not keep the extra buttons visible.
INSTANTIATE_TEST_SUITE_P(
    Answers, DecisionBoxTest,
    ::testing::Values(
        DecisionCase{"mode 2 Enter", 2, Act::Enter, kCmd, services::cmdYes, false, true, true,
                     false},
        DecisionCase{"mode 2 Esc", 2, Act::Esc, kCmd, services::cmdNo, false, true, true, false},
        DecisionCase{"mode 1 is mode 2", 1, Act::ClickNo, kCmd, services::cmdNo, false, true, true,
                     false},
        DecisionCase{"mode 3 Esc is Nie", 3, Act::Esc, kCmd, services::cmdNo, false, true, true,
                     true},
        DecisionCase{"mode 3 Opusc", 3, Act::ClickCancel, kCmd, services::cmdCancel, false, true,
                     true, true},
        DecisionCase{"mode 4 Tak Wsz.", 4, Act::ClickYesAll, kCmd, services::cmdYesAll, true, true,
                     true, true},
        DecisionCase{"mode 4 Tak", 4, Act::ClickYes, kCmd, services::cmdYes, true, true, true,
                     true},
        // after a mode 4 box, a mode 2 box hides the extra buttons again
        DecisionCase{"mode 2 after 4", 2, Act::Enter, kCmd, services::cmdYes, false, true, true,
                     false},
        DecisionCase{"close box", 3, Act::CloseBox, kKey, 0x1C0D, false, true, true, true}),
    testsupport::NameBy<&DecisionCase::what>{});

// ---- input box

struct LengthCase {
    // width is passed to AskText. allowed is the entry length the box then permits, per the table:
    // 2500 gives 25, 50 gives 10, -7 gives 10, -1234 gives 12, and 0 gives 10.
    int32_t width;
    int allowed;
};

class TextLengthTest : public MessageBoxTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(TextLengthTest, EntryTakesAtMostTheAllowedCharacters) {
    onNextBox([](QDialog* box) {
        // Forty characters is more than any allowed length in the table, so the entry's limit
        // alone decides how many characters remain.
        typeText(box, QString(40, QLatin1Char('x')));
        press(box, Qt::Key_Return);
    });
    services::AskText(w("Nową nazwę zbioru"), GetParam().width, 0);
    EXPECT_EQ(UiEvent.What, services::evCommand);
    EXPECT_EQ(UiEvent.Code, services::cmdAccept);
    EXPECT_EQ(services::EnteredText, std::string(GetParam().allowed, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Widths, TextLengthTest,
                         ::testing::Values(LengthCase{2500, 25}, LengthCase{50, 10},
                                           LengthCase{-7, 10}, LengthCase{-1234, 12},
                                           LengthCase{0, 10}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             // Test names in gtest may hold only letters, digits and underscores.
                             // A raw "-7" would not do, hence the conversion.
                             return "Width" +
                                    testsupport::caseName(std::to_string(info.param.width));
                         });

// Mode 1 shows the plain Edit1 and hides MaskEdit2. The accepted text comes back in Windows-1250,
// so it is compared against w() of the same letters.
TEST_F(MessageBoxTest, TextBoxShowsThePromptAndAcceptsPolishLetters) {
    QString caption, prompt;
    bool plainShown = false, maskedShown = true;
    onNextBox([&](QDialog* box) {
        TDlgPodaj& d = boxes().DlgPodaj();
        caption = box->windowTitle();
        prompt = d.Tekst->text();
        plainShown = d.Edit1->isVisible();
        maskedShown = d.MaskEdit2->isVisible();
        typeText(box, QString::fromUtf8("Żółw"));
        press(box, Qt::Key_Return);
    });
    services::AskText(w("Nową nazwę zbioru"), -7, 1);
    EXPECT_EQ(caption, QStringLiteral("Podaj"));
    EXPECT_EQ(prompt, QString::fromUtf8("Nową nazwę zbioru"));
    EXPECT_TRUE(plainShown);
    EXPECT_FALSE(maskedShown);
    EXPECT_EQ(services::EnteredText, w("Żółw"));
    EXPECT_EQ(UiEvent.Code, services::cmdAccept);
}

// Ж has no Windows-1250 code, so the entry drops it and only the letters on either side reach
// EnteredText.
TEST_F(MessageBoxTest, TextBoxRefusesCharactersTheProgramCannotStore) {
    onNextBox([](QDialog* box) {
        typeText(box, QString::fromUtf8("aЖb"));
        press(box, Qt::Key_Return);
    });
    services::AskText("?", 1000, 0);
    EXPECT_EQ(services::EnteredText, "ab");
}

// Mode 9 swaps in MaskEdit2, whose Password echo shows one '*' per character: five for the five
// letters typed.
TEST_F(MessageBoxTest, ModeNineMasksTheEntry) {
    bool plainShown = true, maskedShown = false;
    QString display;
    onNextBox([&](QDialog* box) {
        TDlgPodaj& d = boxes().DlgPodaj();
        plainShown = d.Edit1->isVisible();
        maskedShown = d.MaskEdit2->isVisible();
        typeText(box, QStringLiteral("tajne"));
        display = d.MaskEdit2->displayText();
        press(box, Qt::Key_Return);
    });
    services::AskText(w("Hasło"), 900, 9);
    EXPECT_FALSE(plainShown);
    EXPECT_TRUE(maskedShown);
    EXPECT_EQ(display, QStringLiteral("*****"));
    EXPECT_EQ(services::EnteredText, "tajne");
    EXPECT_EQ(UiEvent.Code, services::cmdAccept);
}

// The three rounds chain on the shared EnteredText. The text accepted in one round becomes the
// prefill of the next, and an OK on an empty entry both cancels and empties it, so the third box
// opens blank.
TEST_F(MessageBoxTest, AcceptedTextPrefillsTheNextBoxAndEmptyOkCancels) {
    services::EnteredText = w("ABC");
    QString prefill;
    onNextBox([&](QDialog* box) {
        prefill = boxes().DlgPodaj().Edit1->text();
        // The prefill is selected, so typing replaces it.
        typeText(box, QStringLiteral("NOWY"));
        press(box, Qt::Key_Return);
    });
    services::AskText("Nazwa", 0, 0);
    EXPECT_EQ(prefill, QStringLiteral("ABC"));
    EXPECT_EQ(services::EnteredText, "NOWY");

    onNextBox([](QDialog* box) {
        // Four Backspaces remove the four characters of "NOWY", so Akceptuj is clicked on an empty
        // entry.
        for (int i = 0; i < 4; ++i) press(box, Qt::Key_Backspace);
        click(boxes().DlgPodaj().Akceptuj);
    });
    services::AskText("Nazwa", 0, 0);
    EXPECT_EQ(UiEvent.What, services::evCommand);
    EXPECT_EQ(UiEvent.Code, services::cmdCancel);
    EXPECT_EQ(services::EnteredText, "");

    // The starting value tells a box that never ran apart from one whose entry really was empty.
    QString second = QStringLiteral("not read");
    onNextBox([&](QDialog* box) {
        second = boxes().DlgPodaj().Edit1->text();
        press(box, Qt::Key_Escape);
    });
    services::AskText("Nazwa", 0, 0);
    EXPECT_EQ(second, QString());
}

// Escape and Anuluj both answer cmdCancel and empty EnteredText, whatever it held before or was
// typed in the box.
TEST_F(MessageBoxTest, EscAndAnulujCancelAndEmptyTheText) {
    services::EnteredText = "STARY";
    onNextBox([](QDialog* box) {
        typeText(box, QStringLiteral("X"));
        press(box, Qt::Key_Escape);
    });
    services::AskText("Nazwa", 0, 0);
    EXPECT_EQ(UiEvent.Code, services::cmdCancel);
    EXPECT_EQ(services::EnteredText, "");

    services::EnteredText = "STARY";
    onNextBox([](QDialog*) { click(boxes().DlgPodaj().Opusc); });
    services::AskText("Nazwa", 0, 0);
    EXPECT_EQ(UiEvent.Code, services::cmdCancel);
    EXPECT_EQ(services::EnteredText, "");
}

// The close box neither writes an answer into UiEvent nor stores the typed text, so EnteredText
// keeps the value from before the box opened.
TEST_F(MessageBoxTest, TextBoxCloseBoxAnswersNothing) {
    services::EnteredText = "STARY";
    onNextBox([](QDialog* box) {
        typeText(box, QStringLiteral("NOWY"));
        box->close();
    });
    services::AskText("Nazwa", 0, 0);
    EXPECT_EQ(UiEvent.What, services::evKey);
    EXPECT_EQ(UiEvent.Code, 0x1C0D);
    EXPECT_EQ(services::EnteredText, "STARY");
}

// With width 0, ten characters are allowed, yet a 15-character prefill is shown whole and returned
// whole. end(false) moves the cursor past the prefill without selecting it, so the typed B would
// append rather than replace the prefill. The unchanged text shows the entry refused to grow.
TEST_F(MessageBoxTest, LongerPrefillStaysWholeButCannotGrow) {
    services::EnteredText = std::string(15, 'A');
    QString before, after;
    onNextBox([&](QDialog* box) {
        QLineEdit* e = boxes().DlgPodaj().Edit1;
        before = e->text();
        e->end(false);
        typeText(box, QStringLiteral("B"));
        after = e->text();
        press(box, Qt::Key_Return);
    });
    services::AskText("Nazwa", 0, 0);  // 10 characters allowed
    EXPECT_EQ(before, QString(15, QLatin1Char('A')));
    EXPECT_EQ(after, before);
    EXPECT_EQ(services::EnteredText, std::string(15, 'A'));
}

}  // namespace
