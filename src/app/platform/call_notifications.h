#pragma once
// CallNotifications: incoming calls as desktop notifications (org.freedesktop.Notifications on
// the session bus). A ringing call shows one; it is closed when the call is answered and turned
// into a missed-call notice when the call ends unanswered; where the server offers actions, that
// notice asks for the call list at the call. Every D-Bus call is asynchronous with
// a short time-out, so a slow or missing notification service never holds up the caller; without
// a service nothing is shown and nothing is said.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "app/runtime/monitor_session.h"
#include "events/call_event_model.h"
#include "history/history_call.h"

class QDBusMessage;

namespace linovex {

class DChannelEngine;

class CallNotifications final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // callTimeout: how long one D-Bus call may stay unanswered before it counts as failed.
        std::chrono::milliseconds callTimeout{1000};
    };

    explicit CallNotifications(const QDBusConnection& bus);
    CallNotifications(const QDBusConnection& bus, Options options);
    ~CallNotifications() override;

    // callEvent: RING shows a notification ("Anruf von" the name, else the number with its
    // place: "Anruf von 0301234567 (Berlin)"); CONNECT of that call closes it; DISCONNECT before
    // a CONNECT replaces it by "Anruf verpasst: ...". CALL and the events of calls without a
    // notification change nothing. Never waits for the service.
    void callEvent(const CallEvent& event);

    // callStored: a call reached the history file: a missed-call notice of that call (the same
    // start, controller, own and remote number) opens the call list at it from now on.
    void callStored(const history::HistoryCall& call);

    // pendingCalls: D-Bus calls sent and neither answered nor timed out yet.
    int pendingCalls() const { return pending_; }

signals:
    // callListAsked: the user chose a missed-call notice or its action "Anrufliste": the call
    // list at that call (its row number; 0 while the call has not reached the history file).
    void callListAsked(qint64 callId);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown;

    void notify(const std::shared_ptr<Shown>& shown);
    void close(const Shown& shown);
    void showMissed(const std::shared_ptr<Shown>& shown);
    void notifyMissed(const std::shared_ptr<Shown>& shown, bool withActions);
    // call: sends message with the time-out, counted in pendingCalls() until done gets the
    // reply or the error; nothing is sent without a bus.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done);

    QDBusConnection bus_;
    Options options_;
    int pending_ = 0;
    // The notification of each ringing call, by call id.
    std::map<int, std::shared_ptr<Shown>> shown_;
    // The latest missed-call notices, for their actions (the oldest go beyond a few dozen).
    std::deque<std::shared_ptr<Shown>> missed_;
};

// notificationMarkupText: text from the line (8-bit Windows-1252) as a notification text:
// UTF-8, with '<', '>', '&' and quotes written as entities, since servers may read the body
// (and some the summary) as markup, and control characters as blanks.
QString notificationMarkupText(std::string_view cp1252);

// NotificationsOutput: the session's call events shown as notifications on a bus.
class NotificationsOutput final : public SessionOutput {
public:
    explicit NotificationsOutput(const QDBusConnection& bus, CallNotifications::Options options = {})
        : notifications_(bus, options) {}
    void callEvent(const CallEvent& event) override { notifications_.callEvent(event); }
    CallNotifications& notifications() { return notifications_; }

private:
    CallNotifications notifications_;
};

// callNotificationsOutput: notifications of the calls on bus, unless key "Notifications" of
// section "Linovex" in the profile is 0 or the bus cannot be reached (nullptr then). On by
// default: with no notification service on the bus nothing shows, and one that starts later
// is used from then on.
std::unique_ptr<NotificationsOutput> callNotificationsOutput(const QDBusConnection& bus);

}  // namespace linovex
