/*
 * Keeps the latest monitor state under one mutex and passes changes on to the open event streams.
 * A change that clients should hear is stored, written as one event chunk, and that chunk is
 * shared by the queues of the streams; a server thread drains a queue through read. A stream found
 * empty is parked until a new chunk, its cut-off or the end of the streams wakes it. Methods
 * ending in Locked expect the caller to hold mutex_, which is not recursive.
 */
#include "web/web_hub.h"

#include <algorithm>
#include <cstring>

namespace linovex::web {

// One client's queue and flags, guarded by the hub's mutex. While the stream is live, queued is
// the size of the chunks less offset: chunks of 6 and 8 bytes with offset 2 make 12.
class WebHub::Stream {
public:
    explicit Stream(Parking parking) : parking_(std::move(parking)) {}

    Parking parking_;
    std::deque<std::shared_ptr<const std::string>> chunks;
    std::size_t offset = 0;  // bytes of the first chunk already read
    std::size_t queued = 0;  // bytes not yet read
    bool parked = false;
    bool cutOff = false;
    bool ended = false;
    bool closed = false;  // the client is gone: nothing is queued or woken any more

    void wake() {
        if (!parked) return;
        // The flag falls before the call, so one park gets at most one wake. The callback runs
        // under the hub's lock and would deadlock if it called a locking method of the hub.
        parked = false;
        if (parking_.wake) parking_.wake();
    }
};

namespace {

std::shared_ptr<const std::string> eventChunk(std::string_view event, std::string_view json) {
    std::string text;
    // The 16 covers the fixed text: 7 bytes for the event field, 7 for the data field and 2 for
    // the closing blank line. The JSON has to be a single line, because a line break would end the
    // data field.
    text.reserve(event.size() + json.size() + 16);
    text += "event: ";
    text += event;
    text += "\ndata: ";
    text += json;
    text += "\n\n";
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

WebHub::WebHub(std::size_t maxStreams, std::size_t maxQueuedBytes)
    : maxStreams_(maxStreams), maxQueuedBytes_(maxQueuedBytes) {
    showControllers(1);
}

WebHub::~WebHub() { endStreams(); }

ChannelRow* WebHub::rowLocked(int controller, int bChannel) {
    for (ChannelRow& row : rows_) {
        if (row.controller == controller && row.bChannel == bChannel) return &row;
    }
    return nullptr;
}

void WebHub::showControllers(int count) {
    const std::lock_guard lock(mutex_);
    count = std::clamp(count, 1, MonitorFigures::kControllers);
    for (int controller = 1; controller <= count; ++controller) {
        for (int channel = 1; channel <= 2; ++channel) {
            // Rows already shown keep their state, and a smaller count later removes none.
            if (rowLocked(controller, channel) != nullptr) continue;
            ChannelRow row;
            row.controller = controller;
            row.bChannel = channel;
            rows_.push_back(row);
            broadcastLocked("row", rowJson(row));
        }
    }
    // New rows were appended, so the order is restored here. Both push_back and the sort can
    // invalidate a pointer from rowLocked.
    std::sort(rows_.begin(), rows_.end(), [](const ChannelRow& a, const ChannelRow& b) {
        return std::pair(a.controller, a.bChannel) < std::pair(b.controller, b.bChannel);
    });
}

void WebHub::setRow(const ChannelRow& row) {
    const std::lock_guard lock(mutex_);
    ChannelRow* shown = rowLocked(row.controller, row.bChannel);
    if (shown == nullptr) return;  // a controller the registration did not find
    // Comparing with the shown seconds filled in leaves the running time out of the decision. A
    // row going from 12 to 13 seconds with all else equal stores 13 and sends nothing; a changed
    // state sends the full row.
    ChannelRow withoutSeconds = row;
    withoutSeconds.seconds = shown->seconds;
    if (withoutSeconds == *shown) {
        shown->seconds = row.seconds;
        return;
    }
    *shown = row;
    broadcastLocked("row", rowJson(row));
}

void WebHub::setSeconds(int controller, int bChannel, std::int64_t seconds) {
    const std::lock_guard lock(mutex_);
    if (ChannelRow* shown = rowLocked(controller, bChannel)) shown->seconds = seconds;
}

void WebHub::setStatus(std::string utf8) {
    const std::lock_guard lock(mutex_);
    if (utf8 == status_) return;
    status_ = std::move(utf8);
    broadcastLocked("status", "{\"status\":" + jsonText(status_) + "}");
}

void WebHub::setAlarm(std::optional<Alarm> alarm) {
    const std::lock_guard lock(mutex_);
    if (alarm == alarm_) return;
    alarm_ = std::move(alarm);
    broadcastLocked("alarm", std::string("{\"alarm\":") + (alarm_ ? alarmJson(*alarm_) : "null") + "}");
}

void WebHub::publish(std::string_view event, std::string_view json) {
    const std::lock_guard lock(mutex_);
    broadcastLocked(event, json);
}

void WebHub::countCall(const std::string& direction, const std::string& result) {
    const std::lock_guard lock(mutex_);
    ++calls_[{direction, result}];
}

void WebHub::setFigures(const MonitorFigures& figures) {
    const std::lock_guard lock(mutex_);
    figures_ = figures;
}

void WebHub::keepAlive() {
    const std::lock_guard lock(mutex_);
    const auto chunk = std::make_shared<const std::string>(": keep-alive\n\n");
    // The comment counts against the queue limit like an event, so a client that has stopped
    // reading can be cut off by these alone.
    for (const auto& stream : streams_) queueLocked(*stream, chunk);
}

void WebHub::endStreams() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    for (const auto& stream : streams_) {
        // Chunks already queued can still be read; read reports Ended once they are used up. The
        // stream stays in streams_ until closeStream.
        stream->ended = true;
        stream->wake();
    }
}

void WebHub::acceptStreams() {
    const std::lock_guard lock(mutex_);
    // This lets new streams in; those already ended stay ended.
    ended_ = false;
}

void WebHub::broadcastLocked(std::string_view event, std::string_view json) {
    if (streams_.empty()) return;
    const auto chunk = eventChunk(event, json);
    for (const auto& stream : streams_) queueLocked(*stream, chunk);
}

void WebHub::queueLocked(Stream& stream, const std::shared_ptr<const std::string>& chunk) {
    if (stream.cutOff || stream.ended || stream.closed) return;
    // A chunk that fills the queue exactly still fits: with a limit of 100 and 60 queued, 40 bytes
    // are taken and 41 cut the stream off.
    if (stream.queued + chunk->size() > maxQueuedBytes_) {
        // A client that does not read loses its stream, not the monitor its memory.
        stream.cutOff = true;
        stream.chunks.clear();
        stream.queued = 0;
        ++cutOff_;
        stream.wake();
        return;
    }
    stream.chunks.push_back(chunk);
    stream.queued += chunk->size();
    stream.wake();
}

std::string WebHub::channelsJsonLocked() const {
    std::string json = "{\"status\":" + jsonText(status_) + ",\"alarm\":" + (alarm_ ? alarmJson(*alarm_) : "null") +
                       ",\"rows\":[";
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) json += ',';
        json += rowJson(rows_[i]);
    }
    return json + "]}";
}

