#pragma once
// A program's command line read against one table of its options, and its usage text made
// from the same table, so that an option and its description cannot drift apart.
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linovex::cli {

// OptionRow: one option of a program, or with an empty name a heading of the usage text.
struct OptionRow {
    constexpr OptionRow(std::string_view n, std::string_view v, std::string_view h, bool ends = false,
                        std::string_view a = {})
        : name(n), valueName(v), help(h), endsReading(ends), alias(a) {}

    std::string_view name;       // "--folder"
    std::string_view valueName;  // "DIR" for an option that takes a value; empty for a switch
    std::string_view help;       // the description (a heading's text); '\n' starts a new line
    bool endsReading = false;    // --help, --version: the arguments after it are not read
    std::string_view alias;      // another spelling ("-h"), or empty
};

// kOperand: the row of an argument that is no option (a file name).
inline constexpr std::size_t kOperand = std::numeric_limits<std::size_t>::max();

// Token: one option read (row: its index in the table, value: its value or "") or an operand.
struct Token {
    std::size_t row = kOperand;
    std::string value;
};

// Scan: the tokens in command-line order, or the error that stopped the reading.
struct Scan {
    std::vector<Token> tokens;
    std::string error;  // empty: read without error
};

// scanArguments: splits args (argv without argv[0]) into the options of rows and the operands.
// A value is the next argument or follows '=' ("--port=1012"). Errors, the first ends the
// reading: an unknown option ("unknown option \"--x\""), a missing value ("--folder needs a
// value"; also when the next argument is empty or itself an option, "--x"), a value for a
// switch ("--loop takes no value"). A lone "-" is an operand. Reading stops after a row with
// endsReading.
Scan scanArguments(std::span<const std::string> args, std::span<const OptionRow> rows);

// UsageLayout: where a description starts and where its lines are wrapped.
struct UsageLayout {
    std::size_t column = 24;
    std::size_t width = 100;
};

// usageText: head, one entry per row, then tail. An entry is "  --name VALUE" (an alias
// first: "  -h, --help") with the description from the column on, or on the next line when
// fewer than two blanks would stay before the column; the description is wrapped at the
// layout's width, its further lines indented to the column. A heading is its text on a line
// of its own.
std::string usageText(std::string_view head, std::span<const OptionRow> rows, std::string_view tail,
                      UsageLayout layout = {});

// heading: a row that only heads the rows below it in the usage text.
constexpr OptionRow heading(std::string_view text) { return OptionRow({}, {}, text); }

// Option: a row that applies itself to a program's settings. apply takes the value ("" for a
// switch) and returns false with error set when the value is wrong. A heading has no apply.
template <typename Target>
struct Option {
    using Apply = bool (*)(Target& target, const std::string& value, std::string& error);
    constexpr Option(OptionRow r, Apply a = nullptr) : row(r), apply(a) {}

    OptionRow row;
    Apply apply;
};

// rowsOf: the rows of an option table, for scanArguments and usageText.
template <typename Target>
std::vector<OptionRow> rowsOf(std::span<const Option<Target>> options) {
    std::vector<OptionRow> rows;
    rows.reserve(options.size());
    for (const Option<Target>& o : options) rows.push_back(o.row);
    return rows;
}

// parseArguments: scans args against options and applies each option read to target in
// command-line order; operands are appended to operands. False with error set on the first
// error of the reading or of a value.
template <typename Target>
bool parseArguments(std::span<const std::string> args, std::span<const Option<Target>> options, Target& target,
                    std::vector<std::string>& operands, std::string& error) {
    const std::vector<OptionRow> rows = rowsOf(options);
    Scan scan = scanArguments(args, rows);
    if (!scan.error.empty()) {
        error = std::move(scan.error);
        return false;
    }
    for (Token& token : scan.tokens) {
        if (token.row == kOperand) {
            operands.push_back(std::move(token.value));
        } else if (options[token.row].apply != nullptr && !options[token.row].apply(target, token.value, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace linovex::cli
