#include "listctl/text_conversion.h"

#include <QStringList>
#include <QTextDocument>
#include <algorithm>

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

QString plainTooltip(const QString& text) {
    // Qt's look for markup stops at the first line end; a later line is looked at here too, so
    // the tip escapes what any line of it might have shown as markup.
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (std::none_of(lines.begin(), lines.end(), [](const QString& line) { return Qt::mightBeRichText(line); })) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace linovex
