// Registration of the program's font files and the mapping of the original font names.
#include "drawkit/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cstdio>

namespace drawkit {

namespace {

constexpr const char* kLiberationDir = "/usr/share/fonts/truetype/liberation2/";
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

const QString kMainFamily = QStringLiteral("Liberation Sans");
const QString kFallbackFamily = QStringLiteral("DejaVu Sans");

bool registerFile(const QString& path) {
    return QFontDatabase::addApplicationFont(path) >= 0;
}

}  // namespace

bool loadProgramFonts() {
    static const bool loaded = [] {
        bool ok = true;
        for (const char* file : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"}) {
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
        QFont::insertSubstitution(kMainFamily, kFallbackFamily);
        return ok;
    }();
    return loaded;
}

QString mappedFamily(const std::string& originalName) {
    if (originalName == "MS Sans Serif" || originalName == "Arial" || originalName.empty()) {
        return kMainFamily;
    }
    return QString::fromStdString(originalName);
}

QFont programFont(const std::string& originalName, int pixelSize, bool bold) {
    loadProgramFonts();
    QFont font(mappedFamily(originalName));
    font.setPixelSize(pixelSize > 0 ? pixelSize : 11);
    font.setBold(bold);
    font.setItalic(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);  // GDI of the time did not kern either
    return font;
}

QFont formFont(bool bold) {
    return programFont("MS Sans Serif", 11, bold);
}

}  // namespace drawkit
