/*
 * Renders one snapshot of the hub's counts in the Prometheus text format. For each metric, family
 * writes the HELP and TYPE lines first and sample then adds its value lines, with label building
 * the name and value pairs. The function works on a copy made by the hub, so it needs no lock and
 * its figures belong to one moment.
 */
#include "web/web_metrics.h"

#include <algorithm>
#include <array>

namespace linovex::web {

namespace {

// The help text is written without escaping, so it must hold no line break or backslash. The
// samples of a metric have to follow its own header directly, before the next family begins.
void family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

void sample(std::string& out, const char* name, const std::string& labels, std::uint64_t value) {
    out += name;
    // A metric without labels gets no braces at all.
    if (!labels.empty()) out += "{" + labels + "}";
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}

// Label values here are words of our own; still escaped as the format asks.
std::string label(const char* name, const std::string& value) {
    // Backslash and quote get a backslash in front, and a line break becomes the two characters
    // \n, since a raw one would end the sample line.
    std::string escaped;
    for (const char c : value) {
        if (c == '\\' || c == '"') escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return std::string(name) + "=\"" + escaped + "\"";
}

}  // namespace

std::string metricsText(const WebHub::Counts& c) {
    std::string out;
    const MonitorFigures& f = c.figures;

    family(out, "linovex_calls_total", "counter", "Calls that ended since the start, by direction and result.");
    // The fixed words give the same eight series on each call, with 0 for a pair not yet counted,
    // so a series exists before its first call. A pair counted under other words has no line here.
    for (const char* direction : {"in", "out"}) {
        for (const char* result : {"answered", "missed", "busy", "other"}) {
            const auto found = c.calls.find({direction, result});
            sample(out, "linovex_calls_total", label("direction", direction) + "," + label("result", result),
                   found == c.calls.end() ? 0 : found->second);
        }
    }

    family(out, "linovex_channels", "gauge", "B-channel rows in each state.");
    for (const char* state : {"free", "ringing", "dialling", "connected", "waiting"}) {
        // A state that no row is in still gets a sample of 0. With two rows, one free and one
        // connected, the values are 1, 0, 0, 1, 0.
        std::uint64_t n = 0;
        for (const ChannelRow& row : c.rows) n += row.state == state ? 1 : 0;
        sample(out, "linovex_channels", label("state", state), n);
    }
    family(out, "linovex_channel_state", "gauge", "1 for the state each B-channel row is in.");
    // Only the current state of a row is written. When a row goes from free to ringing, its free
    // series is missing from the next answer instead of falling to 0.
    for (const ChannelRow& row : c.rows) {
        sample(out, "linovex_channel_state",
               label("controller", std::to_string(row.controller)) + "," +
                   label("channel", std::to_string(row.bChannel)) + "," + label("state", row.state),
               1);
    }

    family(out, "linovex_frames_received_total", "counter", "D-channel frames received, per controller.");
    // Controller 1 gets its line even while no controller is known. Controllers count from 1 and
    // the array from 0, hence the index one lower.
    for (int controller = 1; controller <= std::max(f.controllers, 1); ++controller) {
        sample(out, "linovex_frames_received_total", label("controller", std::to_string(controller)),
               f.frames[static_cast<std::size_t>(controller - 1)]);
    }

    family(out, "linovex_capi_registered", "gauge", "1 while the CAPI registration is in place.");
    sample(out, "linovex_capi_registered", "", f.registered ? 1 : 0);
    family(out, "linovex_capi_controllers", "gauge", "Controllers the registration found.");
    // Without the lower bound, a negative count would turn into a huge number in the unsigned
    // cast.
    sample(out, "linovex_capi_controllers", "", static_cast<std::uint64_t>(std::max(f.controllers, 0)));
    family(out, "linovex_capi_restarts_total", "counter", "Starts of the CAPI registration after the first one.");
    sample(out, "linovex_capi_restarts_total", "", f.registrationRestarts);

    family(out, "linovex_premium_alarm", "gauge", "1 while a premium-rate alarm is pending.");
    sample(out, "linovex_premium_alarm", "", c.alarm ? 1 : 0);

    family(out, "linovex_event_clients", "gauge", "Clients of the event outputs connected now.");
    sample(out, "linovex_event_clients", label("output", "line_server"), f.lineServerClients);
    sample(out, "linovex_event_clients", label("output", "mqtt"), f.mqttConnected);
    // This is the number of streams not yet closed, so one that was cut off still counts here
    // until closeStream removes it.
    sample(out, "linovex_event_clients", label("output", "web_events"), c.streams);
    family(out, "linovex_event_clients_cut_off_total", "counter", "Event clients cut off for falling behind.");
    sample(out, "linovex_event_clients_cut_off_total", label("output", "line_server"), f.lineServerDropped);
    sample(out, "linovex_event_clients_cut_off_total", label("output", "web_events"), c.streamsCutOff);
    family(out, "linovex_web_event_streams_refused_total", "counter", "Event streams refused at the limit.");
    // The hub's count also includes streams turned away after endStreams and before acceptStreams.
    sample(out, "linovex_web_event_streams_refused_total", "", c.streamsRefused);

    family(out, "linovex_history_enabled", "gauge", "1 when calls are kept in the history.");
    sample(out, "linovex_history_enabled", "", f.historyOn ? 1 : 0);
    family(out, "linovex_history_write_failures_total", "counter", "Failed tries to write the history.");
    sample(out, "linovex_history_write_failures_total", "", f.historyFailures);
    return out;
}

}  // namespace linovex::web
