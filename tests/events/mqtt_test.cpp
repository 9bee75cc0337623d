// The MQTT output against a real mosquitto broker started on a free loopback port, read by a
// libmosquitto subscriber of the test: on a real engine fed with frames, and end to end with
// linovex --headless driven by the simulated adapter.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "events/call_event_model.h"
#include "events/mqtt_output.h"
#include "free_port.h"
#include "monitor_process.h"
#include "sim_process.h"
#include "util/version.h"

namespace linovex::testing {
namespace {

using namespace std::chrono_literals;

// User name and password shared by the broker's password file, the subscriber and the monitor's
// profile, so that all of them agree. The password holds a blank and a semicolon on purpose of the
// quoting: it has to survive a shell command and a profile line unchanged.
constexpr const char* kUser = "linovex";
constexpr const char* kPassword = "Pa55 w0rd;x";

// Polls the condition every 10 ms. It is tested before the clock is read, so a condition that
// already holds returns at once, and even a limit of zero gives it one try.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Broker: mosquitto on 127.0.0.1:port with a configuration of two lines (and a password file
// when asked for), its log in the folder.
class Broker {
public:
    // The port is picked once and kept for the life of the object, so a stop() followed by start()
    // brings the broker back at the same address. That is what the reconnect test relies on.
    Broker(const TempDir& dir, bool withPassword) : dir_(dir), port_(freePort()) {
        std::string config = "listener " + std::to_string(port_) + " 127.0.0.1\n";
        if (withPassword) {
            const std::string file = dir_.file("passwords");
            // The command passes through a shell, so the file name and the password stand in
            // single quotes; without them the blank would split the password and the semicolon
            // would end the command.
            const std::string command = "mosquitto_passwd -b -c '" + file + "' " + kUser + " '" + kPassword + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            config += "allow_anonymous false\npassword_file " + file + "\n";
        } else {
            // Written out in both branches, because the broker's own default for clients without a
            // user name depends on its version.
            config += "allow_anonymous true\n";
        }
        // Run as root, the broker would become user mosquitto, which cannot read the test's folder.
        if (const passwd* self = ::getpwuid(::geteuid())) config += std::string("user ") + self->pw_name + "\n";
        dir_.write("mosquitto.conf", config);
        start();
    }
    // Killing needs no cooperation of the broker, and stop() also reaps the child, so no process
    // is left behind when a test ends early. After an explicit stop() this does nothing.
    ~Broker() { stop(SIGKILL); }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    std::uint16_t port() const { return port_; }

