// TRForm: a form that draws everything itself on a canvas of its client size, with the
// primitives of a text-mode-looking interface (shadowed bold text, sunk and raised fields,
// engraved frames) and the drawn buttons and description fields built on them.
//
// The canvas is an image; paintEvent only copies it to the screen, so any primitive may be
// called at any time and is visible at the next repaint. Names ending in E take pixel
// coordinates; Piszxy* take grid positions (see grid.h). Texts are Windows-1250.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "drawkit/buttonrec.h"
#include "drawkit/canvas.h"
#include "drawkit/colors.h"
#include "services/uievent.h"

namespace drawkit {

class TRForm : public QDialog {
public:
    using TRect = services::TRect;

    explicit TRForm(QWidget* parent = nullptr);

    Canvas& canvas() { return canvas_; }
    const Canvas& canvas() const { return canvas_; }
    // The form's colour: the canvas background and the initial brush.
    void setFormColor(TColor color);
    // Client size of the form and its canvas, in the form's own pixels; on the screen the
    // form is FormScale() times larger.
    void setClientSize(int width, int height);
    // The factor this form is shown at (FormScale() when it was made).
    int scale() const { return scale_; }
    // A position on the widget (screen pixels) as a client pixel of the form.
    QPoint toClient(const QPointF& widgetPos) const;

    // Line from (X1, Y1) to (X2, Y2), end point left out, with the pen as it is.
    void linia(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void g_xorput();
    void g_copyput();
    void g_solidln1();
    void g_solidln3();
    void g_dottedln1();
    void g_dashedln1();

    // Bold text, no background, in the current font colour.
    void PiszxyE(int32_t X, int32_t Y, const std::string& Text);
    void PiszxyKolorE(int32_t X, int32_t Y, const std::string& Text, TColor Colour);
    // White text over a black shadow one pixel down and right.
    void PiszxyCienE(int32_t X, int32_t Y, const std::string& Text);
    // Text in Colour over a black shadow; leaves the font colour at Colour.
    void PiszxyCienKolorE(int32_t X, int32_t Y, const std::string& Text, TColor Colour);
    void Piszxy(const std::string& Text, float Col, float Row);
    void PiszxyKolor(const std::string& Text, TColor Colour, float Col, float Row);
    void PiszxyCien(const std::string& Text, TColor Colour, float Col, float Row);
    // Leaves the brush colour at Colour.
    void PiszxyCienKolor(const std::string& Text, TColor Colour, float Col, float Row);

    void LiniaHKolorE(int32_t X1, int32_t X2, int32_t Y, TColor Colour);
    void LiniaVKolorE(int32_t X, int32_t Y1, int32_t Y2, TColor Colour);
    void LiniaHCienE(int32_t X1, int32_t X2, int32_t Y, TColor Colour1, TColor Colour2);
    void LiniaVCienE(int32_t X, int32_t Y1, int32_t Y2, TColor Colour1, TColor Colour2);

    // A 2-pixel ring on columns L, L+1, Rt-2, Rt-1 and rows T, T+1, B-2, B-1.
    void ProstokatKasujE(const TRect& R, TColor Colour);
    // A 1-pixel ring on columns L and Rt and rows T and B.
    void ProstokatKolorE(const TRect& R, TColor Colour);
    // Bottom and right edges in ColourLow, left and top in ColourHigh; (Rt, T) stays.
    void Prostokat2KolorE(const TRect& R, TColor ColourLow, TColor ColourHigh);
    void ProstokatWypuklyE(const TRect& R, TColor A, TColor B);
    void ProstokatWkleslyE(const TRect& R, TColor A, TColor B);
    // Frame of (L+1, T+1, Rt+1, B+1) in Colour1, then of (L, T, Rt, B) in Colour2.
    void ProstokatPonadE(const TRect& R, TColor Colour1, TColor Colour2);
    void ProstokatWewnatrzE(const TRect& R, TColor A, TColor B);

    // Every pixel L .. Rt by T .. B.
    void PoleKolorE(const TRect& R, TColor Colour);
    // The inside only: L+1 .. Rt-1 by T+1 .. B-1.
    void PoleKolorE_1(const TRect& R, TColor Colour);
    void PoleRamkaE(const TRect& R, TColor Fill, TColor Frame);
    void PoleWypukleE(const TRect& R, TColor Fill, TColor A, TColor B);
    void PoleWklesleE(const TRect& R, TColor Fill, TColor A, TColor B);
    void PoleWewnatrzE(const TRect& R, TColor Fill, TColor A, TColor B);

    // Sunk fields with shadowed text; a text too wide is cut and ends in ">".
    void PiszPoleWklesleE(const TRect& R, TColor Fill, TColor A, TColor B, const std::string& Text);
    void PiszPoleWklesleKolorE(const TRect& R, TColor Fill, TColor A, TColor B,
                               const std::string& Text, TColor TextColour);
    void PiszPoleWklesleCentrE(const TRect& R, TColor Fill, TColor A, TColor B,
                               const std::string& Text);
    // A text too wide loses its middle to "...".
    void PiszPoleWklesle3KropkiE(const TRect& R, TColor Fill, TColor A, TColor B,
                                 const std::string& Text);

    // One seven-segment digit cell ("0".."9", "-", " "); leaves the pen colour white.
    void CYFRAPisz(const std::string& Digit, int32_t X, int32_t Y, int32_t W, int32_t H,
                   TColor Colour);

    void BUTTON_Init(ButtonRec& B, const TRect& Bounds, const std::string& Title, uint16_t Command);
    void BUTTON_Rect(ButtonRec& B, const TRect& R);
    void BUTTON_SetTitle(ButtonRec& B, const std::string& Title);
    void BUTTON_SetVisible(ButtonRec& B, uint8_t Value);
    void BUTTON_SetState(ButtonRec& B, uint8_t Value);
    void BUTTON_SetColor(ButtonRec& B, TColor Colour);
    void BUTTON_Draw(const ButtonRec& B);
    void BUTTON_ON(ButtonRec& B);
    void BUTTON_OFF(ButtonRec& B);
    // Visible and the last mouse press inside Bounds, every edge inclusive.
    bool BUTTON_MouseIn(const ButtonRec& B) const;
    // Turns a matching hot key or click in UiEvent into the button's command.
    void BUTTON_Selected(const ButtonRec& B);

    void OPIS_Init(OpisField& F, const TRect& R, TColor FaceColor, TColor LightColor,
                   TColor DarkColor, TColor FieldColor, int32_t Extra1, int32_t Extra2,
                   const std::string& Text);
    void OPIS_Draw(const OpisField& F);
    void OPIS_Tekst(OpisField& F, const std::string& Text);
    void OPIS_Pisz(const OpisField& F);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void lineInColour(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Colour);
    void frameInColour(int32_t L, int32_t T, int32_t Rt, int32_t B, TColor Colour);
    void fillInColour(int32_t L, int32_t T, int32_t Rt, int32_t B, TColor Colour);
    void shadowedText(int32_t X, int32_t Y, const std::string& Text, TColor Colour);

    Canvas canvas_;
    int scale_ = 1;
};

}  // namespace drawkit
