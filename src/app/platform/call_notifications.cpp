#include "app/platform/call_notifications.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <utility>

#include "app/platform/dbus_call.h"
#include "app/platform/windows_1252.h"
#include "dchannel/engine.h"
#include "history/local_dates.h"
#include "lang/builtin_texts.h"
#include "util/profile_keys.h"
#include "util/text.h"

namespace linovex {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Linovex");
const QString kIcon = QStringLiteral("org.linovex.Linovex");  // the installed icon and desktop entry

// Urgency hint values.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;
// A ringing call's notification stays until the call is answered or ends, but not for ever:
// one whose id never reached us (a server that answered too late) goes by itself.
constexpr qint32 kRingingMs = 180000;
constexpr qint32 kServerDefault = -1;
// The actions of a missed-call notice: the notice itself, and the call list named.
const QString kDefaultAction = QStringLiteral("default");
const QString kCallListAction = QStringLiteral("call-list");
constexpr std::size_t kMissedKept = 32;

QDBusMessage notificationsCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// The urgency hint has to travel as a D-Bus byte, so it is wrapped as uchar; a plain int would go
// out with another type.
QVariantMap hints(uchar urgency) {
    return {{QStringLiteral("urgency"), QVariant::fromValue(urgency)},
            {QStringLiteral("desktop-entry"), kIcon}};
}

// filled: a text of the language store (escaped too: a language file is outside input) with
// its %s replaced by value, already markup text.
QString filled(const BuiltInText& text, const QString& value) {
    QString shown = notificationMarkupText(fetchText(text));
    shown.replace(QStringLiteral("%s"), value);
    return shown;
}

QString markupOf(const QString& text);

// The remote number with its place when one is known: "0301234567 (Berlin)".
QString numberWithPlace(const CallEvent& e) {
    QString shown = notificationMarkupText(e.remote);
    if (!e.place.empty()) {
        shown += QStringLiteral(" (") + markupOf(QString::fromUtf8(e.place.data(), static_cast<qsizetype>(e.place.size()))) +
                 QStringLiteral(")");
    }
    return shown;
}

QString markupOf(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&': out += QStringLiteral("&amp;"); break;
            case u'<': out += QStringLiteral("&lt;"); break;
            case u'>': out += QStringLiteral("&gt;"); break;
            case u'"': out += QStringLiteral("&quot;"); break;
            case u'\'': out += QStringLiteral("&apos;"); break;
            default: out += c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar(u' ') : c;
        }
    }
    return out;
}

}  // namespace

QString notificationMarkupText(std::string_view cp1252) { return markupOf(fromWindows1252(cp1252)); }

// One ringing call's notification: its texts, the server's id once it answered, and what
// the call's end asked for meanwhile.
struct CallNotifications::Shown {
    // What to do once the server's id is known: nothing while Ringing, else close the notification
    // or turn it into the missed-call notice.
    enum class Then { Ringing, Close, Missed };

    int callId = 0;
    // What the history file keeps of the call (UTF-8), to find its row when it is stored.
    std::string start;
    int controller = 0;
    std::string own;
    std::string remote;
    std::optional<std::int64_t> historyId;
    QString who;   // name, else number, as markup text
    QString body;
    QString time;  // of the RING, "hh:mm"
    bool known = false;  // the server answered with id
    quint32 id = 0;
    Then then = Then::Ringing;
};

CallNotifications::CallNotifications(const QDBusConnection& bus) : CallNotifications(bus, Options{}) {}

CallNotifications::CallNotifications(const QDBusConnection& bus, Options options) : bus_(bus), options_(options) {
    if (!bus_.isConnected()) return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

CallNotifications::~CallNotifications() = default;

void CallNotifications::callEvent(const CallEvent& e) {
    if (e.kind == CallEventKind::Ring) {
        auto shown = std::make_shared<Shown>();
        shown->callId = e.id;
        // As the history's recorder makes its call of the same event.
        shown->start = history::localTimeText(e.time);
        shown->controller = static_cast<int>(e.controller);
        shown->own = cp1252ToUtf8(e.own);
        shown->remote = cp1252ToUtf8(e.remote);
        shown->who = !e.name.empty()     ? notificationMarkupText(e.name)
                     : !e.remote.empty() ? numberWithPlace(e)
                                         : notificationMarkupText(fetchText(texts::kNotifyUnknown));
        QStringList lines;
        if (!e.name.empty() && !e.remote.empty()) lines << numberWithPlace(e);
        QString to = e.own.empty() ? QString() : filled(texts::kNotifyTo, notificationMarkupText(e.own));
        if (!e.service.empty()) {
            const QString service = notificationMarkupText(e.service);
            to = to.isEmpty() ? service : to + QStringLiteral(" (") + service + QStringLiteral(")");
        }
        if (!to.isEmpty()) lines << to;
        shown->body = lines.join(u'\n');
        shown->time = QStringLiteral("%1:%2").arg(e.time.hour, 2, 10, QChar(u'0')).arg(e.time.minute, 2, 10, QChar(u'0'));
        shown_[e.id] = shown;
        notify(shown);
        return;
    }
    if (e.kind != CallEventKind::Connect && e.kind != CallEventKind::Disconnect) return;
    const auto it = shown_.find(e.id);
    if (it == shown_.end()) return;
    const std::shared_ptr<Shown> shown = it->second;
    shown_.erase(it);
    shown->then = e.kind == CallEventKind::Connect ? Shown::Then::Close : Shown::Then::Missed;
    if (shown->then == Shown::Then::Missed) {
        // Kept from now on: the call reaches the history file while the server may still be
        // answering the ringing call's notification.
        missed_.push_back(shown);
        if (missed_.size() > kMissedKept) missed_.pop_front();
    }
    if (!shown->known) return;  // done when the server answers the RING's notification
    if (shown->then == Shown::Then::Close) close(*shown);
    else showMissed(shown);
}

void CallNotifications::call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done) {
    if (!bus_.isConnected()) return;
    ++pending_;
    callAsync(bus_, message, options_.callTimeout, this, [this, done = std::move(done)](const QDBusMessage& reply) {
        --pending_;
        done(reply);
    });
}