    // start: runs the broker and waits until it takes connections.
    void start() {
        // Both paths are built before the fork. The child then makes nothing but plain system
        // calls up to the exec, which matters when the test already has other threads: one of them
        // could hold the allocator's lock at the moment of the fork.
        const std::string config = dir_.file("mosquitto.conf");
        const std::string log = dir_.file("broker.log");
        pid_ = ::fork();
        if (pid_ == 0) {
            // Opened for appending, so that after a restart the log of the first run is still
            // there for the failure message.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::execl(LINOVEX_MOSQUITTO, LINOVEX_MOSQUITTO, "-c", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A broker that could not be executed leaves with 127 and shows up here as a port that
        // takes no connection within 10 s. The assertion leaves start() alone: a constructor or
        // test that called it goes on running.
        ASSERT_TRUE(eventually([this] { return accepts(); }, 10s)) << dir_.read("broker.log");
    }
    void stop(int sig) {
        // The guard matters beyond a double stop: kill() with -1 would signal all processes the
        // user may signal, and with 0 the whole process group.
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        ::waitpid(pid_, nullptr, 0);
        // Set after waitpid() has returned, when the old process is gone and its listening port is
        // free for somebody else.
        pid_ = -1;
    }

private:
    // Tries a real TCP connection and drops it at once. A finished connect shows that the broker
    // is listening, which the mere existence of its process does not.
    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    // Held by reference: the folder has to be declared before the broker, so that it exists when
    // the configuration is written and outlives the process using it.
    const TempDir& dir_;
    std::uint16_t port_;
    pid_t pid_ = -1;
};

struct Message {
    std::string topic;
    std::string payload;
    // The broker sets this flag when it hands a kept message to a new subscription. A client
    // already subscribed gets the same message without the flag at the time it is published.
    bool retained = false;
};

// Subscriber: a client of the test on "#", connected and subscribed once constructed.
class Subscriber {
public:
    // The callbacks are set before the connect, since the library's thread calls them as soon as
    // the loop runs. The constructor returns once the subscription is acknowledged, so whatever a
    // test publishes afterwards reaches this client.
    explicit Subscriber(std::uint16_t port, bool withPassword = false) {
        mosquitto_lib_init();
        // Without a client id the library makes one up, which needs a clean session. Two
        // subscribers can therefore be connected at once without pushing each other out. The last
        // argument comes back in the callbacks as self.
        handle_ = mosquitto_new(nullptr, true, this);
        if (withPassword) mosquitto_username_pw_set(handle_, kUser, kPassword);
        // Subscribing here and not after mosquitto_connect() waits for the broker's consent, and
        // it repeats the subscription should the loop thread have to reconnect.
        mosquitto_connect_callback_set(handle_, [](mosquitto* m, void*, int rc) {
            if (rc == 0) mosquitto_subscribe(m, nullptr, "#", 1);
        });
        mosquitto_subscribe_callback_set(handle_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->subscribed_ = true;
        });
        mosquitto_message_callback_set(handle_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* s = static_cast<Subscriber*>(self);
            // This runs on the library's thread while the test reads the list. Topic and payload
            // are copied because the library releases the message after the callback; the payload
            // has no closing null, hence the explicit length.
            const std::lock_guard<std::mutex> lock(s->mutex_);
            s->messages_.push_back(
                {m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                 m->retain});
        });
        EXPECT_EQ(mosquitto_connect(handle_, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
        mosquitto_loop_start(handle_);
        EXPECT_TRUE(eventually([this] { return subscribed_.load(); }, 10s));
    }
    ~Subscriber() {
        // The order counts: the disconnect lets the loop thread end, loop_stop without force waits
        // for that, and after it no callback can touch this object or the handle being destroyed.
        mosquitto_disconnect(handle_);
        mosquitto_loop_stop(handle_, false);
        mosquitto_destroy(handle_);
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    std::vector<Message> messages() const {
        // Returns a copy taken under the lock, so a caller can walk through it while further
        // messages arrive.
        const std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // index: the first message on topic with payload, or -1.
    int index(const std::string& topic, const std::string& payload) const {
        // Works on one snapshot. Since messages are only appended, an index found once stays valid
        // for later comparisons of order.
        const auto all = messages();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].topic == topic && all[i].payload == payload) return static_cast<int>(i);
        }
        return -1;
    }
    bool waitFor(const std::string& topic, const std::string& payload, std::chrono::milliseconds limit = 10s) const {
        // Also satisfied by a message that came before the call. A payload that is published
        // repeatedly has to be checked with last() instead.
        return eventually([&] { return index(topic, payload) >= 0; }, limit);
    }
    // last: the last payload on topic ("" when none).
    std::string last(const std::string& topic) const {
        std::string payload;
        for (const Message& m : messages()) {
            // Later messages overwrite earlier ones, so the newest in order of arrival remains.
            if (m.topic == topic) payload = m.payload;
        }
        return payload;
    }
    std::string all() const {
        std::string text;
        for (const Message& m : messages()) text += m.topic + (m.retained ? " (retained) " : " ") + m.payload + "\n";
        return text;
    }

private:
    mosquitto* handle_ = nullptr;
    std::atomic<bool> subscribed_{false};
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

// The frames of an incoming call: SETUP to all terminals (speech, B1, from 0301234567 to
// 4711), CONNECT of this side, CONNECT ACKNOWLEDGE; and a second call on B2.
const std::string kSetupB1 =
    "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 6C 0B 21 83 33 30 31 32 33 34 35 36 37 70 05 C1 34 37 31 31 7D 02 "
    "91 81";
// Fed in this order, the call is complete. CONNECT and RELEASE go in as kUserSide, the other
// frames of this call as kNetwork.
const std::string kConnect = "00 81 02 00 08 01 85 07";
const std::string kConnectAck = "02 81 00 02 08 01 05 0F";
const std::string kDisconnect = "02 81 02 04 08 01 05 45 08 02 80 90";
const std::string kRelease = "00 81 04 04 08 01 85 4D";
const std::string kReleaseComplete = "02 81 04 06 08 01 05 5A";
// Fed while the first call is still up, this one becomes call 1, from 0309876543 to 4711 on
// channel 2.
const std::string kSetupB2 =
    "02 FF 03 08 01 06 05 04 03 80 90 A3 18 01 8A 6C 0B 21 83 33 30 39 38 37 36 35 34 33 70 05 C1 34 37 31 31 7D 02 "
    "91 81";

// What the output publishes, written out from its description.
std::string discovery(int line, int channel) {
    // discovery(1, 2) gives the id linovex_line1_channel2 and the topic linovex/line1/channel2.
    // The tests compare the whole text, so the order of the keys and the spacing are part of what
    // is checked.
    const std::string id = "linovex_line" + std::to_string(line) + "_channel" + std::to_string(channel);
    const std::string topic = "linovex/line" + std::to_string(line) + "/channel" + std::to_string(channel);
    return R"({"name":"ISDN)" + std::to_string(line) + " B" + std::to_string(channel) + R"(","unique_id":")" + id +
           R"(","object_id":")" + id + R"(","state_topic":")" + topic +
           R"(","value_template":"{{ value_json.state }}","json_attributes_topic":")" + topic +
           R"(","availability_topic":"linovex/status","payload_available":"online","payload_not_available":"offline",)"
           R"("icon":"mdi:phone","device":{"identifiers":["linovex_linovex"],"name":"Linovex",)"
           R"("model":"ISDN call monitor","sw_version":")" +
           kVersionText + R"("}})";
}
// since is a time of day; date and offset are fixed to match the fixture's clock. state("free",
// "", "14:05:00") ends in "since":"2004-03-05T14:05:00+00:00".
std::string state(const std::string& word, const std::string& remote, const std::string& since) {
    return R"({"state":")" + word + R"(","remote":")" + remote + R"(","name":"","since":"2004-03-05T)" + since +
           R"(+00:00"})";
}
const char* const kChannel1 = "linovex/line1/channel1";
const char* const kChannel2 = "linovex/line1/channel2";

