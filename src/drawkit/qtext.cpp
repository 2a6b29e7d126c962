// Windows-1250 <-> QString through the platform layer's one conversion table.
#include "drawkit/qtext.h"

#include "platform/codepage.h"

namespace drawkit {

QString toQString(const std::string& win1250) {
    return QString::fromStdString(platform::win1250ToUtf8(win1250));
}

std::string fromQString(const QString& text) {
    return platform::utf8ToWin1250(text.toStdString());
}

bool representableInWin1250(const QString& text) {
    bool ok = true;
    platform::utf8ToWin1250(text.toStdString(), &ok);
    return ok;
}

}  // namespace drawkit
