// TRForm's drawn buttons and description fields.
#include "drawkit/buttonrec.h"
#include "drawkit/trform.h"

namespace drawkit {

// Only the first "~" counts: "~Zapisz" gives Ctrl with 'Z' and "Zapi~sz" gives Ctrl with 'S',
// while "Stop~" and "~1" give 0.
uint16_t HotKeyOfTitle(const std::string& title) {
    const std::size_t marker = title.find('~');
    if (marker == std::string::npos || marker + 1 >= title.size()) return 0;
    char letter = title[marker + 1];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return 0;
    // Letter keys' virtual-key codes are their upper-case ASCII codes.
    return services::KeyToScanCode(static_cast<uint16_t>(letter), services::ssCtrl);
}

void TRForm::BUTTON_Init(ButtonRec& B, const TRect& Bounds, const std::string& Title,
                         uint16_t Command) {
    B.Bounds = Bounds;
    B.Title = Title.substr(0, kButtonTitleMax);
    B.Command = Command;
    B.Visible = 1;
    B.State = 0;
    B.Color = clGray;
    // The hot letter is looked for in the whole title, before it is cut.
    B.HotKey = HotKeyOfTitle(Title);
}

void TRForm::BUTTON_Rect(ButtonRec& B, const TRect& R) {
    B.Bounds = R;
}

// The title is cut to 11 characters, but the hot key stays as BUTTON_Init found it. Nothing is
// redrawn until BUTTON_Draw.
void TRForm::BUTTON_SetTitle(ButtonRec& B, const std::string& Title) {
    B.Title = Title.substr(0, kButtonTitleMax);
}

void TRForm::BUTTON_SetVisible(ButtonRec& B, uint8_t Value) {
    B.Visible = Value;
}
void TRForm::BUTTON_SetState(ButtonRec& B, uint8_t Value) {
    B.State = Value;
}
void TRForm::BUTTON_SetColor(ButtonRec& B, TColor Colour) {
    B.Color = Colour;
}

// A button that is not visible is not drawn. The caption is the title without its first "~". The
// text is centred in the inclusive bounds and lifted a pixel: Left 10, Right 89 (80 wide) and a
// caption 40 wide give x = 10 + (80 - 40) / 2 = 30. A pressed button moves its text one pixel
// right and down.
void TRForm::BUTTON_Draw(const ButtonRec& B) {
    if (B.Visible != 1) return;
    const std::size_t marker = B.Title.find('~');
    const bool hasMarker = marker != std::string::npos;
    const std::string caption =
        hasMarker ? B.Title.substr(0, marker) + B.Title.substr(marker + 1) : B.Title;
    const bool pressed = B.State == 1;

    // A pressed button swaps its edges and turns red, so it looks pushed in.
    if (pressed) {
        PoleWypukleE(B.Bounds, clRed, clWhite, clBlack);
    } else {
        PoleWypukleE(B.Bounds, B.Color, clBlack, clWhite);
    }

    // Measured with the canvas font as it is now: bold once any text has been drawn.
    const int32_t w = canvas_.textWidth(caption);
    const int32_t h = canvas_.textHeight(caption);
    int32_t x = B.Bounds.Left + (B.Bounds.Right - B.Bounds.Left + 1 - w) / 2;
    int32_t y = B.Bounds.Top + (B.Bounds.Bottom - B.Bounds.Top + 1 - h) / 2 - 1;
    if (pressed) {
        ++x;
        ++y;
    }
    PiszxyCienKolorE(x, y, caption, clWhite);

    // The hot letter is underlined from the width of the title before the marker to that width
    // plus the letter's own, one pixel below the text cell.
    if (hasMarker) {
        const int32_t x1 = x + canvas_.textWidth(B.Title.substr(0, marker));
        const int32_t x2 = x1 + canvas_.textWidth(B.Title.substr(marker + 1, 1));
        const int32_t yu = y + canvas_.textHeight(caption) + 1;
        LiniaHCienE(x1, x2, yu, clWhite, clBlack);
    }
}

// Sets the state and redraws at once, whereas BUTTON_SetState only sets it.
void TRForm::BUTTON_ON(ButtonRec& B) {
    B.State = 1;
    BUTTON_Draw(B);
}

void TRForm::BUTTON_OFF(ButtonRec& B) {
    B.State = 0;
    BUTTON_Draw(B);
}

// Tests the last mouse position recorded by the services against the inclusive bounds; a hidden
// button is never hit.
bool TRForm::BUTTON_MouseIn(const ButtonRec& B) const {
    return B.Visible == 1 && B.Bounds.Left <= services::LastMouseX &&
           services::LastMouseX <= B.Bounds.Right && B.Bounds.Top <= services::LastMouseY &&
           services::LastMouseY <= B.Bounds.Bottom;
}

// Turns the shared UiEvent in place into the button's command when it is a key event carrying the
// hot key or a mouse event over the button. Any other event is left as it was.
void TRForm::BUTTON_Selected(const ButtonRec& B) {
    if (B.Visible != 1) return;
    const bool byKey =
        services::UiEvent.What == services::evKey && services::UiEvent.Code == B.HotKey;
    const bool byMouse = services::UiEvent.What == services::evMouse && BUTTON_MouseIn(B);
    if (byKey || byMouse) {
        services::UiEvent.What = services::evCommand;
        services::UiEvent.Code = B.Command;
    }
}

// Inner is Outer moved in by 3, so R of 10, 10, 110, 40 gives 13, 13, 107, 37. The text is cut to
// 20 characters.
void TRForm::OPIS_Init(OpisField& F, const TRect& R, TColor FaceColor, TColor LightColor,
                       TColor DarkColor, TColor FieldColor, int32_t Extra1, int32_t Extra2,
                       const std::string& Text) {
    F.Outer = R;
    F.Inner = TRect{R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3};
    F.FaceColor = FaceColor;
    F.LightColor = LightColor;
    F.DarkColor = DarkColor;
    F.FieldColor = FieldColor;
    F.Extra1 = Extra1;
    F.Extra2 = Extra2;
    F.Text = Text.substr(0, kOpisTextMax);
}

void TRForm::OPIS_Draw(const OpisField& F) {
    // The dark and light colours go in the places a released button gives black and white.
    PoleWypukleE(F.Outer, F.FaceColor, F.DarkColor, F.LightColor);
    OPIS_Pisz(F);
}

// Only stores the text. OPIS_Pisz redraws the inner field alone, without the frame.
void TRForm::OPIS_Tekst(OpisField& F, const std::string& Text) {
    F.Text = Text.substr(0, kOpisTextMax);
}

void TRForm::OPIS_Pisz(const OpisField& F) {
    PiszPoleWklesleCentrE(F.Inner, F.FieldColor, F.DarkColor, F.LightColor, F.Text);
}

}  // namespace drawkit
