#pragma once
// MqttOutput: the call events and the state of every B-channel row for home automation over
// MQTT, one subscriber of the engine beside the call-event model. Topics under the prefix P:
//   P/event                each call event as the JSON object of the JSON Lines output
//   P/line<N>/channel<M>   retained: {"state":..,"remote":..,"name":..,"since":..} of the row
//                          of controller N, B-channel M (state free, ringing, calling,
//                          connected or waiting; since: ISO 8601 local time of the change)
//   P/status               retained "online"; "offline" as the last will and at a clean end
//   P/alarm                retained: the premium-rate alarm, pending or not
// and one Home Assistant sensor for each row through MQTT discovery
// (homeassistant/sensor/<unique id>/config, retained).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dchannel/call_table.h"
#include "dchannel/channel_view.h"
#include "dchannel/engine_events.h"
#include "events/call_event_model.h"
#include "events/mqtt_client.h"

namespace linovex {

class DChannelEngine;

struct MqttSettings {
    std::string host;  // empty: MQTT is off
    std::uint16_t port = 1883;
    std::string user;
    std::string password;
    std::string topic = "linovex";  // the prefix of every topic
};

// parseMqttAddress: "HOST", "HOST:PORT", "[IPv6]" or "[IPv6]:PORT" (port 1883 when left
// out). False on anything else.
bool parseMqttAddress(std::string_view text, std::string& host, std::uint16_t& port);

// readMqttSettings: the keys MqttHost, MqttPort, MqttUser, MqttPassword and MqttTopic of the
// profile's section Linovex; address (--mqtt HOST[:PORT]) stands for host and port. False
// with error set when a value is unusable; error never holds the password.
bool readMqttSettings(const std::optional<std::string>& address, MqttSettings& settings, std::string& error);

// mqttStateName: a row's state as its channel topic gives it: free, ringing, calling,
// connected or waiting.
const char* mqttStateName(ChannelState state);

class MqttOutput final : public EngineListener {
public:
    // The engine gives the call table, the clock and the phone book; the output must be
    // subscribed to it. say: one line for the user (standard error), from any thread.
    MqttOutput(DChannelEngine& engine, std::function<void(const std::string&)> say);
    ~MqttOutput() override;
    MqttOutput(const MqttOutput&) = delete;
    MqttOutput& operator=(const MqttOutput&) = delete;

    // start: announces the rows of controller 1 and connects in the background; at most
    // queueLimit events wait while the broker is away. False with error set when the
    // connection cannot be set up at all.
    bool start(const MqttSettings& settings, std::string& error, std::size_t queueLimit = 1000);
    const MqttClient* client() const { return client_.get(); }

    // showControllers: the rows of controllers 1 to count (at least 1) are announced.
    void showControllers(int count);
    // publish: a call event on P/event.
    void publish(const CallEvent& event);
    // setNames: where the rows' names come from (the engine's phone book until then).
    void setNames(NameLookup names) { names_ = std::move(names); }

    unsigned interests() const override { return kOtherEvents; }
    void rowsChanged(std::uint32_t controller) override;
    // premiumAlarm: P/alarm, retained: {"active":true,"own":..,"number":..,"since":..} while
    // the premium-rate alarm is pending, {"active":false} once a reset ended it.
    void premiumAlarm(AlarmChange change) override;

private:
    struct Row {
        std::string state;
        std::string remote;
        std::string name;
        std::string since;
        int call = kNoCall;
        bool incoming = false;
    };

    void announce(int controller);
    void refresh(std::uint32_t controller);
    std::string rowTopic(int controller, int channel) const;

    DChannelEngine& engine_;
    std::function<void(const std::string&)> say_;
    std::unique_ptr<MqttClient> client_;
    std::string prefix_;
    std::string uniquePrefix_;  // the prefix as it may stand in ids
    int announced_ = 0;         // controllers whose rows are announced
    std::array<Row, 2 * kControllers> rows_{};
    NameLookup names_;
};

}  // namespace linovex
