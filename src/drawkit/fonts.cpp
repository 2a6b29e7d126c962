// Registration of the program's font files and the mapping of the original font names.
#include "drawkit/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace drawkit {

namespace {

constexpr const char* kLiberationDir = "/usr/share/fonts/truetype/liberation2/";
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

const QString kSansSerifFamily = QStringLiteral("DejaVu Sans");
const QString kArialFamily = QStringLiteral("Liberation Sans");

// QFontDatabase::addApplicationFont gives -1 when the file cannot be loaded and a font id of 0 or
// more otherwise, so only the failure case yields false.
bool registerFile(const QString& path) {
    return QFontDatabase::addApplicationFont(path) >= 0;
}

}  // namespace

bool loadProgramFonts() {
    // A function-local static runs the lambda once per process, so later calls return the first
    // result and a missing file is not retried.
    static const bool loaded = [] {
        bool ok = true;
        for (const char* file : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"}) {
            // The call comes before "&& ok" so every file is still registered after an earlier one
            // failed; the other order would short-circuit and skip the rest.
            ok = registerFile(QString::fromLatin1(kLiberationDir) + QLatin1String(file)) && ok;
        }
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            ok = registerFile(QString::fromLatin1(kDejaVuDir) + QLatin1String(file)) && ok;
        }
        if (!ok) {
            std::fputs(
                "Sonvera: font files of fonts-liberation2/fonts-dejavu-core not found; "
                "using the system's fonts, texts may not fit their fields\n",
                stderr);
        }
        // Each stands in for the other should a character be missing.
        QFont::insertSubstitution(kSansSerifFamily, kArialFamily);
        // The substitutions are installed whether or not the files were found.
        QFont::insertSubstitution(kArialFamily, kSansSerifFamily);
        return ok;
    }();
    return loaded;
}

QString mappedFamily(const std::string& originalName) {
    // An empty name counts as "MS Sans Serif".
    if (originalName == "MS Sans Serif" || originalName.empty()) return kSansSerifFamily;
    if (originalName == "Arial") return kArialFamily;
    return QString::fromStdString(originalName);
}

int mappedPixelSize(const std::string& originalName, int originalPixels) {
    // A zero or negative height falls back to 11 pixels.
    if (originalPixels <= 0) originalPixels = 11;
    // Compares the mapped family, so a name given directly as "DejaVu Sans" is scaled as well.
    if (mappedFamily(originalName) == kSansSerifFamily) {
        // Scales by 10/11 rounded to the nearest pixel: 11 gives 115/11 = 10, 13 gives 135/11 =
        // 12.
        return std::max(1, (originalPixels * 10 + 5) / 11);
    }
    return originalPixels;
}

QFont programFont(const std::string& originalName, int originalPixels, bool bold) {
    // Registration must happen before QFont resolves the family, otherwise the system's font of
    // that name would be picked.
    loadProgramFonts();
    QFont font(mappedFamily(originalName));
    font.setPixelSize(mappedPixelSize(originalName, originalPixels));
    font.setBold(bold);
    font.setItalic(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);  // GDI of the time did not kern either
    return font;
}

QFont formFont(bool bold) {
    QFont font = programFont("MS Sans Serif", 11, bold);
    // Replaces the NoAntialias strategy set by programFont, so widget text is smoothed while face
    // and size stay the same.
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

}  // namespace drawkit