// Joins a real engine, the call event model and the output to a broker. Frames fed to the engine
// come out as messages at a Subscriber, with times taken from the fixture's clock.
class MqttOnABroker : public EngineTest {
protected:
    MqttOnABroker() : model(engine) { engine.events().subscribe(model); }
    ~MqttOnABroker() override {
        // The output has to go before the members are destroyed: said and saidMutex are declared
        // after it and would vanish first, while its connection thread may still call back into
        // them.
        if (output) stopOutput();
        engine.events().unsubscribe(model);
    }

    // startOutput: the output subscribed to the engine and to the model, on the broker.
    void startOutput(const std::string& password = "", std::size_t queueLimit = 1000) {
        output = std::make_unique<MqttOutput>(engine, [this](const std::string& text) {
            // The connection's own thread speaks through this callback too, so the list is shared
            // with the test's thread and needs the lock.
            const std::lock_guard<std::mutex> lock(saidMutex);
            said.push_back(text);
        });
        engine.events().subscribe(*output);
        // The sink stays in the model after stopOutput(), so it looks at the pointer each time and
        // does nothing when the output is gone.
        model.addSink([this](const CallEvent& e) {
            if (output) output->publish(e);
        });
        MqttSettings settings;
        settings.host = "127.0.0.1";
        settings.port = broker.port();
        if (!password.empty()) settings.user = kUser;
        settings.password = password;
        std::string error;
        ASSERT_TRUE(output->start(settings, error, queueLimit)) << error;
    }
    void stopOutput() {
        // Unsubscribed first, so that the engine does not keep calling an output that has been
        // destroyed. The pointer must not be null here.
        engine.events().unsubscribe(*output);
        output.reset();
    }
    // feed: a frame through the intake as the driver hands it over (rows follow).
    void feed(std::uint8_t direction, const std::string& hex) {
        const auto octets = hexOctets(hex);
        engine.receiveFrame(1, direction, octets);
    }
    std::vector<std::string> saidLines() {
        const std::lock_guard<std::mutex> lock(saidMutex);
        return said;
    }

