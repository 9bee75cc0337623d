#include "app/platform/windows_1252.h"

#include <algorithm>

#include <QList>

#include "util/text.h"
#include "util/windows_1252.h"

namespace linovex {

namespace {

// toCode: a control character would break a status field, so it becomes '?' like a
// character the page lacks.
char toCode(char32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return '?';
    return static_cast<char>(unicodeToWindows1252(cp).value_or('?'));
}

}  // namespace

std::string toWindows1252(const QString& text, std::size_t maxBytes) {
    std::string out;
    // Code points, not UTF-16 units: a character outside the basic plane is one '?', not two.
    // Only the part that can fit is converted, however long the text.
    const auto units = static_cast<qsizetype>(std::min<std::size_t>(maxBytes * 2, static_cast<std::size_t>(text.size())));
    for (const char32_t cp : text.left(units).toUcs4()) {
        if (out.size() >= maxBytes) break;
        out.push_back(toCode(cp));
    }
    return out;
}

QString fromWindows1252(std::string_view bytes) { return QString::fromStdString(cp1252ToUtf8(bytes)); }

}  // namespace linovex
