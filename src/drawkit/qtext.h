// Where the program's Windows-1250 texts meet Qt's strings.
#pragma once

#include <QString>
#include <string>

namespace drawkit {

QString toQString(const std::string& win1250);
// Characters without a Windows-1250 code become "?".
std::string fromQString(const QString& text);
// True when every character of the text has a Windows-1250 code.
bool representableInWin1250(const QString& text);

}  // namespace drawkit