    static constexpr std::uint8_t kNetwork = 4;
    static constexpr std::uint8_t kUserSide = 8;

    // Declared before the broker, whose constructor writes its configuration into this folder.
    TempDir brokerDir;
    Broker broker{brokerDir, false};
    CallEventModel model;
    std::unique_ptr<MqttOutput> output;
    std::mutex saidMutex;
    std::vector<std::string> said;
};

TEST_F(MqttOnABroker, EventsChannelStatesAndDiscoveryArrive) {
    Subscriber live(broker.port());
    startOutput();
    ASSERT_TRUE(live.waitFor("linovex/status", "online")) << live.all();
    // The state of channel 2 is taken as the end of the opening messages: the three checks after
    // it read what has arrived without waiting any more.
    ASSERT_TRUE(live.waitFor(kChannel2, state("free", "", "14:05:00"))) << live.all();
    EXPECT_EQ(live.last("homeassistant/sensor/linovex_line1_channel1/config"), discovery(1, 1));
    EXPECT_EQ(live.last("homeassistant/sensor/linovex_line1_channel2/config"), discovery(1, 2));
    EXPECT_EQ(live.last(kChannel1), state("free", "", "14:05:00"));

    feed(kNetwork, kSetupB1);
    // The clock starts at 14:05:00, so CONNECT falls on 14:05:02 and, 10 s later, DISCONNECT on
    // 14:05:12. The event's seconds are therefore 10, counted from the CONNECT and not the 12
    // since the RING.
    clock.advance(2000);
    feed(kUserSide, kConnect);
    feed(kNetwork, kConnectAck);
    clock.advance(10000);
    feed(kNetwork, kDisconnect);
    feed(kUserSide, kRelease);
    feed(kNetwork, kReleaseComplete);
    const std::string ring =
        R"({"event":"RING","id":0,"time":"2004-03-05T14:05:00+00:00","controller":1,"line":"ISDN1","direction":"in",)"
        R"("remote":"0301234567","own":"4711","service":"Sprache","bChannel":1})";
    const std::string connect =
        R"({"event":"CONNECT","id":0,"time":"2004-03-05T14:05:02+00:00","controller":1,"line":"ISDN1",)"
        R"("direction":"in","remote":"0301234567","own":"4711","service":"Sprache","bChannel":1})";
    const std::string disconnect =
        R"({"event":"DISCONNECT","id":0,"time":"2004-03-05T14:05:12+00:00","controller":1,"line":"ISDN1",)"
        R"("seconds":10,"cause":"3490 aufgelegt","bChannel":1})";
    // Waiting for the last event is enough: the earlier ones were published before it, and their
    // order can then be compared by index.
    ASSERT_TRUE(live.waitFor("linovex/event", disconnect)) << live.all();
    EXPECT_LT(live.index("linovex/event", ring), live.index("linovex/event", connect));
    EXPECT_LT(live.index("linovex/event", connect), live.index("linovex/event", disconnect));
    EXPECT_LT(live.index(kChannel1, state("ringing", "0301234567", "14:05:00")),
              live.index(kChannel1, state("connected", "0301234567", "14:05:02")));
    // The time tells this free state from the one at the start, which carried 14:05:00.
    ASSERT_TRUE(live.waitFor(kChannel1, state("free", "", "14:05:12"))) << live.all();

    // A client that comes later finds the state, the announcements and the status kept.
    Subscriber late(broker.port());
    ASSERT_TRUE(late.waitFor(kChannel1, state("free", "", "14:05:12")));
    // The broker hands the kept messages over in an order of its own: each is waited for.
    for (const char* topic : {kChannel1, "homeassistant/sensor/linovex_line1_channel1/config", "linovex/status"}) {
        EXPECT_TRUE(eventually(
            [&] {
                const auto kept = late.messages();
                return std::any_of(kept.begin(), kept.end(), [&](const Message& m) { return m.topic == topic && m.retained; });
            },
            10s))
            << topic << "\n" << late.all();
    }
    EXPECT_EQ(late.index("linovex/event", ring), -1);  // events are not kept

    // A clean end says "offline" itself: no last will comes then.
    stopOutput();
    EXPECT_TRUE(live.waitFor("linovex/status", "offline")) << live.all();
    // A run without trouble on the connection says nothing at all, neither on connecting nor on
    // the clean end.
    EXPECT_EQ(saidLines(), std::vector<std::string>{});
}

