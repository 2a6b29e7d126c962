// The fonts of the original forms, mapped to font files from the Debian packages.
//
// "MS Sans Serif" and "Arial" are both drawn with Liberation Sans (fonts-liberation2),
// DejaVu Sans (fonts-dejavu-core) standing by for any character Liberation Sans lacks. The
// files are registered explicitly, so every machine measures texts with the same outlines.
//
// Sizes are pixel sizes (the original's negative font heights): the forms' "MS Sans Serif"
// 8 point is 11 pixels. Glyph advances are taken unhinted (design widths scaled to the pixel
// size), so a text's width depends only on the font file, not on the FreeType version or the
// desktop's hinting settings; glyphs are drawn without antialiasing, as on the old screens.
//
// Why Liberation Sans at 11 pixels: bold (the catalog draws everything bold) it gives
// lower-case letters 5.9 pixels and digits 5-6 pixels on average and a 12-pixel cell (ascent
// 10, descent 2), which is what the screens were laid out for: columns of 8 pixels, 35
// characters of a title in the 216 pixels between two list columns, 18-pixel fields with the
// text 3 pixels below their top. DejaVu Sans bold at 11 pixels averages 7 to 8 pixels and
// runs over the next column.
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

// A font of the original forms: name, pixel size, bold.
QFont programFont(const std::string& originalName, int pixelSize, bool bold = false);

// The forms' standard font: "MS Sans Serif", 11 pixels.
QFont formFont(bool bold = false);

}  // namespace drawkit
