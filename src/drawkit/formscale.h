// The whole-number factor every self-drawn form is shown at. A form keeps drawing on its
// canvas in its own pixels; the screen gets each canvas pixel as a factor x factor square
// (nearest neighbour, never smoothed) and mouse positions are divided back, so every pixel
// rule of the forms holds at 1x, 2x and 3x alike.
#pragma once

#include <string>

namespace drawkit {

constexpr int kMaxFormScale = 4;

// The factor in use (1 until the start-up chooses one).
int FormScale();
void SetFormScale(int factor);

// The start-up's choice: the environment variable SONVERA_SCALE when it holds 1..4, else the
// configuration key (section "Katalogi", "Skala") when it holds 1..4, else the screen's
// density in dots per inch over 96, rounded to the nearest whole number (halves up), 1..4.
int ChooseFormScale(const char* environment, const std::string& iniValue, double screenDpi);

// The factor the operator asked for (SONVERA_SCALE, else "Skala"), 0 when neither holds one.
// Such a factor scales every window alike: the start-up hands it to Qt as its whole-number
// scale factor, which enlarges the widget dialogs and the self-drawn forms together (the forms'
// own factor then stays 1, their pixels still squares).
int RequestedFormScale(const char* environment, const std::string& iniValue);

}  // namespace drawkit
