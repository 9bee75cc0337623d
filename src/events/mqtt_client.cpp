/*
 * Keeps one broker connection alive on a background thread, while other threads hand it messages
 * through a shared MqttConnection. The thread holds its own shared_ptr, so that state outlives a
 * client that gives up waiting for it. setUp must succeed before run begins; run then cycles
 * through connecting, mosquitto_loop and a growing retry delay. onConnect is called from inside
 * that loop and sets connected_, which decides whether retain and send publish or only store.
 * mutex_ is not recursive, so it is released before mosquitto_loop and before the say callback.
 */
#include "events/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace linovex {

namespace {

constexpr int kWillQos = 1;
// The longest one mosquitto_loop call waits for the socket; stopping_ is looked at between calls.
constexpr int kLoopWaitMs = 1000;
constexpr auto kFlushTime = std::chrono::milliseconds(1500);  // for "offline" and the disconnect at the end
// The longest an ending client waits for its thread: a name look-up can take many seconds, and
// the monitor must end within three.
constexpr auto kStopWait = std::chrono::milliseconds(2000);

// mosquitto_lib_init must come before other library calls and is not thread-safe; call_once also
// makes a second caller wait until the first has finished.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// %g drops trailing zeros: 1000 ms gives "1 s", 1500 ms gives "1.5 s".
std::string seconds(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}

}  // namespace

MqttClient::MqttClient(MqttClientOptions options, std::function<void(const std::string&)> say)
    : connection_(std::make_shared<MqttConnection>(std::move(options), std::move(say))) {}

// Not joinable means start was never called or failed. Otherwise the thread must be joined or
// detached here, since destroying a joinable std::thread ends the program.
MqttClient::~MqttClient() {
    if (!thread_.joinable()) return;
    connection_->stop();
    // A thread still waiting for a name look-up ends by itself later; the connection's state
    // stays with it.
    if (connection_->waitFinished(kStopWait)) thread_.join();
    else thread_.detach();
}

bool MqttClient::start(std::string& error) {
    if (!connection_->setUp(error)) return false;
    // The lambda copies the shared_ptr, not this, so a detached thread never touches the destroyed
    // MqttClient.
    thread_ = std::thread([connection = connection_] { connection->run(); });
    return true;
}

MqttConnection::MqttConnection(MqttClientOptions options, std::function<void(const std::string&)> say)
    : options_(std::move(options)), say_(std::move(say)) {}

// Runs when the last shared_ptr goes, which can be on the detached thread; a handle whose setUp
// failed is freed here too.
MqttConnection::~MqttConnection() {
    if (handle_ != nullptr) mosquitto_destroy(handle_);
}

// The thread's loop reads flushEnd_ and flushing_ without the lock once it sees stopping_, so both
// are written before stopping_ is set.
void MqttConnection::stop() {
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
    // Called with mutex_ released, because onDisconnect locks it.
    if (wasConnected) mosquitto_disconnect(handle_);  // also wakes the thread's wait for the socket
    wake_.notify_all();
}

// The predicate covers a run that ended before the wait began, as well as spurious wake-ups. False
// means the limit passed first.
bool MqttConnection::waitFinished(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finishedChanged_.wait_for(lock, limit, [this] { return finished_; });
}

void MqttConnection::say(const std::string& text) const {
    // Nothing once the owner has begun to end: it may be gone.
    if (!text.empty() && say_ && !stopping_) say_(text);
}

// An IPv6 host needs brackets to keep its colons apart from the port: "::1" gives "[::1]:1883",
// "broker" gives "broker:1883".
std::string MqttConnection::address() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(options_.port);
}

bool MqttConnection::setUp(std::string& error) {
    initialiseLibrary();
    // Without a client id the library makes one up, which it allows only with a clean session
    // (true). The last argument comes back as self in the callbacks.
    handle_ = mosquitto_new(nullptr, true, this);
    if (handle_ == nullptr) {
        error = "libmosquitto could not be set up";
        return false;
    }
    const std::string offline = "offline";
    // Tells the library that the handle is used from several threads: retain, send and stop
    // publish while another thread runs the loop.
    int rc = mosquitto_threaded_set(handle_, true);
    if (rc == MOSQ_ERR_SUCCESS) {
        // The will is part of the connect message, so it has to be set before the first connection
        // attempt.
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
    mosquitto_connect_callback_set(handle_, &MqttConnection::onConnect);
    mosquitto_disconnect_callback_set(handle_, &MqttConnection::onDisconnect);
    return true;
}

void MqttConnection::onConnect(mosquitto* /*handle*/, void* self, int rc) { static_cast<MqttConnection*>(self)->connectedNow(rc); }

// Clearing connected_ here makes retain and send store their messages even before keepConnected
// notices the loss.
void MqttConnection::onDisconnect(mosquitto* /*handle*/, void* self, int /*rc*/) {
    auto* client = static_cast<MqttConnection*>(self);
    const std::lock_guard<std::mutex> lock(client->mutex_);
    client->connected_ = false;
}

void MqttConnection::connectedNow(int rc) {
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (rc != 0) {
            // "Connection Refused: not authorised." as "not authorised".
            std::string answer = mosquitto_connack_string(rc);
            const auto colon = answer.find(": ");
            if (colon != std::string::npos) answer.erase(0, colon + 2);
            if (!answer.empty() && answer.back() == '.') answer.pop_back();
            // Only remembered: connected_ stays false, and lost puts the answer into its message
            // once the loop has ended.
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
            // Only drops not yet told are named: with dropped_ at 7 and droppedSaid_ at 5 the line
            // says 2.
            if (dropped_ > droppedSaid_) {
                text += "; events dropped meanwhile: " + std::to_string(dropped_ - droppedSaid_);
            }
            droppedSaid_ = dropped_;
        }
    }
    say(text);
}

