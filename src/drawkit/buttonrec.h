// The records of the drawn buttons and description fields; the operations on them are
// methods of TRForm, which draws them.
#pragma once

#include <cstdint>
#include <string>

#include "drawkit/colors.h"
#include "services/uievent.h"

namespace drawkit {

constexpr std::size_t kButtonTitleMax = 11;
constexpr std::size_t kOpisTextMax = 20;

// A button drawn on the form. Right and Bottom of Bounds are inside the button.
struct ButtonRec {
    services::TRect Bounds;
    std::string Title;      // Windows-1250, at most 11 characters; "~" marks the hot letter
    uint16_t HotKey = 0;    // key code word (Ctrl + the hot letter), 0 for none
    uint16_t Command = 0;   // posted when the button is selected
    uint8_t Visible = 1;    // 1 drawn and selectable; anything else neither
    uint8_t State = 0;      // 0 released, 1 pressed
    TColor Color = clGray;  // face of the released button
};

// A raised frame around a sunk field with centred text.
struct OpisField {
    services::TRect Outer;
    services::TRect Inner;  // Outer moved in by 3 pixels on every side
    TColor FaceColor = 0;
    TColor LightColor = 0;
    TColor DarkColor = 0;
    TColor FieldColor = 0;
    int32_t Extra1 = 0;  // kept for the callers; no operation reads them
    int32_t Extra2 = 0;
    std::string Text;  // at most 20 characters
};

// The hot key of a title: Ctrl with the letter after the first "~" (A to Z, either case);
// 0 when there is no marker, it ends the title, or no letter follows it.
uint16_t HotKeyOfTitle(const std::string& title);

}  // namespace drawkit
