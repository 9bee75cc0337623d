#include "events/mqtt_output.h"

#include <mosquitto.h>

#include <algorithm>
#include <array>

#include "dchannel/engine.h"
#include "events/event_format.h"
#include "events/host_port.h"
#include "util/profile_keys.h"
#include "util/text.h"
#include "util/version.h"

namespace linovex {

namespace {

constexpr std::uint16_t kDefaultPort = 1883;

// A broker's port: 1 to 65535.
bool parsePort(std::string_view text, std::uint16_t& port) {
    // Parsed into a local, so port keeps its earlier value, such as the default, when the text is
    // refused.
    std::uint16_t value = 0;
    if (!parsePortNumber(text, value) || value == 0) return false;
    port = value;
    return true;
}

struct StateName {
    ChannelState state;
    const char* name;
};

// The row's state as a word for automations.
constexpr std::array<StateName, 5> kStateNames = {{
    {ChannelState::Free, "free"},
    {ChannelState::Ringing, "ringing"},
    {ChannelState::Dialling, "calling"},
    {ChannelState::Connected, "connected"},
    {ChannelState::Waiting, "waiting"},
}};

}  // namespace

const char* mqttStateName(ChannelState state) {
    const auto row = std::find_if(kStateNames.begin(), kStateNames.end(),
                                  [state](const StateName& r) { return r.state == state; });
    return row != kStateNames.end() ? row->name : "free";
}

bool parseMqttAddress(std::string_view text, std::string& host, std::uint16_t& port) {
    const auto parts = splitHostPort(text);
    if (!parts) return false;
    const std::string_view name = parts->host;
    if (name.empty()) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses control characters, space and DEL. The cast to unsigned char lets bytes from
        // 0x80 up pass, which a signed char would turn negative.
        if (u <= 0x20 || u == 0x7F) return false;
    }
    // host and port are written only after every check: "broker" gives port 1883, while "broker:0"
    // returns false and leaves both untouched.
    std::uint16_t value = kDefaultPort;
    if (parts->hasPort && !parsePort(parts->port, value)) return false;
    host = std::string(name);
    port = value;
    return true;
}

bool readMqttSettings(const std::optional<std::string>& address, MqttSettings& settings, std::string& error) {
    settings = MqttSettings{};
    if (address) {
        if (!parseMqttAddress(*address, settings.host, settings.port)) {
            error = "\"" + *address + "\" is not HOST[:PORT]";
            return false;
        }
    } else {
        settings.host = profile::readString(profile::keys::kMqttHost);
        const std::string port = profile::readString(profile::keys::kMqttPort);
        if (!port.empty() && !parsePort(port, settings.port)) {
            error = "MqttPort=" + port + " is not a port";
            return false;
        }
    }
    settings.user = profile::readString(profile::keys::kMqttUser);
    settings.password = profile::readString(profile::keys::kMqttPassword);
    std::string topic = profile::readString(profile::keys::kMqttTopic);
    while (!topic.empty() && topic.back() == '/') topic.pop_back();
    if (topic.empty() || mosquitto_pub_topic_check(topic.c_str()) != MOSQ_ERR_SUCCESS ||
        mosquitto_validate_utf8(topic.c_str(), static_cast<int>(topic.size())) != MOSQ_ERR_SUCCESS) {
        error = "MqttTopic=" + topic + " is no topic (no + or #, UTF-8)";
        return false;
    }
    settings.topic = topic;
    return true;
}

MqttOutput::MqttOutput(DChannelEngine& engine, std::function<void(const std::string&)> say)
    : engine_(engine), say_(std::move(say)) {}

MqttOutput::~MqttOutput() = default;

bool MqttOutput::start(const MqttSettings& settings, std::string& error, std::size_t queueLimit) {
    prefix_ = settings.topic;
    uniquePrefix_.clear();
    for (const char c : prefix_) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        uniquePrefix_ += plain ? c : '_';
    }
    MqttClientOptions options;
    options.host = settings.host;
    options.port = settings.port;
    options.user = settings.user;
    options.password = settings.password;
    options.statusTopic = prefix_ + "/status";
    options.queueLimit = queueLimit;
    // Every row starts free; the first connect finds the announcements and states kept.
    client_ = std::make_unique<MqttClient>(std::move(options), say_);
    announced_ = 0;
    rows_ = {};
    showControllers(std::max(engine_.ControllerCount, 1));
    // No alarm pending at the start: a retained one of an earlier run would mislead.
    client_->retain(prefix_ + "/alarm", "{\"active\":false}");
    if (client_->start(error)) return true;
    client_.reset();
    return false;
}

// Both numbers count from 1, as in "linovex/line1/channel2".
std::string MqttOutput::rowTopic(int controller, int channel) const {
    return prefix_ + "/line" + std::to_string(controller) + "/channel" + std::to_string(channel);
}

