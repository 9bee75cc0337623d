#include "listctl/text_conversion.h"

#include "util/text.h"
#include "util/windows_1252.h"

namespace linovex {

QString fromCp1252(std::string_view bytes) {
    const std::string utf8 = cp1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // UTF-16 units: each half of a pair is a character the page lacks.
    for (const QChar c : text) out.push_back(static_cast<char>(unicodeToWindows1252(c.unicode()).value_or('?')));
    return out;
}

}  // namespace linovex
