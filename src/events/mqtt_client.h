#pragma once
// MqttClient: one connection to an MQTT broker through libmosquitto, kept up by a thread of
// its own so that the monitor's thread never waits for the network. Retained messages are
// kept and published again after every (re)connect; other messages wait in a bounded queue
// while the broker is away. A broker that cannot be reached is tried again after 1 s,
// doubling up to 60 s. The password goes to the broker and nowhere else. Ending waits at most
// 2 s for the thread: one stuck in a name look-up is left to finish on its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct mosquitto;

namespace linovex {

struct MqttClientOptions {
    std::string host;
    std::uint16_t port = 1883;
    std::string user;      // empty: none
    std::string password;  // only with a user
    // statusTopic: "online" (retained) after each connect, "offline" as the last will and
    // before a clean end.
    std::string statusTopic;
    int keepAliveSeconds = 30;
    std::size_t queueLimit = 1000;
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds retryLimit{60000};
};

// MqttConnection: the state a connection's thread works on; it lives as long as the thread
// needs it, which may be past the MqttClient that started it.
class MqttConnection {
public:
    MqttConnection(MqttClientOptions options, std::function<void(const std::string&)> say);
    ~MqttConnection();
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    // setUp: the libmosquitto handle; false with error set when it cannot be made.
    bool setUp(std::string& error);
    // run: the thread's work until stop; then finished.
    void run();
    // stop: "offline" when connected, the disconnect, and the thread told to end; nothing is
    // said after it.
    void stop();
    // waitFinished: whether run returned within limit.
    bool waitFinished(std::chrono::milliseconds limit);

    // retain: keeps the message under its topic (replacing the one before) and publishes it
    // retained now when connected; every kept message is published again after a connect.
    void retain(const std::string& topic, const std::string& payload);
    // send: publishes the message now, or queues it while the broker is away (the oldest
    // is dropped when the queue is full).
    void send(const std::string& topic, const std::string& payload);

    bool connected() const;
    std::size_t droppedCount() const;
    std::string address() const;  // host:port, for messages

private:
    static void onConnect(mosquitto* handle, void* self, int rc);
    static void onDisconnect(mosquitto* handle, void* self, int rc);
    void connectedNow(int rc);
    void say(const std::string& text) const;
    // keepConnected: connects, and again after every loss, until stop.
    void keepConnected();
    // publish: with mutex_ held and connected_; at least once unless qos is 0.
    bool publish(const std::string& topic, const std::string& payload, bool retained, int qos = 1);
    // publishQueued: the queue from its front until a publish fails; with mutex_ held.
    void publishQueued();
    // lost: after an attempt or a connection ended; the line to say when this starts an outage.
    std::string lost(int rc, int error);

    MqttClientOptions options_;
    std::function<void(const std::string&)> say_;
    mosquitto* handle_ = nullptr;

    mutable std::mutex mutex_;
    bool finished_ = false;                    // run returned; guarded by mutex_
    std::condition_variable finishedChanged_;
    std::condition_variable wake_;             // the thread's wait before a retry
    bool connected_ = false;                   // guarded by mutex_
    std::atomic<bool> stopping_{false};        // set with mutex_ held (the retry wait)
    std::atomic<bool> flushing_{false};        // "offline" and the disconnect are on their way
    std::chrono::steady_clock::time_point flushEnd_{};  // written before stopping_
    std::string refusal_;                      // the broker's answer to the last attempt; guarded by mutex_
    bool wasConnected_ = false;                // since the last attempt began; guarded by mutex_
    bool away_ = false;                        // an outage was said; guarded by mutex_
    std::vector<std::pair<std::string, std::string>> retained_;  // guarded by mutex_
    std::deque<std::pair<std::string, std::string>> queue_;      // guarded by mutex_
    std::size_t dropped_ = 0;                  // guarded by mutex_
    std::size_t droppedSaid_ = 0;              // the count when last told; guarded by mutex_
    bool dropSaid_ = false;                    // guarded by mutex_
};

class MqttClient {
public:
    // say: one line for the user (standard error); called from the client's thread.
    MqttClient(MqttClientOptions options, std::function<void(const std::string&)> say);
    // Publishes "offline" when connected, disconnects and ends the thread (waiting at most 2 s).
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // start: creates the connection's thread; false with error set when libmosquitto cannot
    // be set up (an unreachable broker is no error: it is tried again).
    bool start(std::string& error);
    void retain(const std::string& topic, const std::string& payload) { connection_->retain(topic, payload); }
    void send(const std::string& topic, const std::string& payload) { connection_->send(topic, payload); }
    bool connected() const { return connection_->connected(); }
    std::size_t droppedCount() const { return connection_->droppedCount(); }
    std::string address() const { return connection_->address(); }

private:
    std::shared_ptr<MqttConnection> connection_;
    std::thread thread_;
};

}  // namespace linovex
