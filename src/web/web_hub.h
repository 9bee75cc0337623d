#pragma once
// WebHub: what the web view knows of the running monitor, between the session's thread that
// tells it and the server's threads that answer requests: the channel rows, the status line,
// the premium-rate alarm, the monitor's figures for /metrics, and the live event streams. The
// session's thread never waits on a client: each stream has its own bounded queue, and one that
// falls further behind than the limit is cut off, as the line server does with a slow reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/web_json.h"
#include "web/web_settings.h"

namespace linovex::web {

// MonitorFigures: the session's counters, as /metrics gives them.
struct MonitorFigures {
    static constexpr int kControllers = 8;
    std::array<std::uint64_t, kControllers> frames{};  // D-channel frames received, per controller
    bool registered = false;                           // CAPI registration in place
    int controllers = 0;
    std::uint64_t registrationRestarts = 0;            // starts after the first one
    std::size_t lineServerClients = 0;
    std::size_t lineServerDropped = 0;                 // cut off for falling behind
    std::size_t mqttConnected = 0;                     // 1 while the broker takes events
    std::uint64_t historyFailures = 0;                 // failed tries to write the history
    bool historyOn = false;
};

// StreamRead: what a read of an event stream came to.
enum class StreamRead { Data, Parked, CutOff, Ended };

class WebHub {
public:
    class Stream;
    // Parking: how the server parks a stream that has nothing to send and wakes it again;
    // both are called with the hub's lock held.
    struct Parking {
        std::function<void()> park;
        std::function<void()> wake;
    };

    explicit WebHub(std::size_t maxStreams = WebLimits{}.sseClients,
                    std::size_t maxQueuedBytes = WebLimits{}.sseQueueBytes);
    ~WebHub();
    WebHub(const WebHub&) = delete;
    WebHub& operator=(const WebHub&) = delete;

    // --- the session's side ---------------------------------------------------------------
    // showControllers: rows of controllers 1 to count (at least 1), new ones free; the streams
    // hear each new row.
    void showControllers(int count);
    // setRow: the row of row.controller and row.bChannel; the streams hear it when it changed
    // (the running seconds alone make no event: see setSeconds).
    void setRow(const ChannelRow& row);
    // setSeconds: the running duration of a row, for the answers (no event).
    void setSeconds(int controller, int bChannel, std::int64_t seconds);
    // setStatus: the status line; the streams hear a changed one.
    void setStatus(std::string utf8);
    // setAlarm: the premium-rate alarm pending (or nothing); the streams hear a change.
    void setAlarm(std::optional<Alarm> alarm);
    // publish: one event to every stream ("call" with the event outputs' JSON object, "stored").
    void publish(std::string_view event, std::string_view json);
    // countCall: one finished call for /metrics by its direction and result.
    void countCall(const std::string& direction, const std::string& result);
    void setFigures(const MonitorFigures& figures);
    // keepAlive: a comment line to every stream, so proxies and browsers keep it open.
    void keepAlive();
    // endStreams: every stream ends (the server stops); no new one is opened until acceptStreams.
    void endStreams();
    void acceptStreams();

    // --- the server's side ----------------------------------------------------------------
    // channelsJson: {"status":..,"alarm":..,"rows":[..]} as /api/channels answers.
    std::string channelsJson() const;
    // openStream: a new event stream, its queue starting with the channels; nullptr when
    // maxStreams are open already or the streams ended.
    std::shared_ptr<Stream> openStream(Parking parking);
    // closeStream: the stream's client is gone.
    void closeStream(const std::shared_ptr<Stream>& stream);
    // read: up to max bytes of the stream's queue into buffer (count in n); with nothing to
    // send the stream is parked (park called) until the next event wakes it.
    StreamRead read(Stream& stream, char* buffer, std::size_t max, std::size_t& n);

    // What /metrics shows besides the figures.
    struct Counts {
        MonitorFigures figures;
        std::vector<ChannelRow> rows;
        std::map<std::pair<std::string, std::string>, std::uint64_t> calls;  // (direction, result)
        std::size_t streams = 0;
        std::uint64_t streamsCutOff = 0;
        std::uint64_t streamsRefused = 0;
        bool alarm = false;
    };
    Counts counts() const;

private:
    void broadcastLocked(std::string_view event, std::string_view json);
    void queueLocked(Stream& stream, const std::shared_ptr<const std::string>& chunk);
    std::string channelsJsonLocked() const;
    ChannelRow* rowLocked(int controller, int bChannel);

    std::size_t maxStreams_;
    std::size_t maxQueuedBytes_;
    mutable std::mutex mutex_;
    std::vector<ChannelRow> rows_;
    std::string status_;
    std::optional<Alarm> alarm_;
    MonitorFigures figures_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> calls_;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::uint64_t cutOff_ = 0;
    std::uint64_t refused_ = 0;
    bool ended_ = false;
};

}  // namespace linovex::web
