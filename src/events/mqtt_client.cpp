#include "events/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace linovex {

namespace {

constexpr int kWillQos = 1;
constexpr int kLoopWaitMs = 1000;
constexpr auto kFlushTime = std::chrono::seconds(2);  // for "offline" and the disconnect at the end

void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string seconds(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}

}  // namespace

MqttClient::MqttClient(MqttClientOptions options, std::function<void(const std::string&)> say)
    : options_(std::move(options)), say_(std::move(say)) {}

MqttClient::~MqttClient() {
    if (thread_.joinable()) {
        bool wasConnected = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            wasConnected = connected_;
            // A clean end sends no last will: say it ourselves, at once, before the disconnect
            // (a message at least once could wait behind others in flight).
            if (connected_ && publish(options_.statusTopic, "offline", true, 0)) {
                flushEnd_ = std::chrono::steady_clock::now() + kFlushTime;
                flushing_ = true;
            }
            stopping_ = true;
        }
        if (wasConnected) mosquitto_disconnect(handle_);  // also wakes the thread's wait for the socket
        wake_.notify_all();
        thread_.join();
    }
    if (handle_ != nullptr) mosquitto_destroy(handle_);
}

std::string MqttClient::address() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(options_.port);
}

bool MqttClient::start(std::string& error) {
    initialiseLibrary();
    handle_ = mosquitto_new(nullptr, true, this);
    if (handle_ == nullptr) {
        error = "libmosquitto could not be set up";
        return false;
    }
    const std::string offline = "offline";
    int rc = mosquitto_threaded_set(handle_, true);
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_will_set(handle_, options_.statusTopic.c_str(), static_cast<int>(offline.size()),
                                offline.data(), kWillQos, true);
    }
    if (rc == MOSQ_ERR_SUCCESS && !options_.user.empty()) {
        rc = mosquitto_username_pw_set(handle_, options_.user.c_str(),
                                       options_.password.empty() ? nullptr : options_.password.c_str());
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        error = mosquitto_strerror(rc);
        return false;
    }
    mosquitto_connect_callback_set(handle_, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(handle_, &MqttClient::onDisconnect);
    thread_ = std::thread([this] { run(); });
    return true;
}

void MqttClient::onConnect(mosquitto* /*handle*/, void* self, int rc) { static_cast<MqttClient*>(self)->connectedNow(rc); }

void MqttClient::onDisconnect(mosquitto* /*handle*/, void* self, int /*rc*/) {
    auto* client = static_cast<MqttClient*>(self);
    const std::lock_guard<std::mutex> lock(client->mutex_);
    client->connected_ = false;
}

void MqttClient::connectedNow(int rc) {
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (rc != 0) {
            // "Connection Refused: not authorised." as "not authorised".
            std::string answer = mosquitto_connack_string(rc);
            const auto colon = answer.find(": ");
            if (colon != std::string::npos) answer.erase(0, colon + 2);
            if (!answer.empty() && answer.back() == '.') answer.pop_back();
            refusal_ = answer;
            return;
        }
        connected_ = true;
        wasConnected_ = true;
        // In this order: the status, the kept state, then what waited.
        publish(options_.statusTopic, "online", true);
        for (const auto& [topic, payload] : retained_) publish(topic, payload, true);
        publishQueued();
        if (away_) {
            away_ = false;
            text = "MQTT broker " + address() + " reached again";
            if (dropped_ > droppedSaid_) {
                text += "; events dropped meanwhile: " + std::to_string(dropped_ - droppedSaid_);
            }
            droppedSaid_ = dropped_;
        }
    }
    if (!text.empty() && say_) say_(text);
}

bool MqttClient::publish(const std::string& topic, const std::string& payload, bool retained, int qos) {
    return mosquitto_publish(handle_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                             retained) == MOSQ_ERR_SUCCESS;
}

void MqttClient::publishQueued() {
    while (!queue_.empty() && publish(queue_.front().first, queue_.front().second, false)) queue_.pop_front();
}

void MqttClient::retain(const std::string& topic, const std::string& payload) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto kept = std::find_if(retained_.begin(), retained_.end(), [&](const auto& m) { return m.first == topic; });
    if (kept == retained_.end()) retained_.emplace_back(topic, payload);
    else kept->second = payload;
    if (connected_) publish(topic, payload, true);
}

void MqttClient::send(const std::string& topic, const std::string& payload) {
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (connected_) publishQueued();  // what a failed publish left, in order
        if (connected_ && queue_.empty() && publish(topic, payload, false)) return;
        queue_.emplace_back(topic, payload);
        if (queue_.size() <= options_.queueLimit) return;
        queue_.pop_front();
        ++dropped_;
        if (dropSaid_) return;
        dropSaid_ = true;
        text = "MQTT broker " + address() + " away: more than " + std::to_string(options_.queueLimit) +
               " events wait, the oldest are dropped";
    }
    if (say_) say_(text);
}

bool MqttClient::connected() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

std::size_t MqttClient::droppedCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

std::string MqttClient::lost(int rc, int error) {
    // With mutex_ held.
    std::string what;
    if (!refusal_.empty()) {
        what = " refused the connection: " + refusal_;
    } else {
        what = wasConnected_ ? " went away: " : " not reachable: ";
        what += rc == MOSQ_ERR_ERRNO && error != 0 ? std::system_category().message(error) : mosquitto_strerror(rc);
    }
    refusal_.clear();
    if (away_) return "";
    away_ = true;
    return "MQTT broker " + address() + what + "; trying again after " + seconds(options_.firstRetry) +
           ", then less often";
}

void MqttClient::run() {
    std::chrono::milliseconds delay = options_.firstRetry;
    while (!stopping_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            wasConnected_ = false;
            refusal_.clear();
        }
        // The name look-up and the start of the connection happen here, on this thread.
        int rc = mosquitto_connect_async(handle_, options_.host.c_str(), options_.port, options_.keepAliveSeconds);
        int error = errno;
        while (rc == MOSQ_ERR_SUCCESS) {
            if (stopping_ && !(flushing_ && std::chrono::steady_clock::now() < flushEnd_)) break;
            rc = mosquitto_loop(handle_, kLoopWaitMs, 1);
            error = errno;
        }
        std::string text;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            connected_ = false;
            if (stopping_) break;
            if (wasConnected_) delay = options_.firstRetry;
            text = lost(rc, error);
        }
        if (!text.empty() && say_) say_(text);
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, delay, [this] { return stopping_.load(); })) break;
        delay = std::min(delay * 2, options_.retryLimit);
    }
}

}  // namespace linovex
