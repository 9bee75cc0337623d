/*
 * Reads scenario files into one timeline of D-channel frames and timed directives. loadScenarios
 * expands folders, loads each file at the offset where the one before it ended, and sorts the
 * events once all files are in. loadFile takes its lines from FramesFileReader, passes directive
 * lines to parseDirective, and keeps start directives and END off the timeline. A bad line is
 * reported and skipped, so that later errors show up in the same run.
 */
#include "scenario.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capi_message.h"

namespace linovex::linesim {

namespace {

constexpr std::uint32_t kMsPerSecond = 1000;
constexpr std::uint32_t kMaxSeconds = 4000000;  // keeps milliseconds inside 32 bits

struct ActionRow {
    std::string_view name;
    DirectiveKind kind;
};
// Words are compared exactly, case included, so "close" is an unknown directive.
constexpr std::array kActions{
    ActionRow{"IND", DirectiveKind::Indication},         ActionRow{"REFUSE_REGISTER", DirectiveKind::RefuseRegister},
    ActionRow{"CLOSE", DirectiveKind::Close},            ActionRow{"SILENCE", DirectiveKind::Silence},
    ActionRow{"REFUSE_TRACE", DirectiveKind::RefuseTrace}, ActionRow{"END", DirectiveKind::End},
};

std::vector<std::string> splitBlanks(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// seconds with up to three decimals, as in the frames file
bool parseSeconds(const std::string& text, std::uint32_t& ms) {
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
    // At most seven digits, so stoul can neither overflow nor throw; a sign or an empty whole part
    // (".5") is refused.
    if (whole.empty() || whole.size() > 7 || whole.find_first_not_of("0123456789") != std::string::npos) return false;
    // A dot must be followed by one to three digits: "5" is accepted, "5." is not.
    if (dot != std::string::npos &&
        (decimals.empty() || decimals.size() > 3 || decimals.find_first_not_of("0123456789") != std::string::npos)) {
        return false;
    }
    const auto seconds = static_cast<std::uint32_t>(std::stoul(whole));
    if (seconds > kMaxSeconds) return false;
    // The decimals are added up as integers, so no rounding creeps in: "12.05" gives 12 * 1000 + 0
    // * 100 + 5 * 10 = 12050 ms.
    std::uint32_t fraction = 0;
    std::uint32_t scale = 100;
    for (const char c : decimals) {
        fraction += static_cast<std::uint32_t>(c - '0') * scale;
        scale /= 10;
    }
    ms = seconds * kMsPerSecond + fraction;
    return true;
}

// a number in decimal or with 0x in hexadecimal, at most max
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // strtoull accepts signs and would turn "-1" into a huge positive number, so signs are refused
    // first.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // Decimal, or hexadecimal after 0x; a leading 0 does not make it octal.
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // strtoull reports overflow through errno but does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, hexadecimal ? 16 : 10);
    // The whole word must have been used up, otherwise "12ab" would pass as 12.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

// d.kind must be set before the call, as it decides which arguments are allowed and which fields
// are filled. args holds only the words behind the action.
bool parseArguments(const std::vector<std::string>& args, Directive& d, std::string& error) {
    std::uint64_t v = 0;
    switch (d.kind) {
        case DirectiveKind::Indication: {
            if (args.size() < 2 || args.size() > 3) {
                error = "IND needs the indication's name, its address and (DATA_B3_IND only) a data handle";
                return false;
            }
            const auto cmd = indicationCommand(args[0]);
            if (!cmd) {
                error = "unknown indication \"" + args[0] + "\"";
                return false;
            }
            d.command = *cmd;
            if (!parseNumber(args[1], UINT32_MAX, v)) {
                error = "bad address \"" + args[1] + "\"";
                return false;
            }
            d.address = static_cast<std::uint32_t>(v);
            if (args.size() == 3) {
                // DATA_B3_IND may also leave the handle out, which then stays 0.
                if (d.command != command::kDataB3 || !parseNumber(args[2], UINT16_MAX, v)) {
                    error = "a data handle (0 to 65535) belongs only to DATA_B3_IND";
                    return false;
                }
                d.dataHandle = static_cast<std::uint16_t>(v);
            }
            return true;
        }
        case DirectiveKind::RefuseRegister:
            d.info = kDefaultRegisterRefusal;
            // 0 is refused because registerApplication uses Info 0 for success, so it could not
            // express a refusal.
            if (args.size() > 1 || (args.size() == 1 && (!parseNumber(args[0], UINT16_MAX, v) || v == 0))) {
                error = "REFUSE_REGISTER takes at most one Info value other than 0";
                return false;
            }
            if (args.size() == 1) d.info = static_cast<std::uint16_t>(v);
            return true;
        case DirectiveKind::Silence:
            if (args.size() != 1 || !parseSeconds(args[0], d.durationMs)) {
                error = "SILENCE needs its length in seconds";
                return false;
            }
            return true;
        case DirectiveKind::Close:
        case DirectiveKind::RefuseTrace:
        case DirectiveKind::End:
            if (!args.empty()) {
                error = "unexpected argument \"" + args[0] + "\"";
                return false;
            }
            return true;
    }
    return false;
}

// A path that is not a folder comes back unchanged even if it does not exist, and loadFile then
// reports it as unreadable. A folder without matching files gives an empty list, which
// loadScenarios reports.
std::vector<std::string> expandPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return {path};
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".frames") files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting gives the same timeline on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads one file onto the timeline at offsetMs; returns the file's length.
std::uint32_t loadFile(const std::string& path, std::uint32_t offsetMs, Scenario& scenario,
                       std::vector<std::string>& errors) {
    std::ifstream in(path);
    if (!in) {
        errors.push_back(path + ": cannot be read");
        return 0;
    }
    const auto report = [&](std::size_t line, const std::string& message) {
        errors.push_back(path + ":" + std::to_string(line) + ": " + message);
    };
    FramesFileReader reader(in, report);
    FramesLineKind kind{};
    FrameRecord frame;
    std::string text;
    std::uint32_t lastMs = 0;
    std::uint32_t endMs = 0;
    bool hasEnd = false;
    bool any = false;
    while (reader.next(kind, frame, text)) {
        ScenarioEvent event;
        if (kind == FramesLineKind::Frame) {
            if (frame.controller == 0 || frame.controller > kMaxScenarioController) {
                report(reader.lineNumber(), "controller " + std::to_string(frame.controller) + " outside 1 to 127");
                continue;
            }
            if (frame.octets.size() > kMaxTraceFrame) {
                report(reader.lineNumber(), "frame longer than " + std::to_string(kMaxTraceFrame) + " octets");
                continue;
            }
            event.isFrame = true;
            event.timeMs = frame.timeMs;
            event.controller = frame.controller;
            event.frame = frame;
        } else {
            bool startup = false;
            std::string error;
            if (!parseDirective(text, event, startup, error)) {
                report(reader.lineNumber(), error);
                continue;
            }
            // Start directives have no time of their own, so they neither become events nor add to
            // the file's length.
            if (startup) {
                scenario.atStart.push_back({event.controller, event.directive});
                continue;
            }
            // END only sets the length. If there are several, the latest counts.
            if (event.directive.kind == DirectiveKind::End) {
                hasEnd = true;
                endMs = std::max(endMs, event.timeMs);
                continue;
            }
        }
        // Both lastMs and endMs count from the start of this file; the offset goes only into the
        // stored event.
        any = true;
        lastMs = std::max(lastMs, event.timeMs);
        event.timeMs += offsetMs;
        scenario.events.push_back(std::move(event));
    }
    // An END before the last event does not cut that event off, since the later time counts. With
    // the last event at 4500 ms, the file lasts 5500 ms without END and 10000 ms with END at 10
    // seconds. A file with neither events nor END takes up no time.
    if (hasEnd) return std::max(endMs, lastMs);
    return any ? lastMs + kScenarioTailMs : 0;
}

}  // namespace

// The pointers lead into events, so they hold only while that vector is unchanged and the scenario
// exists.
std::vector<const ScenarioEvent*> Scenario::eventsOf(std::uint32_t controller) const {
    std::vector<const ScenarioEvent*> out;
    for (const ScenarioEvent& e : events) {
        if (e.controller == controller) out.push_back(&e);
    }
    return out;
}

// On failure event may already be partly filled, so the caller must discard it. With the time
// "start", event.timeMs is not set.
bool parseDirective(const std::string& text, ScenarioEvent& event, bool& startup, std::string& error) {
    const std::vector<std::string> words = splitBlanks(text);
    if (words.size() < 3) {
        error = "directive needs \"@<time> <controller> <ACTION>\"";
        return false;
    }
    startup = words[0] == "start";
    if (!startup && !parseSeconds(words[0], event.timeMs)) {
        error = "bad directive time \"" + words[0] + "\" (seconds or \"start\")";
        return false;
    }
    std::uint64_t controller = 0;
    // Controller 0 passes only at "start", where REFUSE_REGISTER concerns no particular
    // controller.
    if (!parseNumber(words[1], kMaxScenarioController, controller) || (!startup && controller == 0)) {
        error = "bad directive controller \"" + words[1] + "\"";
        return false;
    }
    event.controller = static_cast<std::uint32_t>(controller);
    event.isFrame = false;
    const auto row = std::find_if(kActions.begin(), kActions.end(), [&](const ActionRow& r) { return r.name == words[2]; });
    if (row == kActions.end()) {
        error = "unknown directive \"" + words[2] + "\"";
        return false;
    }
    event.directive = Directive{};
    event.directive.kind = row->kind;
    const bool allowedAtStart = row->kind == DirectiveKind::RefuseRegister || row->kind == DirectiveKind::RefuseTrace;
    if (startup && !allowedAtStart) {
        error = "only REFUSE_REGISTER and REFUSE_TRACE may be given at \"start\"";
        return false;
    }
    if (startup && row->kind == DirectiveKind::RefuseTrace && controller == 0) {
        error = "REFUSE_TRACE needs a controller";
        return false;
    }
    // At least three words are present here, so the range is valid and at worst empty.
    return parseArguments(std::vector<std::string>(words.begin() + 3, words.end()), event.directive, error);
}

// Only errors added by this call make it return false. The good lines stay in scenario even then.
bool loadScenarios(const std::vector<std::string>& paths, Scenario& scenario, std::vector<std::string>& errors) {
    const std::size_t errorsBefore = errors.size();
    std::uint32_t offset = 0;
    for (const std::string& path : paths) {
        const std::vector<std::string> files = expandPath(path);
        if (files.empty()) errors.push_back(path + ": no *.frames files in this folder");
        // Files of 5500 and 3000 ms put the second one at 5500 and make lengthMs 8500.
        for (const std::string& file : files) offset += loadFile(file, offset, scenario, errors);
    }
    // Lines of a file may be out of order. The stable sort keeps events with equal times in the
    // order they were written.
    std::stable_sort(scenario.events.begin(), scenario.events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.timeMs < b.timeMs; });
    scenario.lengthMs = offset;
    return errors.size() == errorsBefore;
}

}  // namespace linovex::linesim
