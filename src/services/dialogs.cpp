// The dialogs' semantics (lines, buttons, answers in UiEvent/EnteredText) and the error texts.
#include "services/dialogs.h"

#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/doserror.h"
#include "services/uievent.h"

namespace services {

// Shared with AskText in both directions. Its value is passed to the presenter as the starting
// text, and it takes the answer when the text is accepted. It is emptied on Cancel or on an empty
// OK, and left as it was on CloseBox.
std::string EnteredText;
// Set by every AskText call, including one whose empty OK counts as Cancel. It is true only when
// the OkWider button was used.
bool EnteredTextWider = false;

namespace {

// ErrorText searches these rows in order, and the first row whose number matches wins.
struct ErrorRow {
    platform::DosError number;
    const char* text;  // UTF-8; shown in Windows-1250
};

// "scieżki" lacks its accent and 2 and 103 share a message: operators know them this way.
constexpr ErrorRow kErrorTexts[] = {
    {platform::errFileNotFound, "Nie odnaleziono zbioru"},
    {platform::errPathNotFound, "Nie odnaleziono scieżki"},
    {platform::errTooManyOpenFiles, "Zbyt wiele otwartych zbiorów"},
    {platform::errAccessDenied, "Dostęp do zbioru zabroniony"},
    {platform::errInvalidHandle, "Błędna operacja na zbiorze"},
    {platform::errInvalidAccessCode, "Błędny kod dostępu do zbioru"},
    {platform::errInvalidDrive, "Błędne oznaczenie napędu"},
    {platform::errCannotRemoveDir, "Nie można usunąć katalogu"},
    {platform::errNotSameDevice, "Nie można zmienić nazwy zbioru"},
    {platform::errLockViolation, "Zbiór zapisuje inny program - spróbuj ponownie za chwilę"},
    {platform::errDiskRead, "Błąd w odczycie dysku"},
    {platform::errDiskWrite, "Błąd w zapisie dysku"},
    {platform::errFileNotAssigned, "Zbiór nie skojarzony"},
    {platform::errFileNotOpen, "Nie odnaleziono zbioru"},
    {platform::errFileNotOpenForOutput, "Plik nie jest otwarty do zapisu"},
    {platform::errFileNotOpenForInput, "Plik nie jest otwarty do odczytu"},
    {platform::errInvalidNumber, "Błędna postać numeryczna"},
    {platform::errInvalidName, "Nieprawidłowa nazwa zbioru"},
    {platform::errWriteProtected, "Dysk zabezpieczony przed zapisem"},
    {platform::errDriveNotReady, "Napęd nie jest gotowy"},
    {platform::errSeek, "Błąd podczas przeszukiwania dysku"},
    {platform::errSectorNotFound, "Nie odnaleziono sektora"},
    {platform::errWriteFault, "Błąd podczas zapisu"},
    {platform::errReadFault, "Błąd podczas odczytu"},
    {platform::errNameTooLong, "Zbyt długa nazwa albo ścieżka zbioru"},
    {platform::errOptionNotInstalled, "PRZEPRASZAMY, OPCJA NIE ZAINSTALOWANA - obecnie testowana"},
    {platform::errNumberTooSmall, "Liczba mniejsza od dopuszczalnej"},
    {platform::errNumberTooLarge, "Liczba większa od dopuszczalnej"},
    {platform::errFileInUseDelete, "Nie można skasować - zbiór używany"},
    {platform::errFileInUseRename, "Nie można zmienić nazwy - zbiór używany"},
    {platform::errNameExists, "Zbiór o tej nazwie już istnieje"},
    {platform::errCannotDeleteDir, "Nie można skasować katalogu"},
    {platform::errCannotRenameDir, "Nie można zmienić nazwy katalogu"},
    {platform::errBadFormat, "Nieprawidłowy format zbioru"},
    {platform::errSidecarNotRegular, "Opis .DAT jest dowiązaniem albo nie jest zwykłym zbiorem"},
    {platform::errForeignJournal, "Obcy dziennik zapisu obok nagrania - niczego nie zmieniono"},
};

// The fallback ErrorText returns for any number missing from kErrorTexts, such as 0.
constexpr const char* kNoComment = "Przepraszamy, nie ma komentarza";

// Writes each box to standard error and answers like the close box: without an operator
// nothing is confirmed and nothing is entered.
class ConsolePresenter : public DialogPresenter {
public:
    // Returning CloseBox, not Dismiss, means ShowError and ShowInfo leave the pending event alone.
    MessageAnswer error(const std::string& line1, const std::string& line2) override {
        print("Błąd", line1, line2);
        return MessageAnswer::CloseBox;
    }
    MessageAnswer info(const std::string& line1, const std::string& line2) override {
        print("Informacja", line1, line2);
        return MessageAnswer::CloseBox;
    }
    // The buttons are ignored. Answering CloseBox makes AskDecision post nothing, so Confirmed
    // sees no cmdYes.
    DecisionAnswer decision(const std::string& line1, const std::string& line2,
                            const DecisionButtons&) override {
        print("Decyzja", line1, line2);
        return DecisionAnswer::CloseBox;
    }
    // The length, the flag and the starting text are ignored. A default TextAnswer carries no
    // text.
    TextAnswer text(const std::string& prompt, int, bool, const std::string&) override {
        print("Podaj", prompt, {});
        return TextAnswer{};
    }

private:
    // The lines arrive in Windows-1250 and are converted to UTF-8; the caption is already UTF-8.
    // The flush puts the message out at once, in the order the dialogs came.
    static void print(const char* captionUtf8, const std::string& line1, const std::string& line2) {
        std::string out = std::string("[") + captionUtf8 + "] " + platform::win1250ToUtf8(line1);
        if (!line2.empty()) out += " " + platform::win1250ToUtf8(line2);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
    }
};

// The process-wide presenter. When it is null, dialogPresenter falls back to the console one.
DialogPresenter* gPresenter = nullptr;
// Per thread, so one thread can answer its own dialogs without touching the global presenter or
// other threads. It takes precedence over gPresenter.
thread_local DialogPresenter* tPresenter = nullptr;

// Only What and Code are set; any other field of UiEvent keeps its value.
void postCommand(uint16_t command) {
    UiEvent.What = evCommand;
    UiEvent.Code = command;
}

}  // namespace

// Each call converts the UTF-8 row text to Windows-1250.
std::string ErrorText(int32_t number) {
    for (const ErrorRow& row : kErrorTexts) {
        if (row.number == number) return platform::utf8ToWin1250(row.text);
    }
    return platform::utf8ToWin1250(kNoComment);
}

// Returns the presenter it replaces so the caller can put it back. Passing nullptr restores the
// console fallback.
DialogPresenter* setDialogPresenter(DialogPresenter* presenter) {
    DialogPresenter* previous = gPresenter;
    gPresenter = presenter;
    return previous;
}

DialogPresenter* setThreadDialogPresenter(DialogPresenter* presenter) {
    DialogPresenter* previous = tPresenter;
    tPresenter = presenter;
    return previous;
}

// A function-local static, built on first use and shared by every thread that has no presenter of
// its own.
DialogPresenter& defaultDialogPresenter() {
    static ConsolePresenter console;
    return console;
}

// The lookup order is the thread's presenter, then the global one, then the console.
DialogPresenter& dialogPresenter() {
    if (tPresenter != nullptr) return *tPresenter;
    return gPresenter != nullptr ? *gPresenter : defaultDialogPresenter();
}

// A non-empty detail becomes the second line in parentheses, for example "x" gives " (x)". Only a
// Dismiss answer clears the event.
void ShowError(const std::string& text, const std::string& detail) {
    const std::string line2 = detail.empty() ? std::string() : " (" + detail + ")";
    if (dialogPresenter().error(text, line2) == MessageAnswer::Dismiss) ClearEvent();
}

// An empty text picks the table message for number, for example errDiskWrite gives "Błąd w zapisie
// dysku".
void ShowErrorCode(int32_t number, const std::string& text, const std::string& detail) {
    ShowError(text.empty() ? ErrorText(number) : text, detail);
}

void ShowInfo(const std::string& text1, const std::string& text2) {
    if (dialogPresenter().info(text1, text2) == MessageAnswer::Dismiss) ClearEvent();
}

// Mode 3 adds Cancel. Mode 4 adds both YesAll and Cancel.
DecisionButtons DecisionButtonsFor(uint8_t mode) {
    DecisionButtons buttons;  // "Tak" and "Nie": mode 2 and every mode not listed
    if (mode == 3) {
        buttons.Cancel = true;
    } else if (mode == 4) {
        buttons.YesAll = true;
        buttons.Cancel = true;
    }
    return buttons;
}

// An answer is posted only when its button was offered. For example, a presenter answering YesAll
// to mode 2 posts nothing.
void AskDecision(const std::string& text1, const std::string& text2, uint8_t mode) {
    const DecisionButtons buttons = DecisionButtonsFor(mode);
    switch (dialogPresenter().decision(text1, text2, buttons)) {
        case DecisionAnswer::Yes:
            if (buttons.Yes) postCommand(cmdYes);
            break;
        case DecisionAnswer::No:
            if (buttons.No) postCommand(cmdNo);
            break;
        case DecisionAnswer::YesAll:
            if (buttons.YesAll) postCommand(cmdYesAll);
            break;
        case DecisionAnswer::Cancel:
            if (buttons.Cancel) postCommand(cmdCancel);
            break;
        case DecisionAnswer::CloseBox:
            break;
    }
}

// Mode 2 offers only Yes and No. The result is read back from UiEvent after AskDecision.
bool Confirmed(const std::string& question, const std::string& detail) {
    AskDecision(question, detail, 2);
    return UiEvent.What == evCommand && UiEvent.Code == cmdYes;
}

// The width, made non-negative, is divided by 100. For example 2500 or -2500 gives 25, and 99
// gives 0, which becomes the default of 10.
int TextLengthFor(int32_t width) {
    // In 64 bits: |INT32_MIN| does not fit in 32.
    const int64_t length = std::llabs(static_cast<int64_t>(width)) / 100;
    return length == 0 ? 10 : static_cast<int>(length);
}

// The flag passed to the presenter is true only for mode 9.
void AskText(const std::string& prompt, int32_t width, uint8_t mode) {
    const TextAnswer answer =
        dialogPresenter().text(prompt, TextLengthFor(width), mode == 9, EnteredText);
    EnteredTextWider = answer.Button == TextButton::OkWider;
    switch (answer.Button) {
        case TextButton::Ok:
        case TextButton::OkWider:
            // An OK with empty text falls through and is handled exactly like Cancel.
            if (!answer.Text.empty()) {
                postCommand(cmdAccept);
                EnteredText = answer.Text;
                break;
            }
            [[fallthrough]];
        case TextButton::Cancel:
            // Cancel, or an empty OK, clears the event first, then posts cmdCancel and empties
            // EnteredText.
            ClearEvent();
            postCommand(cmdCancel);
            EnteredText.clear();
            break;
        // The close box leaves both UiEvent and EnteredText untouched.
        case TextButton::CloseBox:
            break;
    }
}

}  // namespace services