// The premium-rate alarm reaches home automation: an ALARM event, and a retained alarm state
// that a reset clears (and that a new start begins without).
TEST_F(MqttOnABroker, ThePremiumRateAlarmIsAnEventAndARetainedState) {
    Subscriber live(broker.port());
    startOutput();
    ASSERT_TRUE(live.waitFor("linovex/alarm", R"({"active":false})")) << live.all();
    // 5551 dials 019012345 (en bloc); the network proceeds on B1.
    feed(kUserSide, "00 81 00 00 08 01 03 05 04 03 80 90 A3 6C 06 01 80 35 35 35 31 70 0A 81 30 31 39 30 31 32 33 34 35");
    // The alarm is expected after this answer of the network. The clock has not moved, so its
    // since is still 14:05:00.
    feed(kNetwork, "02 81 00 02 08 01 83 02 18 01 89");
    ASSERT_TRUE(live.waitFor("linovex/alarm",
                             R"({"active":true,"own":"5551","number":"019012345","since":"2004-03-05T14:05:00+00:00"})"))
        << live.all();
    // The event goes out after the state (the CALL that announces the call comes first).
    EXPECT_TRUE(eventually(
        [&] {
            const auto events = live.messages();
            return std::any_of(events.begin(), events.end(), [](const Message& m) {
                // Only the beginning and the premium mark are compared; rfind with position 0
                // tests for a prefix.
                return m.topic == "linovex/event" && m.payload.rfind(R"({"event":"ALARM","id":0,)", 0) == 0 &&
                       m.payload.find(R"("premium":true)") != std::string::npos;
            });
        },
        10s))
        << live.all();
    Subscriber late(broker.port());
    ASSERT_TRUE(late.waitFor("linovex/alarm", R"({"active":true,"own":"5551","number":"019012345",)"
                                              R"("since":"2004-03-05T14:05:00+00:00"})"))
        << "retained for a client that comes later\n"
        << late.all();
    engine.clearPremiumAlarm();
    // Asks for the last payload, because the same inactive state already came at the start and
    // waitFor() would be content with that one.
    EXPECT_TRUE(eventually([&] { return live.last("linovex/alarm") == R"({"active":false})"; }, 10s)) << live.all();
    stopOutput();
}

