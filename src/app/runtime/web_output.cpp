/*
 * Feeds the web view's hub from engine events and session ticks. A rowsChanged event, a new
 * controller count or new lookups go through refresh, which picks the calls of both B-channels,
 * views them and hands webRow's result to the hub; ticked only moves the seconds of connected
 * calls on and sends figures and keep-alives at their own intervals. A call event goes to the hub
 * as JSON and into counter_, whose finished calls come back as counts by direction and result.
 * Row, status and alarm texts are converted from Windows-1252 to UTF-8 on the way.
 */
#include "app/runtime/web_output.h"

#include <algorithm>

#include "dchannel/engine.h"
#include "events/event_format.h"
#include "util/text.h"
#include "web/web_json.h"

namespace linovex {

namespace {

constexpr std::uint32_t kFiguresEveryMs = 1000;

const char* stateName(ChannelState state) {
    switch (state) {
        case ChannelState::Free: return "free";
        case ChannelState::Ringing: return "ringing";
        case ChannelState::Dialling: return "dialling";
        case ChannelState::Connected: return "connected";
        case ChannelState::Waiting: return "waiting";
    }
    return "free";
}

}  // namespace

web::ChannelRow webRow(int controller, int bChannel, const ChannelView& view, std::uint32_t tick) {
    web::ChannelRow row;
    row.controller = controller;
    row.bChannel = bChannel;
    row.state = stateName(view.state);
    // A free row carries only its controller, channel and state; the remaining members keep their
    // defaults.
    if (view.state == ChannelState::Free) return row;
    row.direction = view.incoming ? "in" : "out";
    // The cells the window's list shows, redirecting numbers and all.
    const ListCells cells = listCells(view);
    row.own = cp1252ToUtf8(cells.msn);
    row.remote = cp1252ToUtf8(cells.remote);
    row.name = cp1252ToUtf8(cells.name);
    // The place stands in for a missing name, so a row never carries both.
    row.place = cells.name.empty() ? cp1252ToUtf8(view.place) : std::string();
    row.service = cp1252ToUtf8(cells.service);
    // Unsigned subtraction stays right when the tick count wraps: connected at 4294967000 and now
    // at 1704 gives 2000 ms, so 2 seconds. A connectTick of 0 counts as no connect time.
    if (view.state == ChannelState::Connected && view.connectTick != 0) row.seconds = (tick - view.connectTick) / 1000u;
    return row;
}

WebOutput::WebOutput(DChannelEngine& engine, web::WebHub& hub, std::function<web::MonitorFigures()> figures,
                     std::function<void(const std::string&)> say)
    : engine_(engine),
      hub_(hub),
      figures_(std::move(figures)),
      say_(std::move(say)),
      server_(hub),
      names_(phoneBookNames(engine)),
      counter_([this](history::HistoryCall call) {
          hub_.countCall(call.incoming ? "in" : "out", history::resultName(history::resultOf(call)));
      }) {}

// Stopped here, the server has ended before the destruction of the members begins.
WebOutput::~WebOutput() { server_.stop(); }

bool WebOutput::start(const web::WebSettings& settings, std::string& error) {
    // Rows and figures are put into the hub before the server listens, so that the first request
    // already finds them.
    controllersKnown(std::max(engine_.ControllerCount, 1));
    hub_.setFigures(figures_());
    return server_.start(settings, error);
}

void WebOutput::setLookups(NameLookup names, PlaceLookup places) {
    names_ = std::move(names);
    places_ = std::move(places);
    for (int controller = 1; controller <= controllers_; ++controller) refresh(controller);
}

void WebOutput::callEvent(const CallEvent& event) {
    counter_.callEvent(event);
    std::string json = formatJsonLine(event);
    if (!json.empty() && json.back() == '\n') json.pop_back();
    hub_.publish("call", web::markupSafeJson(json));
}

void WebOutput::controllersKnown(int count) {
    // The clamp keeps refresh within the call table: a count of 0 still shows one controller, and
    // one above kControllers is cut to it.
    controllers_ = std::clamp(count, 1, kControllers);
    hub_.showControllers(controllers_);
    for (int controller = 1; controller <= controllers_; ++controller) refresh(controller);
}

void WebOutput::ticked() {
    const std::uint32_t tick = engine_.clock().tickCount();
    // The running durations: the answers show them, the streams' page counts on by itself.
    for (int controller = 1; controller <= controllers_; ++controller) {
        int calls[2] = {kNoCall, kNoCall};
        engine_.calls.SelectChannelCalls(static_cast<std::uint32_t>(controller), calls[0], calls[1]);
        for (int channel = 0; channel < 2; ++channel) {
            if (calls[channel] == kNoCall) continue;
            const CallRecord& record = engine_.calls.record(calls[channel]);
            // No name lookup is passed, since only the state and connectTick are needed here; the
            // names were looked up by refresh.
            const ChannelView view = channelView(&record, nullptr);
            if (view.state == ChannelState::Connected && view.connectTick != 0) {
                hub_.setSeconds(controller, channel + 1, (tick - view.connectTick) / 1000u);
            }
        }
    }
    if (tick - lastFigures_ >= kFiguresEveryMs) {
        lastFigures_ = tick;
        hub_.setFigures(figures_());
        // Said once in the life of this object, and looked at only when the figures are due.
        if (!cutOffSaid_ && hub_.counts().streamsCutOff > 0 && say_) {
            cutOffSaid_ = true;
            say_("web view: a live client that fell more than " + std::to_string(web::WebLimits{}.sseQueueBytes / 1024) +
                 " KiB behind was cut off (further ones are counted in /metrics only)");
        }
    }
    const auto keepAlive = static_cast<std::uint32_t>(web::WebLimits{}.keepAlive.count() * 1000);
    if (tick - lastKeepAlive_ >= keepAlive) {
        lastKeepAlive_ = tick;
        hub_.keepAlive();
    }
}

void WebOutput::rowsChanged(std::uint32_t controller) {
    if (controller < 1 || static_cast<int>(controller) > controllers_) return;
    refresh(static_cast<int>(controller));
}

void WebOutput::refresh(int controller) {
    int calls[2] = {kNoCall, kNoCall};
    engine_.calls.SelectChannelCalls(static_cast<std::uint32_t>(controller), calls[0], calls[1]);
    const std::uint32_t tick = engine_.clock().tickCount();
    for (int channel = 0; channel < 2; ++channel) {
        // A channel without a call is written too, which replaces the row of a call that has
        // ended.
        const CallRecord* record = calls[channel] != kNoCall ? &engine_.calls.record(calls[channel]) : nullptr;
        hub_.setRow(webRow(controller, channel + 1, channelView(record, names_, places_), tick));
    }
}

void WebOutput::statusWritten(std::string_view text) { hub_.setStatus(cp1252ToUtf8(text)); }

void WebOutput::premiumAlarm(AlarmChange change) {
    // A repeated alarm leaves the one in the hub as it is, with the time at which it was set.
    if (change == AlarmChange::Repeated) return;
    if (change == AlarmChange::Cleared) {
        hub_.setAlarm(std::nullopt);
        return;
    }
    web::Alarm alarm;
    alarm.own = cp1252ToUtf8(engine_.PremiumMsn);
    alarm.remote = cp1252ToUtf8(engine_.PremiumNumber);
    alarm.time = isoTime(engine_.clock().localTime(), utcOffsetMinutes(engine_.clock()));
    hub_.setAlarm(alarm);
}

}  // namespace linovex
