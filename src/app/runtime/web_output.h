#pragma once
// WebOutput: the web view as one output of the session: the channel rows as the window shows
// them, the status line, the premium-rate alarm and the call events go to the web view's hub
// on the session's thread (never waiting on a client); the server's own threads answer the
// browsers from there. Finished calls are counted by direction and result for /metrics.
#include <functional>
#include <string>

#include "app/runtime/channel_rows.h"
#include "app/runtime/monitor_session.h"
#include "dchannel/channel_view.h"
#include "history/history_recorder.h"
#include "web/web_hub.h"
#include "web/web_server.h"
#include "web/web_settings.h"

namespace linovex {

// webRow: a row of the channel list as the web view shows it (texts UTF-8).
web::ChannelRow webRow(int controller, int bChannel, const ChannelView& view, std::uint32_t tick);

class WebOutput final : public SessionOutput, private EngineListener {
public:
    // figures: the session's counters, asked at the ticks. say: a line for the user.
    WebOutput(DChannelEngine& engine, web::WebHub& hub, std::function<web::MonitorFigures()> figures,
              std::function<void(const std::string&)> say);
    ~WebOutput() override;

    // start: the server on settings; false with error set when it cannot listen.
    bool start(const web::WebSettings& settings, std::string& error);
    const web::WebServer& server() const { return server_; }
    // setLookups: where the rows' names and places come from (as the window's).
    void setLookups(NameLookup names, PlaceLookup places);

    EngineListener* engineListener() override { return this; }
    void callEvent(const CallEvent& event) override;
    void controllersKnown(int count) override;
    void ticked() override;

private:
    unsigned interests() const override { return kCallChangeEvents | kOtherEvents; }
    void rowsChanged(std::uint32_t controller) override;
    void statusWritten(std::string_view text) override;
    void premiumAlarm(AlarmChange change) override;
    void callChanged(const CallChange& change) override { counter_.callChanged(change); }
    void callLogged(const LoggedCall& logged) override { counter_.callLogged(logged); }
    void refresh(int controller);

    DChannelEngine& engine_;
    web::WebHub& hub_;
    std::function<web::MonitorFigures()> figures_;
    std::function<void(const std::string&)> say_;
    web::WebServer server_;
    NameLookup names_;
    PlaceLookup places_;
    history::HistoryRecorder counter_;  // each finished call as the history sees it, for its result
    int controllers_ = 1;
    std::uint32_t lastKeepAlive_ = 0;
    std::uint32_t lastFigures_ = 0;
    bool cutOffSaid_ = false;
};

}  // namespace linovex