void CallNotifications::notify(const std::shared_ptr<Shown>& shown) {
    QDBusMessage m = notificationsCall(QStringLiteral("Notify"));
    m << kAppName << quint32{0} << kIcon << filled(texts::kNotifyCallFrom, shown->who) << shown->body << QStringList()
      << hints(kCritical) << kRingingMs;
    call(m, [this, shown](const QDBusMessage& reply) {
        const QList<QVariant> args = reply.arguments();
        if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 1 ||
            args[0].metaType() != QMetaType::fromType<uint>()) {
            // No service, or none in time: this call goes without a notification.
            const auto it = shown_.find(shown->callId);
            if (it != shown_.end() && it->second == shown) shown_.erase(it);
            return;
        }
        shown->known = true;
        shown->id = args[0].toUInt();
        if (shown->then == Shown::Then::Close) close(*shown);
        else if (shown->then == Shown::Then::Missed) showMissed(shown);
    });
}

void CallNotifications::close(const Shown& shown) {
    QDBusMessage m = notificationsCall(QStringLiteral("CloseNotification"));
    m << shown.id;
    call(m, [](const QDBusMessage&) {});
}

void CallNotifications::showMissed(const std::shared_ptr<Shown>& shown) {
    // The actions only where the server shows them (asked now: the server may have changed).
    call(notificationsCall(QStringLiteral("GetCapabilities")), [this, shown](const QDBusMessage& reply) {
        const bool actions = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
                             reply.arguments()[0].toStringList().contains(QStringLiteral("actions"));
        notifyMissed(shown, actions);
    });
}

void CallNotifications::notifyMissed(const std::shared_ptr<Shown>& shown, bool withActions) {
    QStringList actions;
    if (withActions) {
        actions << kDefaultAction << notificationMarkupText(fetchText(texts::kCallListCaption)) << kCallListAction
                << notificationMarkupText(fetchText(texts::kCallListCaption));
    }
    QDBusMessage m = notificationsCall(QStringLiteral("Notify"));
    QString body = shown->body;
    if (!body.isEmpty()) body += u'\n';
    body += filled(texts::kNotifyAt, shown->time);
    m << kAppName << shown->id << kIcon << filled(texts::kNotifyMissed, shown->who) << body << actions
      << hints(kNormal) << kServerDefault;
    call(m, [](const QDBusMessage&) {});
}

void CallNotifications::callStored(const history::HistoryCall& c) {
    if (!c.incoming) return;
    for (const std::shared_ptr<Shown>& shown : missed_) {
        if (!shown->historyId && shown->start == c.start && shown->controller == c.controller && shown->own == c.own &&
            shown->remote == c.remote) {
            shown->historyId = c.id;
            return;
        }
    }
}

void CallNotifications::actionInvoked(uint id, const QString& action) {
    if (action != kDefaultAction && action != kCallListAction) return;
    for (const std::shared_ptr<Shown>& shown : missed_) {
        if (shown->known && shown->id == id) {
            emit callListAsked(shown->historyId.value_or(0));
            return;
        }
    }
}

void CallNotifications::notificationClosed(uint id, uint) {
    std::erase_if(missed_, [id](const std::shared_ptr<Shown>& shown) { return shown->known && shown->id == id; });
}

std::unique_ptr<NotificationsOutput> callNotificationsOutput(const QDBusConnection& bus) {
    if (!profile::readFlag(profile::keys::kNotifications) || !bus.isConnected()) return nullptr;
    return std::make_unique<NotificationsOutput>(bus);
}

}  // namespace linovex
