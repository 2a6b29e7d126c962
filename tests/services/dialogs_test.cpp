// Error texts and the dialog semantics, shown through the scripted presenter.
#include "services/dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/codepage.h"
#include "scriptedpresenter.h"
#include "services/uievent.h"

namespace {

using namespace services;
using testsupport::BoxKind;
using testsupport::ScriptedPresenter;

// ErrorText returns Windows-1250, so the expected UTF-8 source texts are converted before
// comparing.
std::string w(const char* utf8) {
    return platform::utf8ToWin1250(utf8);
}

// The fallback text for numbers without a message. It is plain ASCII, so it needs no conversion.
const char* const kNoComment = "Przepraszamy, nie ma komentarza";

// A few numbers the program meets most, and our own: the operator's texts word for word.
TEST(ErrorText, HandPickedNumbersGiveTheirMessages) {
    struct {
        int32_t number;
        const char* utf8;
    } cases[] = {
        {2, "Nie odnaleziono zbioru"},
        {103, "Nie odnaleziono zbioru"},  // a file not open reads as one not found
        {123, "Nieprawidłowa nazwa zbioru"},
        {200, "PRZEPRASZAMY, OPCJA NIE ZAINSTALOWANA - obecnie testowana"},
        {215, "Nieprawidłowy format zbioru"},
        {33, "Zbiór zapisuje inny program - spróbuj ponownie za chwilę"},
        {217, "Opis .DAT jest dowiązaniem albo nie jest zwykłym zbiorem"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorText(c.number), w(c.utf8)) << c.number;
}

// Every message is whole Windows-1250 text: no character lost on the way from the sources.
TEST(ErrorText, EveryMessageIsWholeWindows1250) {
    // Every number from -1 to 1000 is checked. No message may contain '?', and converting to UTF-8
    // and back must return the same bytes.
    for (int32_t n = -1; n <= 1000; ++n) {
        const std::string text = ErrorText(n);
        EXPECT_EQ(text.find('?'), std::string::npos) << n;
        EXPECT_EQ(platform::utf8ToWin1250(platform::win1250ToUtf8(text)), text) << n;
    }
}

TEST(ErrorText, PolishLettersAreSingleWindows1250Bytes) {
    // "Dostęp" with ę = 0xEA; "scieżki" with ż = 0xBF; "Błąd" with ł = 0xB3 and ą = 0xB9.
    EXPECT_EQ(ErrorText(5), std::string("Dost\xEAp do zbioru zabroniony"));
    EXPECT_EQ(ErrorText(3), std::string("Nie odnaleziono scie\xBFki"));
    EXPECT_EQ(ErrorText(100), std::string("B\xB3\xB9"
                                          "d w odczycie dysku"));
}

TEST(ErrorText, NumbersWithoutAMessageGetTheApology) {
    // Includes both int32 extremes, so the lookup must not index by the number unchecked.
    for (int32_t n : {0, 1, 7, 18, 107, 151, 203, 209, 216, 999, -1, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(ErrorText(n), kNoComment) << n;
    }
}

// UiEvent and EnteredText are globals that the dialogs write, so they are reset before and after
// each test. The ScriptedPresenter member installs itself for the fixture's lifetime (see the
// presenter-choice test below) and records each box shown.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        resetEventState();
        EnteredText.clear();
    }
    void TearDown() override {
        resetEventState();
        EnteredText.clear();
    }
    ScriptedPresenter boxes;
};

TEST_F(Dialogs, ShowErrorCodeWithEmptyTextsShowsTheNumbersMessage) {
    struct {
        int32_t number;
        std::string line1;
    } cases[] = {{5, w("Dostęp do zbioru zabroniony")},
                 {1, kNoComment},
                 {999, kNoComment},
                 {212, w("Zbiór o tej nazwie już istnieje")}};
    for (const auto& c : cases) {
        ShowErrorCode(c.number, "", "");
        EXPECT_EQ(boxes.last().Kind, BoxKind::Error);
        EXPECT_EQ(boxes.last().Line1, c.line1) << c.number;
        EXPECT_EQ(boxes.last().Line2, "") << c.number;
    }
}

TEST_F(Dialogs, ShowErrorCodeWithATextShowsThatTextWhateverTheNumber) {
    // A non-empty text replaces the number's message, and a non-empty detail is wrapped as "
    // (detail)".
    ShowErrorCode(5, "Zapis nieudany", "");
    EXPECT_EQ(boxes.last().Line1, "Zapis nieudany");
    ShowErrorCode(999, "Inny", "X.WAV");
    EXPECT_EQ(boxes.last().Line1, "Inny");
    EXPECT_EQ(boxes.last().Line2, " (X.WAV)");
}

TEST_F(Dialogs, ShowErrorWrapsTheDetailInParenthesesAfterASpace) {
    ShowError("Błąd", "C:\\NAGR\\A.WAV");
    EXPECT_EQ(boxes.last().Line1, "Błąd");
    EXPECT_EQ(boxes.last().Line2, " (C:\\NAGR\\A.WAV)");
    ShowError("Tylko tekst", "");
    EXPECT_EQ(boxes.last().Line2, "");
}

TEST_F(Dialogs, DismissingTheErrorOrInfoBoxClearsTheEventButTheCloseBoxDoesNot) {
    UiEvent = TEvent{evKey, 0x1C0D, 3, 4};
    // No answer is queued here, yet the error box is dismissed normally. Dismissal zeroes What and
    // Code but keeps the position fields.
    ShowError("a", "");
    EXPECT_EQ(UiEvent.What, 0);
    EXPECT_EQ(UiEvent.Code, 0);
    EXPECT_EQ(UiEvent.X, 3);

    UiEvent = TEvent{evKey, 0x1C0D, 3, 4};
    // The close box leaves the pending event untouched.
    boxes.answerError(MessageAnswer::CloseBox);
    ShowError("a", "");
    EXPECT_EQ(UiEvent.What, evKey);
    EXPECT_EQ(UiEvent.Code, 0x1C0D);

    UiEvent = TEvent{evCommand, 1511, 0, 0};
    ShowInfo("Info", "druga");
    EXPECT_EQ(boxes.last().Kind, BoxKind::Info);
    EXPECT_EQ(boxes.last().Line1, "Info");
    EXPECT_EQ(boxes.last().Line2, "druga");
    EXPECT_EQ(UiEvent.What, 0);

    UiEvent = TEvent{evCommand, 1511, 0, 0};
    boxes.answerInfo(MessageAnswer::CloseBox);
    ShowInfo("Info");
    EXPECT_EQ(boxes.last().Line2, "");
    EXPECT_EQ(UiEvent.Code, 1511);
    // Zero pending answers shows that each queued answer was consumed by exactly one box.
    EXPECT_EQ(boxes.pendingAnswers(), 0u);
}

// Modes other than 3 and 4, including 0 and 9, fall back to the same two buttons as modes 1 and 2.
// Mode 3 adds the fourth flag, and mode 4 shows all four.
TEST_F(Dialogs, AskDecisionShowsTheButtonsOfItsMode) {
    struct {
        uint8_t mode;
        DecisionButtons buttons;
    } cases[] = {
        {1, {false, true, true, false}}, {2, {false, true, true, false}},
        {3, {false, true, true, true}},  {4, {true, true, true, true}},
        {0, {false, true, true, false}}, {9, {false, true, true, false}},
    };
    for (const auto& c : cases) {
        boxes.answerDecision(DecisionAnswer::Yes);
        AskDecision("Czy usunąć ?", "A.WAV", c.mode);
        EXPECT_EQ(boxes.last().Buttons, c.buttons) << "mode " << int(c.mode);
        EXPECT_EQ(boxes.last().Line1, "Czy usunąć ?");
        EXPECT_EQ(boxes.last().Line2, "A.WAV");
    }
}

// The buttons come from each call's mode alone: nothing from the earlier mode 4 box carries over.
TEST_F(Dialogs, AskDecisionInModeTwoAfterModeFourShowsOnlyYesAndNo) {
    boxes.answerDecision(DecisionAnswer::YesAll);
    AskDecision("a", "b", 4);
    EXPECT_EQ(UiEvent.Code, cmdYesAll);
    boxes.answerDecision(DecisionAnswer::No);
    AskDecision("a", "b", 2);
    EXPECT_EQ(boxes.last().Buttons, (DecisionButtons{false, true, true, false}));
    EXPECT_EQ(UiEvent.Code, cmdNo);
}

TEST_F(Dialogs, AskDecisionPostsTheCommandOfTheButton) {
    struct {
        DecisionAnswer answer;
        uint16_t command;
    } cases[] = {{DecisionAnswer::Yes, cmdYes},
                 {DecisionAnswer::No, cmdNo},
                 {DecisionAnswer::YesAll, cmdYesAll},
                 {DecisionAnswer::Cancel, cmdCancel}};
    for (const auto& c : cases) {
        // The box replaces the key event with a command event and keeps its position fields.
        UiEvent = TEvent{evKey, 0x2064, 11, 12};
        boxes.answerDecision(c.answer);
        AskDecision("q", "", 4);
        EXPECT_EQ(UiEvent.What, evCommand);
        EXPECT_EQ(UiEvent.Code, c.command);
        EXPECT_EQ(UiEvent.X, 11);
    }
}

TEST_F(Dialogs, AskDecisionClosedByTheCloseBoxLeavesUiEventAsItWas) {
    UiEvent = TEvent{evCommand, 1503, 1, 2};
    boxes.answerDecision(DecisionAnswer::CloseBox);
    AskDecision("q", "", 3);
    EXPECT_EQ(UiEvent.What, evCommand);
    EXPECT_EQ(UiEvent.Code, 1503);
}

// Confirmed always uses the two-button box and is true only for Yes. Both No and the close box
// count as not confirmed.
TEST_F(Dialogs, ConfirmedAsksWithYesAndNoAndIsTrueForYesOnly) {
    struct {
        const char* what;
        DecisionAnswer answer;
        bool confirmed;
    } cases[] = {
        {"Tak", DecisionAnswer::Yes, true},
        {"Nie", DecisionAnswer::No, false},
        {"the close box", DecisionAnswer::CloseBox, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a cleared event so that the previous answer's command cannot leak
        // in.
        ClearEvent();
        boxes.answerDecision(c.answer);
        EXPECT_EQ(Confirmed("Czy zapisać zmiany ?", "A.WAV"), c.confirmed) << c.what;
        EXPECT_EQ(boxes.last().Buttons, (DecisionButtons{false, true, true, false})) << c.what;
        EXPECT_EQ(boxes.last().Line1, "Czy zapisać zmiany ?") << c.what;
        EXPECT_EQ(boxes.last().Line2, "A.WAV") << c.what;
    }
}

// The scripted presenter throws when the queued answer names a button the box lacks (Cancel in
// mode 2). That answer is used up, so the next call finds nothing scripted and throws as well, as
// does AskText with an empty queue.
TEST_F(Dialogs, ScriptedPresenterRefusesAButtonTheBoxDoesNotShow) {
    boxes.answerDecision(DecisionAnswer::Cancel);
    EXPECT_THROW(AskDecision("q", "", 2), std::logic_error);
    EXPECT_THROW(AskDecision("q", "", 2), std::logic_error);  // nothing scripted
    EXPECT_THROW(AskText("p", 0, 0), std::logic_error);
}

// The maximum length is the width's absolute value divided by 100, and 10 when that gives 0. For
// example, 1299 gives 12 and 99 gives 10. For INT32_MIN, 2147483648 / 100 = 21474836, so the
// negation must not overflow.
TEST_F(Dialogs, AskTextMaximumLengthIsWidthDivHundredOrTen) {
    struct {
        int32_t width;
        int length;
    } cases[] = {{2500, 25},  {50, 10},   {-7, 10},
                 {0, 10},     {99, 10},   {100, 1},
                 {-2500, 25}, {1299, 12}, {INT32_MIN, 21474836}};
    for (const auto& c : cases) {
        boxes.answerText(TextButton::Cancel);
        AskText("Nowa nazwa", c.width, 0);
        EXPECT_EQ(boxes.last().MaxLength, c.length) << c.width;
        EXPECT_FALSE(boxes.last().Masked);
        EXPECT_EQ(boxes.last().Line1, "Nowa nazwa");
    }
}

// Mode 9 masks the entry, and 800 / 100 gives the maximum of 8.
TEST_F(Dialogs, AskTextModeNineMasksTheEntry) {
    boxes.answerText(TextButton::Ok, "tajne");
    AskText("Hasło", 800, 9);
    EXPECT_TRUE(boxes.last().Masked);
    EXPECT_EQ(boxes.last().MaxLength, 8);
    EXPECT_EQ(EnteredText, "tajne");
}

// The box is prefilled with EnteredText. OK with text posts cmdAccept, keeping X, and stores the
// entry, which then prefills the next box.
TEST_F(Dialogs, AskTextAcceptedEntryIsPostedAndPrefillsTheNextBox) {
    UiEvent = TEvent{evKey, 0x1C0D, 8, 9};
    EnteredText = "STARA";
    boxes.answerText(TextButton::Ok, "NOWA");
    AskText("Nazwa", -7, 0);
    EXPECT_EQ(boxes.last().Prefill, "STARA");
    EXPECT_EQ(UiEvent.What, evCommand);
    EXPECT_EQ(UiEvent.Code, cmdAccept);
    EXPECT_EQ(UiEvent.X, 8);
    EXPECT_EQ(EnteredText, "NOWA");

    boxes.answerText(TextButton::Cancel);
    AskText("Nazwa", -7, 0);
    EXPECT_EQ(boxes.last().Prefill, "NOWA");
}

// An empty OK is treated like Cancel: both post cmdCancel and clear EnteredText, so the following
// box opens empty.
TEST_F(Dialogs, AskTextEmptyOkOrCancelAnswersCancelAndEmptiesTheText) {
    for (TextButton button : {TextButton::Ok, TextButton::Cancel}) {
        EnteredText = "STARA";
        UiEvent = TEvent{evKey, 0x1C0D, 8, 9};
        boxes.answerText(button, button == TextButton::Ok ? "" : "ignored");
        AskText("Nazwa", -7, 0);
        EXPECT_EQ(UiEvent.What, evCommand);
        EXPECT_EQ(UiEvent.Code, cmdCancel);
        EXPECT_EQ(EnteredText, "");

        boxes.answerText(TextButton::Cancel);
        AskText("Nazwa", -7, 0);
        EXPECT_EQ(boxes.last().Prefill, "") << "a second box starts empty";
    }
}

TEST_F(Dialogs, AskTextClosedByTheCloseBoxLeavesEventAndTextAlone) {
    EnteredText = "STARA";
    UiEvent = TEvent{evCommand, 1505, 0, 0};
    // The typed "NOWA" is discarded because the close box changes neither the event nor the text.
    boxes.answerText(TextButton::CloseBox, "NOWA");
    AskText("Nazwa", -7, 0);
    EXPECT_EQ(UiEvent.What, evCommand);
    EXPECT_EQ(UiEvent.Code, 1505);
    EXPECT_EQ(EnteredText, "STARA");
}

TEST(DialogPresenterChoice, ScriptedPresenterInstallsAndRestoresItself) {
    // Outside any fixture the active presenter is the default one. The scripted presenter replaces
    // it only while it exists and restores the previous one in its destructor.
    DialogPresenter* before = &dialogPresenter();
    EXPECT_EQ(before, &defaultDialogPresenter());
    {
        ScriptedPresenter scripted;
        EXPECT_EQ(&dialogPresenter(), &scripted);
    }
    EXPECT_EQ(&dialogPresenter(), before);
}

TEST(DialogPresenterChoice, DefaultPresenterPrintsTheBoxAndAnswersAsTheCloseBox) {
    resetEventState();
    EnteredText = "ZOSTAJE";
    UiEvent = TEvent{evKey, 0x1C0D, 0, 0};
    ::testing::internal::CaptureStderr();
    // The box texts are given in Windows-1250 but are found in stderr as UTF-8, so the default
    // presenter converts them when printing.
    AskDecision(w("Czy zapisać zmiany ?"), "", 2);
    AskText("Nazwa", 1000, 0);
    ShowErrorCode(2);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Czy zapisać zmiany ?"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Nie odnaleziono zbioru"), std::string::npos) << printed;
    // Answering as the close box leaves the event and the entered text as they were.
    EXPECT_EQ(UiEvent.What, evKey);
    EXPECT_EQ(UiEvent.Code, 0x1C0D);
    EXPECT_EQ(EnteredText, "ZOSTAJE");
    // This test has no fixture, so it clears the shared globals itself.
    EnteredText.clear();
    resetEventState();
}

}  // namespace
