// Message dialogs (error, information, decision, text input) and the Polish error texts.
//
// The free functions own what the operator is shown and what the program learns: which
// texts go on which line, which buttons a decision box offers, how long an entry may be,
// what ends up in UiEvent and EnteredText. Showing the box is the job of a DialogPresenter:
// the Qt forms in the drawing kit implement it; the tests script one (tests/support); without
// either a console fallback is used (see defaultDialogPresenter()).
//
// Every text here is Windows-1250.
#pragma once

#include <cstdint>
#include <string>

namespace services {

// The Polish message for an error number (platform::DosError: file errors below 200, the
// program's own from 200 on); "Przepraszamy, nie ma komentarza" for any number without one
// (an audio or other foreign code included). Windows-1250.
std::string ErrorText(int32_t number);

// The input box's last accepted text; prefills the next input; emptied on cancel.
extern std::string EnteredText;
// The last text accepted came with Ctrl+F (TextButton::OkWider) rather than Enter.
extern bool EnteredTextWider;

// How an error or information box was closed.
enum class MessageAnswer {
    CloseBox,  // the title-bar close box: no button ran
    Dismiss,   // "Opuść" or Esc
};

// Which button of the decision box was used. Esc is the "Nie" button; Enter is "Tak".
enum class DecisionAnswer {
    CloseBox,  // the title-bar close box: no button ran
    YesAll,    // "Tak Wsz."
    Yes,       // "Tak" (default, Enter)
    No,        // "Nie" (Esc)
    Cancel,    // "Opuść"
};

// The buttons a decision box shows, left to right: "Tak Wsz.", "Tak", "Nie", "Opuść".
struct DecisionButtons {
    bool YesAll = false;
    bool Yes = true;
    bool No = true;
    bool Cancel = false;
    bool operator==(const DecisionButtons&) const = default;
};

// How the input box was left and what its visible entry held then.
enum class TextButton {
    CloseBox,  // the title-bar close box: no button ran
    Ok,        // "OK" (Enter)
    OkWider,   // Ctrl+F in the entry: OK, asking for more than the prompt's own scope (the
               // catalog's search: the whole library instead of the current directory)
    Cancel,    // "Anuluj" (Esc)
};
struct TextAnswer {
    TextButton Button = TextButton::CloseBox;
    std::string Text;  // the entry (Windows-1250); read only for Ok
};

// Shows the four boxes modally and reports what the operator did. Implementations must
// distinguish the close box from the buttons: a close box leaves the program's state alone.
// Esc in the decision box means "Nie"; in the input box "Anuluj"; in the others "Opuść".
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Error box: caption "Błąd", red "!" icon, two bold lines, button "Opuść".
    virtual MessageAnswer error(const std::string& line1, const std::string& line2) = 0;
    // Information box: caption "Informacja", green "i" icon, two bold lines, "Opuść".
    virtual MessageAnswer info(const std::string& line1, const std::string& line2) = 0;
    // Decision box: caption "Decyzja", blue "?" icon, the given buttons, "Tak" the default.
    virtual DecisionAnswer decision(const std::string& line1, const std::string& line2,
                                    const DecisionButtons& buttons) = 0;
    // Input box: caption "Podaj", bold prompt, one entry of at most maxLength characters
    // (masked: every character shown as "*"), prefilled with prefill and focused.
    virtual TextAnswer text(const std::string& prompt, int maxLength, bool masked,
                            const std::string& prefill) = 0;
};

// Installs the presenter used by the functions below (not owned; nullptr restores the
// default). Returns the previous one (nullptr when the default was in use).
DialogPresenter* setDialogPresenter(DialogPresenter* presenter);
// The same for this thread alone, in force over the one above (a batch collecting each file's
// boxes on its own worker thread). Returns the previous one of this thread.
DialogPresenter* setThreadDialogPresenter(DialogPresenter* presenter);
// The presenter in use.
DialogPresenter& dialogPresenter();
// Used while no presenter is installed: writes each box to standard error (UTF-8) and
// answers as the close box would, so nothing is confirmed without an operator.
DialogPresenter& defaultDialogPresenter();

// Error box: Linia1 := text; Linia2 := " (" + detail + ")" or empty. "Opuść" clears UiEvent.
void ShowError(const std::string& text, const std::string& detail = {});
// ShowError with ErrorText(number) in place of an empty text.
void ShowErrorCode(int32_t number, const std::string& text = {}, const std::string& detail = {});
// Information box; "Opuść" clears UiEvent.
void ShowInfo(const std::string& text1, const std::string& text2 = {});
// Decision box. Mode 3: Tak, Nie, Opuść; mode 4: Tak Wsz., Tak, Nie, Opuść; any other mode:
// Tak, Nie. The answer is left in UiEvent (evCommand with cmdYes/cmdNo/cmdYesAll/cmdCancel).
void AskDecision(const std::string& text1, const std::string& text2, uint8_t mode);
// A question with "Tak" and "Nie" (AskDecision's mode 2): true when the answer left in UiEvent
// is "Tak".
bool Confirmed(const std::string& question, const std::string& detail = {});
// Buttons AskDecision shows for a mode.
DecisionButtons DecisionButtonsFor(uint8_t mode);
// Input box. Maximum length |width| div 100, or 10 when that is 0; mode 9 masks the entry.
// OK with text: UiEvent = evCommand/cmdAccept, EnteredText = the text. OK with nothing or
// "Anuluj": UiEvent = evCommand/cmdCancel, EnteredText emptied.
void AskText(const std::string& prompt, int32_t width, uint8_t mode);
// Maximum entry length AskText allows for a width.
int TextLengthFor(int32_t width);

}  // namespace services