// The broker is killed and comes back on the same port: the output tries again by itself,
// and after the connect publishes status, announcements and the present states before the
// events that waited; of those, only the newest queueLimit are kept.
TEST_F(MqttOnABroker, ABrokerThatWentAwayGetsTheStateAgainAndTheQueuedEvents) {
    // With room for two, the three events fed below while the broker is away overflow the queue by
    // exactly one.
    startOutput("", 2);
    // start() returns before the connection stands. Killing the broker earlier would test a first
    // connect that fails, not a loss.
    ASSERT_TRUE(eventually([&] { return output->client()->connected(); }, 10s));
    broker.stop(SIGKILL);
    const std::string address = "MQTT broker 127.0.0.1:" + std::to_string(broker.port());
    // The connection's thread says the loss after it flagged it: wait for the words, not the flag,
    // or the queue's complaint below may come first on a busy machine.
    ASSERT_TRUE(eventually(
        [&] {
            const auto spoken = saidLines();
            return !output->client()->connected() && !spoken.empty() && spoken[0].rfind(address + " went away: ", 0) == 0;
        },
        10s))
        << ::testing::PrintToString(saidLines());

    feed(kNetwork, kSetupB1);  // RING 0: dropped, the queue holds two
    clock.advance(2000);
    feed(kUserSide, kConnect);  // CONNECT 0
    feed(kNetwork, kConnectAck);
    // 2 s and 1 s after the start at 14:05:00 give the second call the time 14:05:03.
    clock.advance(1000);
    feed(kNetwork, kSetupB2);  // RING 1

    // The next try finds this port taken by a listener that closes at once; the try after
    // it comes at least 2 s later and finds the broker and the test's client in place.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connections of the killed broker may still linger on this port, and without the option
    // bind() could fail for that reason.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(broker.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    pollfd p{fd, POLLIN, 0};
    // A result of 1 means that a connection is waiting, so the accept() after it does not block.
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the output did not try again";
    ::close(::accept(fd, nullptr, nullptr));
    ::close(fd);
    broker.start();
    // Subscribed before the output's next try, this client sees the messages live and in the order
    // of publishing. Kept messages would come in the broker's own order and prove nothing about
    // it.
    Subscriber back(broker.port());

    const std::string ring1 =
        R"({"event":"RING","id":1,"time":"2004-03-05T14:05:03+00:00","controller":1,"line":"ISDN1","direction":"in",)"
        R"("remote":"0309876543","own":"4711","service":"Sprache","bChannel":2})";
    const std::string connect0 =
        R"({"event":"CONNECT","id":0,"time":"2004-03-05T14:05:02+00:00","controller":1,"line":"ISDN1",)"
        R"("direction":"in","remote":"0301234567","own":"4711","service":"Sprache","bChannel":1})";
    // Longer than the usual 10 s, since the pause between tries grows with each failure.
    ASSERT_TRUE(back.waitFor("linovex/event", ring1, 20s)) << back.all();
    const int online = back.index("linovex/status", "online");
    const int config = back.index("homeassistant/sensor/linovex_line1_channel2/config", discovery(1, 2));
    const int connected = back.index(kChannel1, state("connected", "0301234567", "14:05:02"));
    const int ringing = back.index(kChannel2, state("ringing", "0309876543", "14:05:03"));
    const int firstEvent = back.index("linovex/event", connect0);
    // A missing message has the index -1, which would pass the comparison below; so online is
    // checked by itself, and config, connected and firstEvent then have to lie above it.
    EXPECT_GE(online, 0) << back.all();
    EXPECT_LT(online, config) << back.all();
    EXPECT_LT(config, connected) << back.all();
    EXPECT_LT(connected, firstEvent) << back.all();
    EXPECT_LT(ringing, firstEvent) << back.all();
    EXPECT_LT(firstEvent, back.index("linovex/event", ring1)) << back.all();
    const auto received = back.messages();
    const auto events = std::count_if(received.begin(), received.end(),
                                      [](const Message& m) { return m.topic == "linovex/event"; });
    EXPECT_EQ(events, 2) << back.all();  // RING 0 was dropped
    EXPECT_EQ(output->client()->droppedCount(), 1u);

    const auto lines = saidLines();
    // Loss, overflow and return make one line each. The try that met the closing listener in
    // between adds none.
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind(address + " went away: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], address + " away: more than 2 events wait, the oldest are dropped");
    EXPECT_EQ(lines[2], address + " reached again; events dropped meanwhile: 1");
}

TEST_F(MqttOnABroker, UserAndPasswordReachTheBrokerAndTheRefusalNeverShowsThePassword) {
    TempDir guardedDir;
    Broker guarded(guardedDir, true);
    Subscriber live(guarded.port(), true);
    // Built by hand, because startOutput() connects to the fixture's open broker and this test
    // needs the guarded one.
    output = std::make_unique<MqttOutput>(engine, [this](const std::string& text) {
        const std::lock_guard<std::mutex> lock(saidMutex);
        said.push_back(text);
    });
    MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = guarded.port();
    settings.user = kUser;
    settings.password = "not the password";
    std::string error;
    // A wrong password does not make start() fail: the refusal comes later from the broker and is
    // reported through the callback.
    ASSERT_TRUE(output->start(settings, error)) << error;
    ASSERT_TRUE(eventually([&] { return !saidLines().empty(); }, 10s));
    EXPECT_EQ(saidLines().front(), "MQTT broker 127.0.0.1:" + std::to_string(guarded.port()) +
                                       " refused the connection: not authorised; trying again after 1 s, then "
                                       "less often");
    stopOutput();

    settings.password = kPassword;
    // No callback is passed; success shows at the subscriber. The fixture's destructor stops this
    // output.
    output = std::make_unique<MqttOutput>(engine, nullptr);
    ASSERT_TRUE(output->start(settings, error)) << error;
    EXPECT_TRUE(live.waitFor("linovex/status", "online")) << live.all();
    // The test has not subscribed this output to the engine, yet the opening states are expected
    // after the connect.
    EXPECT_TRUE(live.waitFor(kChannel1, state("free", "", "14:05:00"))) << live.all();
}

TEST(MqttSettingsText, AddressesPortsAndProfileKeys) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    // Without a port 1883 is taken. 0 and 65536 lie just outside the range, and an IPv6 address
    // needs brackets because its own colons could not be told from the one before the port.
    for (const Case& c : {Case{"broker", true, "broker", 1883}, Case{"broker.lan:1884", true, "broker.lan", 1884},
                          Case{"10.0.0.2:8883", true, "10.0.0.2", 8883}, Case{"[::1]", true, "::1", 1883},
                          Case{"[fd00::2]:1885", true, "fd00::2", 1885}, Case{"", false, "", 0},
                          Case{":1883", false, "", 0}, Case{"broker:", false, "", 0}, Case{"broker:0", false, "", 0},
                          Case{"broker:65536", false, "", 0}, Case{"broker:18x", false, "", 0},
                          Case{"::1", false, "", 0}, Case{"[::1", false, "", 0}, Case{"[::1]1883", false, "", 0},
                          Case{"a b", false, "", 0}}) {
        // Start values that no good case expects, so a parser that accepts an address without
        // filling both in is noticed.
        std::string host = "unchanged";
        std::uint16_t port = 0;
        EXPECT_EQ(parseMqttAddress(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }

    TempDir dir;
    // Points the reader at the test's own profile instead of the user's. The file is rewritten
    // below and read afresh by each call.
    const ScopedEnv profile("LINOVEX_PROFILE", dir.file("profile.ini"));
    MqttSettings s;
    std::string error;
    dir.write("profile.ini", "[Linovex]\nMqttHost=broker.lan\nMqttUser=u\nMqttPassword=secret\n");
    ASSERT_TRUE(readMqttSettings(std::nullopt, s, error)) << error;
    EXPECT_EQ(s.host, "broker.lan");
    EXPECT_EQ(s.port, 1883);
    EXPECT_EQ(s.user, "u");
    EXPECT_EQ(s.password, "secret");
    // Neither port nor topic stands in this profile, so both checks show the defaults.
    EXPECT_EQ(s.topic, "linovex");
    // The option stands for host and port; user, password and topic stay the profile's.
    dir.write("profile.ini", "[Linovex]\nMqttHost=broker.lan\nMqttPort=1\nMqttPassword=secret\nMqttTopic=home/isdn/\n");
    ASSERT_TRUE(readMqttSettings(std::string("10.1.1.1:1999"), s, error)) << error;
    EXPECT_EQ(s.host, "10.1.1.1");
    EXPECT_EQ(s.port, 1999);
    EXPECT_EQ(s.password, "secret");
    // The slash at the end of the profile's topic is dropped, so joining it with /event or /status
    // gives no empty level.
    EXPECT_EQ(s.topic, "home/isdn");
    // The same profile without the option: now its own port counts.
    EXPECT_TRUE(readMqttSettings(std::nullopt, s, error) && s.port == 1);
    for (const char* bad : {"MqttPort=99999", "MqttTopic=home/#", "MqttTopic=a/+/b", "MqttTopic=/"}) {
        dir.write("profile.ini", std::string("[Linovex]\nMqttHost=h\nMqttPassword=secret\n") + bad + "\n");
        EXPECT_FALSE(readMqttSettings(std::nullopt, s, error)) << bad;
        // The password stands in each of these profiles, and the message about the bad line must
        // not carry it along.
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

// linovex --headless with --mqtt, the broker asking for user and password from the profile.
class MqttEndToEnd : public SimulatorTest {
protected:
    void SetUp() override {
        // The scenario plays the incoming call both tests wait for: 0301234567 calling 4711.
        startSimulator({"--manufacturer", "AVM Berlin", "--loop", "--scenario",
                        std::string(LINOVEX_TEST_DATA) + "/headless/incoming_call.frames"});
    }
};

TEST_F(MqttEndToEnd, TheMonitorPublishesAndItsLastWillSaysOfflineWhenItIsKilled) {
    TempDir brokerDir;
    Broker broker(brokerDir, true);
    Subscriber live(broker.port(), true);
    // Host and port come from the option, user, password and topic from this profile.
    dir_.write("profile.ini", std::string("[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n[Linovex]\n") +
                                  "MqttUser=" + kUser + "\nMqttPassword=" + kPassword + "\nMqttTopic=home/isdn\n");
    MonitorProcess monitor(dir_, {"--mqtt", "127.0.0.1:" + std::to_string(broker.port())});
    const auto ringArrived = [&] {
        for (const Message& m : live.messages()) {
            // Compared in pieces, because the time between these fields is that of the real run.
            if (m.topic == "home/isdn/event" && m.payload.rfind(R"({"event":"RING","id":0,)", 0) == 0 &&
                m.payload.find(R"("remote":"0301234567")") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(eventually(ringArrived, 30s)) << live.all() << monitor.err();
    EXPECT_GE(live.index("home/isdn/status", "online"), 0) << live.all();
    // The topic's slash becomes an underscore in the announcement: home/isdn gives
    // home_isdn_line1_channel1, while state_topic keeps the slash.
    EXPECT_NE(live.last("homeassistant/sensor/home_isdn_line1_channel1/config").find(
                  R"("state_topic":"home/isdn/line1/channel1")"),
              std::string::npos)
        << live.all();

    // SIGKILL leaves the monitor no chance to say anything, so the offline that follows can only
    // be the last will, which the broker publishes when the connection breaks.
    monitor.signal(SIGKILL);
    EXPECT_TRUE(live.waitFor("home/isdn/status", "offline")) << live.all();
    EXPECT_EQ(live.last("home/isdn/status"), "offline");
    monitor.waitForExit(5s);
    EXPECT_NE(monitor.out().find("ISDN1 B1"), std::string::npos) << monitor.out();
    EXPECT_EQ(monitor.out().find(kPassword), std::string::npos);
    EXPECT_EQ(monitor.err(), "");
}

TEST_F(MqttEndToEnd, UnusableSettingsEndTheStartAndABrokerThatIsAwayDoesNot) {
    dir_.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n[Linovex]\nMqttHost=127.0.0.1\n"
                              "MqttTopic=home/#\nMqttPassword=hidden-word\n");
    // Started without --mqtt: MqttHost in the profile is enough to ask for the output, and a topic
    // with a wildcard then ends the start with 1.
    MonitorProcess refused(dir_, {"--quiet"});
    EXPECT_EQ(refused.waitForExit(20s), 1);
    EXPECT_EQ(refused.err(), "linovex: no MQTT output: MqttTopic=home/# is no topic (no + or #, UTF-8)\n");

    // Nobody listens on a port just found free, so the connect is refused at once instead of
    // timing out.
    const std::uint16_t port = freePort();
    dir_.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n[Linovex]\nMqttUser=u\n"
                              "MqttPassword=hidden-word\n");
    MonitorProcess away(dir_, {"--quiet", "--mqtt", "127.0.0.1:" + std::to_string(port)});
    // The call must be shown on the monitor's output although the broker is away.
    ASSERT_TRUE(away.waitFor([&] { return away.out().find("4711<0301234567") != std::string::npos; }, 30s))
        << away.out() << away.err();
    EXPECT_EQ(away.stop(10s), 0);
    // The whole error output is compared: further failed tries must not add lines to the first
    // one.
    EXPECT_EQ(away.err(), "linovex: MQTT broker 127.0.0.1:" + std::to_string(port) +
                              " not reachable: Connection refused; trying again after 1 s, then less often\n");
    EXPECT_EQ((away.out() + away.err()).find("hidden-word"), std::string::npos);
}

}  // namespace
}  // namespace linovex::testing
