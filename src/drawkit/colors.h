// Colours as the program names them: 0x00BBGGRR, or 0xFF000000 plus a system colour index.
#pragma once

#include <QColor>
#include <cstdint>

namespace drawkit {

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: the high byte 0xFF marks an index into the system colour table.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;

// An explicit colour, or the value of a system colour in the classic Windows scheme that the
// stations' workstations used (button face 0xC0C0C0 and so on); unknown indexes are black.
TColor resolveColor(TColor color);

// The colour for Qt (opaque).
QColor toQColor(TColor color);
// Back from a pixel of the canvas.
TColor fromQRgb(unsigned int rgb);

}  // namespace drawkit
