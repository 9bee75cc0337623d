#pragma once
// Names that other programs hand over in Unicode, brought to the monitor's 8-bit texts.
#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

namespace linovex {

// toWindows1252: text as Windows-1252 bytes, cut to at most maxBytes. A character the code
// page lacks, and a control character (which would break a status field), becomes '?'.
std::string toWindows1252(const QString& text, std::size_t maxBytes);

// fromWindows1252: the monitor's 8-bit text (numbers, names, texts of the engine) in Unicode.
QString fromWindows1252(std::string_view bytes);

}  // namespace linovex
