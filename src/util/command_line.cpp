#include "util/command_line.h"

#include <algorithm>

namespace linovex::cli {

namespace {

bool isOptionLike(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

std::size_t findRow(std::span<const OptionRow> rows, std::string_view name) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name.empty()) continue;  // a heading
        if (rows[i].name == name || (!rows[i].alias.empty() && rows[i].alias == name)) return i;
    }
    return kOperand;
}

// appendWrapped: text from column on, wrapped at width; each of its lines (and each line
// it is broken into) starts at column, the first one where the caller left off.
void appendWrapped(std::string& out, std::string_view text, std::size_t column, std::size_t width) {
    const std::string indent(column, ' ');
    std::size_t lineLength = column;
    bool lineEmpty = true;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", pos), text.size());
        const std::string_view word = text.substr(pos, end - pos);
        if (!word.empty()) {
            if (!lineEmpty && lineLength + 1 + word.size() > width) {
                out += '\n';
                out += indent;
                lineLength = column;
                lineEmpty = true;
            }
            if (!lineEmpty) {
                out += ' ';
                ++lineLength;
            }
            out += word;
            lineLength += word.size();
            lineEmpty = false;
        }
        if (end < text.size() && text[end] == '\n') {
            out += '\n';
            out += indent;
            lineLength = column;
            lineEmpty = true;
        }
        pos = end + 1;
    }
    out += '\n';
}

}  // namespace

Scan scanArguments(std::span<const std::string> args, std::span<const OptionRow> rows) {
    Scan scan;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!isOptionLike(arg)) {
            scan.tokens.push_back({kOperand, arg});
            continue;
        }
        std::string_view name = arg;
        std::string value;
        const std::size_t eq = arg.find('=');
        const bool inlineValue = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlineValue) {
            name = name.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const std::size_t row = findRow(rows, name);
        if (row == kOperand) {
            scan.error = "unknown option \"" + std::string(name) + "\"";
            return scan;
        }
        const bool takesValue = !rows[row].valueName.empty();
        if (!takesValue && inlineValue) {
            scan.error = std::string(name) + " takes no value";
            return scan;
        }
        if (takesValue && !inlineValue) {
            // An option in the value's place means the value was left out.
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
                scan.error = std::string(name) + " needs a value";
                return scan;
            }
            value = args[++i];
        } else if (takesValue && value.empty()) {
            scan.error = std::string(name) + " needs a value";
            return scan;
        }
        scan.tokens.push_back({row, std::move(value)});
        if (rows[row].endsReading) break;
    }
    return scan;
}

std::string usageText(std::string_view head, std::span<const OptionRow> rows, std::string_view tail,
                      UsageLayout layout) {
    std::string out(head);
    for (const OptionRow& row : rows) {
        if (row.name.empty()) {
            out += row.help;
            out += '\n';
            continue;
        }
        std::string entry = "  ";
        if (!row.alias.empty()) {
            entry += row.alias;
            entry += ", ";
        }
        entry += row.name;
        if (!row.valueName.empty()) {
            entry += ' ';
            entry += row.valueName;
        }
        out += entry;
        if (row.help.empty()) {
            out += '\n';
            continue;
        }
        // Two blanks at least between the name and its description, else one could not tell
        // where a value's name ends.
        if (entry.size() + 2 > layout.column) {
            out += '\n';
            out += std::string(layout.column, ' ');
        } else {
            out += std::string(layout.column - entry.size(), ' ');
        }
        appendWrapped(out, row.help, layout.column, layout.width);
    }
    out += tail;
    return out;
}

}  // namespace linovex::cli
