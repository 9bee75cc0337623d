#pragma once
// Conversions between the monitor's 8-bit Windows-1252 texts and Qt's strings, at the one
// place where texts are shown.
#include <QString>
#include <string>
#include <string_view>

namespace linovex {

// fromCp1252: the Windows-1252 bytes as a QString.
QString fromCp1252(std::string_view bytes);
// toCp1252: the string in Windows-1252; characters without a code there become '?'.
std::string toCp1252(const QString& text);

// plainTooltip: text as a tooltip shows it as it is. Qt takes a tip that looks like markup for
// markup (a name from the phone book holding tags), so such a text goes escaped into a
// paragraph that keeps its blanks and line ends (a tip of several lines when any of them
// looks like markup); any other goes as it is.
QString plainTooltip(const QString& text);

}  // namespace linovex