std::string WebHub::channelsJson() const {
    const std::lock_guard lock(mutex_);
    return channelsJsonLocked();
}

std::shared_ptr<WebHub::Stream> WebHub::openStream(Parking parking) {
    const std::lock_guard lock(mutex_);
    if (ended_ || streams_.size() >= maxStreams_) {
        // Counts both reasons for a refusal, the full table and the ended hub.
        ++refused_;
        return nullptr;
    }
    auto stream = std::make_shared<Stream>(std::move(parking));
    // The channels first, then every change after them: both under the same lock.
    queueLocked(*stream, eventChunk("channels", channelsJsonLocked()));
    streams_.push_back(stream);
    return stream;
}

void WebHub::closeStream(const std::shared_ptr<Stream>& stream) {
    const std::lock_guard lock(mutex_);
    stream->closed = true;
    stream->chunks.clear();
    std::erase(streams_, stream);
}

StreamRead WebHub::read(Stream& stream, char* buffer, std::size_t max, std::size_t& n) {
    n = 0;
    const std::lock_guard lock(mutex_);
    if (stream.cutOff) return StreamRead::CutOff;
    // One read may span several chunks and stop inside one. With max 10 and chunks of 6 and 8
    // bytes, it copies 6, drops that chunk, copies 4 of the next and leaves offset at 4.
    while (n < max && !stream.chunks.empty()) {
        const std::string& chunk = *stream.chunks.front();
        const std::size_t take = std::min(max - n, chunk.size() - stream.offset);
        std::memcpy(buffer + n, chunk.data() + stream.offset, take);
        n += take;
        stream.offset += take;
        stream.queued -= take;
        if (stream.offset == chunk.size()) {
            stream.chunks.pop_front();
            stream.offset = 0;
        }
    }
    if (n > 0) return StreamRead::Data;
    if (stream.ended) return StreamRead::Ended;
    // A second read of a parked stream must not call park again before a wake.
    if (!stream.parked) {
        stream.parked = true;
        if (stream.parking_.park) stream.parking_.park();
    }
    return StreamRead::Parked;
}

WebHub::Counts WebHub::counts() const {
    const std::lock_guard lock(mutex_);
    Counts c;
    c.figures = figures_;
    c.rows = rows_;
    c.calls = calls_;
    c.streams = streams_.size();
    c.streamsCutOff = cutOff_;
    c.streamsRefused = refused_;
    c.alarm = alarm_.has_value();
    return c;
}

}  // namespace linovex::web