void MqttOutput::showControllers(int count) {
    if (!client_) return;
    // Continues after the last announced controller, so a repeated or smaller count does nothing.
    // The cap matches rows_, which has two entries for each of kControllers.
    for (int controller = announced_ + 1; controller <= std::min(count, kControllers); ++controller) {
        announce(controller);
    }
}

void MqttOutput::announce(int controller) {
    const std::string availability = prefix_ + "/status";
    for (int channel = 1; channel <= 2; ++channel) {
        const std::string topic = rowTopic(controller, channel);
        const std::string unique =
            uniquePrefix_ + "_line" + std::to_string(controller) + "_channel" + std::to_string(channel);
        // state_topic and json_attributes_topic are the same row topic: the template picks "state"
        // from its JSON, and the other fields become attributes. The shared device identifier
        // groups all rows under one device.
        const std::string config =
            "{\"name\":" + jsonString("ISDN" + std::to_string(controller) + " B" + std::to_string(channel)) +
            ",\"unique_id\":" + jsonString(unique) + ",\"object_id\":" + jsonString(unique) +
            ",\"state_topic\":" + jsonString(topic) + ",\"value_template\":\"{{ value_json.state }}\"" +
            ",\"json_attributes_topic\":" + jsonString(topic) + ",\"availability_topic\":" + jsonString(availability) +
            ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\",\"icon\":\"mdi:phone\"" +
            ",\"device\":{\"identifiers\":[" + jsonString("linovex_" + uniquePrefix_) +
            "],\"name\":\"Linovex\",\"model\":\"ISDN call monitor\",\"sw_version\":" + jsonString(kVersionText) + "}}";
        client_->retain("homeassistant/sensor/" + unique + "/config", config);
    }
    announced_ = controller;
    // A new row has an empty since, so this retains its first state even when no call is there.
    refresh(static_cast<std::uint32_t>(controller));
}

void MqttOutput::rowsChanged(std::uint32_t controller) {
    // Only the registration's controllers have rows (a reset clears all eight).
    if (!client_ || controller < 1 || static_cast<int>(controller) > announced_) return;
    refresh(controller);
}

void MqttOutput::refresh(std::uint32_t controller) {
    int calls[2] = {kNoCall, kNoCall};
    engine_.calls.SelectChannelCalls(controller, calls[0], calls[1]);
    const NameLookup names = names_ ? names_ : phoneBookNames(engine_);
    for (int channel = 0; channel < 2; ++channel) {
        Row& row = rows_[static_cast<std::size_t>((static_cast<int>(controller) - 1) * 2 + channel)];
        const int index = calls[channel];
        const ChannelView view = channelView(index != kNoCall ? &engine_.calls.record(index) : nullptr, names);
        const std::string state = mqttStateName(view.state);
        const bool incoming = view.incoming;
        const bool sameCall = index == row.call && incoming == row.incoming;
        if (!row.since.empty() && state == row.state && view.remote == row.remote && sameCall) continue;
        if (row.since.empty() || state != row.state || !sameCall) {
            row.since = isoTime(engine_.clock().localTime(), utcOffsetMinutes(engine_.clock()));
        }
        row.name = view.name;
        row.state = state;
        row.remote = view.remote;
        row.call = index;
        row.incoming = incoming;
        client_->retain(rowTopic(static_cast<int>(controller), channel + 1),
                        "{\"state\":\"" + row.state + "\",\"remote\":" + jsonString(cp1252ToUtf8(row.remote)) +
                            ",\"name\":" + jsonString(cp1252ToUtf8(row.name)) + ",\"since\":\"" + row.since + "\"}");
    }
}

void MqttOutput::premiumAlarm(AlarmChange change) {
    if (!client_ || change == AlarmChange::Repeated) return;
    if (change == AlarmChange::Cleared) {
        client_->retain(prefix_ + "/alarm", "{\"active\":false}");
        return;
    }
    client_->retain(prefix_ + "/alarm",
                    "{\"active\":true,\"own\":" + jsonString(cp1252ToUtf8(engine_.PremiumMsn)) +
                        ",\"number\":" + jsonString(cp1252ToUtf8(engine_.PremiumNumber)) + ",\"since\":\"" +
                        isoTime(engine_.clock().localTime(), utcOffsetMinutes(engine_.clock())) + "\"}");
}

void MqttOutput::publish(const CallEvent& event) {
    if (!client_) return;
    std::string json = formatJsonLine(event);
    // The line break separates records in a stream; here each message is one JSON object.
    if (!json.empty() && json.back() == '\n') json.pop_back();
    client_->send(prefix_ + "/event", json);
}

}  // namespace linovex