// True means that libmosquitto accepted the message, not that the broker has received it.
bool MqttConnection::publish(const std::string& topic, const std::string& payload, bool retained, int qos) {
    return mosquitto_publish(handle_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                             retained) == MOSQ_ERR_SUCCESS;
}

// A message leaves the queue only after its publish succeeded, so a failure keeps it at the front
// and the order holds.
void MqttConnection::publishQueued() {
    while (!queue_.empty() && publish(queue_.front().first, queue_.front().second, false)) queue_.pop_front();
}

void MqttConnection::retain(const std::string& topic, const std::string& payload) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto kept = std::find_if(retained_.begin(), retained_.end(), [&](const auto& m) { return m.first == topic; });
    if (kept == retained_.end()) retained_.emplace_back(topic, payload);
    else kept->second = payload;
    // The result can be ignored: the message is kept and goes out again after the next connect.
    if (connected_) publish(topic, payload, true);
}

void MqttConnection::send(const std::string& topic, const std::string& payload) {
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (connected_) publishQueued();  // what a failed publish left, in order
        // The queue must be empty, or this message would overtake older ones.
        if (connected_ && queue_.empty() && publish(topic, payload, false)) return;
        queue_.emplace_back(topic, payload);
        if (queue_.size() <= options_.queueLimit) return;
        // With a limit of 1000 the 1001st message pushes out the oldest; with a limit of 0 the new
        // message itself goes.
        queue_.pop_front();
        ++dropped_;
        // The warning is said once in the connection's life; later drops are only counted, and
        // connectedNow reports them.
        if (dropSaid_) return;
        dropSaid_ = true;
        text = "MQTT broker " + address() + " away: more than " + std::to_string(options_.queueLimit) +
               " events wait, the oldest are dropped";
    }
    say(text);
}

bool MqttConnection::connected() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

std::size_t MqttConnection::droppedCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

std::string MqttConnection::lost(int rc, int error) {
    // With mutex_ held.
    std::string what;
    // The broker's own answer is preferred to the library's error code.
    if (!refusal_.empty()) {
        what = " refused the connection: " + refusal_;
    } else {
        what = wasConnected_ ? " went away: " : " not reachable: ";
        what += rc == MOSQ_ERR_ERRNO && error != 0 ? std::system_category().message(error) : mosquitto_strerror(rc);
    }
    refusal_.clear();
    // An outage is announced once: further failed attempts return an empty text, which say
    // ignores, until connectedNow clears away_.
    if (away_) return "";
    away_ = true;
    return "MQTT broker " + address() + what + "; trying again after " + seconds(options_.firstRetry) +
           ", then less often";
}

void MqttConnection::run() {
    keepConnected();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that waitFinished cannot miss the change between its check and its
        // wait.
        finished_ = true;
    }
    finishedChanged_.notify_all();
}

void MqttConnection::keepConnected() {
    std::chrono::milliseconds delay = options_.firstRetry;
    while (!stopping_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            wasConnected_ = false;
            refusal_.clear();
        }
        // The name look-up and the start of the connection happen here, on this thread.
        int rc = mosquitto_connect_async(handle_, options_.host.c_str(), options_.port, options_.keepAliveSeconds);
        // Saved at once, since later calls may overwrite errno.
        int error = errno;
        while (rc == MOSQ_ERR_SUCCESS) {
            // After stop the loop goes on only while "offline" is being flushed, until flushEnd_
            // or until mosquitto_loop returns an error.
            if (stopping_ && !(flushing_ && std::chrono::steady_clock::now() < flushEnd_)) break;
            rc = mosquitto_loop(handle_, kLoopWaitMs, 1);
            error = errno;
        }
        std::string text;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            connected_ = false;
            if (stopping_) break;
            // A connection that had been accepted starts the delays afresh; otherwise they grow as
            // 1, 2, 4, 8, 16, 32, 60, 60 s with the default options.
            if (wasConnected_) delay = options_.firstRetry;
            text = lost(rc, error);
        }
        say(text);
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked under mutex_ before waiting, so a stop that came just before is
        // not slept through.
        if (wake_.wait_for(lock, delay, [this] { return stopping_.load(); })) break;
        delay = std::min(delay * 2, options_.retryLimit);
    }
}

}  // namespace linovex
