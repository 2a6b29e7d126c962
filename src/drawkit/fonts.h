// The fonts of the original forms, mapped to font files from the Debian packages.
//
// "MS Sans Serif" is drawn with DejaVu Sans (fonts-dejavu-core), "Arial" with Liberation Sans
// (fonts-liberation2, made to Arial's widths). The files are registered explicitly, so every
// machine measures texts with the same outlines.
//
// Sizes are given as the original's pixel heights (the negative font heights of the forms).
// "MS Sans Serif" 8 point, 11 pixels, becomes DejaVu Sans at 10 pixels (other sizes scale by
// 10/11): DejaVu is the wider face, and at 10 pixels it gives what the screens were laid out
// for: a 11-pixel cell (ascent 9, descent 2); regular lower-case letters 5.6 and capitals 6.7
// pixels wide on average; bold (the catalog draws everything bold) lower case 6.4, capitals
// 7.5, digits 7, so a column of the 8-pixel grid holds one character, 35 characters of a
// title fit the 216 pixels between two list columns and ten capitals of a file name about
// the 72 pixels before its extension. Its bold stems are two pixels wide, so bold still reads
// as bold without antialiasing, as on the old screens.
//
// Glyph advances are taken unhinted (design widths scaled to the pixel size), so a text's
// width depends only on the font file, not on the FreeType version or the desktop's hinting
// settings; on the canvas glyphs are drawn without antialiasing.
#pragma once

#include <QFont>
#include <string>

namespace drawkit {

// Registers the font files once per process (needs a QGuiApplication). Returns false when a
// file is missing; the fonts then come from the system's font configuration.
bool loadProgramFonts();

// The family actually used for a font name of the original forms ("MS Sans Serif", "Arial";
// any other name is taken as it stands).
QString mappedFamily(const std::string& originalName);
// The pixel size used for the original's pixel height of that font.
int mappedPixelSize(const std::string& originalName, int originalPixels);

// A font of the original forms: name, the original's pixel height, bold. Unhinted advances,
// drawn without antialiasing (for the canvas).
QFont programFont(const std::string& originalName, int originalPixels, bool bold = false);

// The forms' standard font, "MS Sans Serif" 8 point, for Qt widgets (labels, buttons, edits
// of the dialogs): the same face and size, smoothed as the desktop smooths its text.
QFont formFont(bool bold = false);

}  // namespace drawkit
