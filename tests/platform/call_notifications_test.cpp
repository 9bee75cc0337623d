// Call notifications against python3-dbusmock's notification daemon on a private bus, which
// records every call it gets.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/platform/call_notifications.h"
#include "dchannel/engine.h"
#include "engine_fixture.h"
#include "private_bus.h"
#include "temp_profile.h"
#include "util/clock.h"

// Printed on a mismatch of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace linovex::testing {
namespace {

using namespace std::chrono_literals;
using Options = CallNotifications::Options;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Recorded: one call the stand-in got, its arguments as D-Bus gave them.
struct Recorded {
    QString method;
    // A container argument such as the hints stays a QDBusArgument inside its QVariant and has to
    // be unpacked with qdbus_cast; plain strings and numbers convert directly.
    QList<QVariant> args;

    // QList::value gives an empty QVariant for an index past the end, so a missing argument reads
    // as an empty text here and as 0 in number().
    QString text(int i) const { return args.value(i).toString(); }
    uint number(int i) const { return args.value(i).toUInt(); }
};

// Lets a failed size assertion show the recorded calls. An argument that QVariant can't turn into
// text, such as the hints, leaves nothing before its bar.
std::ostream& operator<<(std::ostream& os, const std::vector<Recorded>& calls) {
    for (const Recorded& c : calls) {
        os << "\n  " << c.method.toStdString() << "(";
        for (const QVariant& a : c.args) os << a.toString().toStdString() << "|";
        os << ")";
    }
    return os;
}

// recordedCalls: the calls the stand-in got so far (its mock interface's GetCalls, a(tsav));
// without the questions for its capabilities unless asked for (they show nothing).
std::vector<Recorded> recordedCalls(const QDBusConnection& bus, bool withQuestions = false) {
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("GetCalls"));
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, 5000);
    std::vector<Recorded> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return calls;
    const auto arg = reply.arguments()[0].value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        Recorded c;
        qulonglong time = 0;
        arg.beginStructure();
        arg >> time >> c.method >> c.args;
        arg.endStructure();
        if (withQuestions || c.method != QStringLiteral("GetCapabilities")) calls.push_back(c);
    }
    arg.endArray();
    return calls;
}

// Carries an id and a time but no number, name or service; the tests use it for Connect and
// Disconnect. The texts of a missed call must therefore come from the Ring the notifier got
// earlier under the same id.
CallEvent event(CallEventKind kind, int id) {
    CallEvent e;
    e.kind = kind;
    e.id = id;
    e.time = LocalTime{2004, 3, 5, 14, 5, 0, 0, 5};
    e.controller = 1;
    e.incoming = true;
    return e;
}

// Texts are in Windows-1252. Without a name the tests expect the title to fall back to the remote
// number, and with neither to "Unbekannt".
CallEvent ring(int id, const std::string& remote, const std::string& name = "") {
    CallEvent e = event(CallEventKind::Ring, id);
    e.remote = remote;
    e.own = "4711";
    e.name = name;
    e.service = "Sprache";
    return e;
}

// Gives each test a bus and a notification daemon of its own, so notification ids start at 1 and
// the record starts empty. A notifier is a local of the test body and so is destroyed before the
// bus member.
class CallNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.ready()) << "dbus-daemon could not be started (package dbus-daemon)";
        ASSERT_TRUE(bus.startNotificationDaemon()) << "the stand-in did not come up (package python3-dbusmock)";
    }

    // settle: the notifier has no call open and the stand-in has recorded count calls (it
    // records each before it answers); then those calls.
    std::vector<Recorded> settle(const CallNotifications& notifier, std::size_t count) {
        std::vector<Recorded> calls;
        // The record is fetched only once no call is open. If the wait runs out, calls holds the
        // last fetch or nothing, so the tests assert the size before they index. More calls than
        // count end the wait too, which lets that assertion catch a surplus one.
        waitUntil([&] { return notifier.pendingCalls() == 0 && (calls = recordedCalls(bus.bus())).size() >= count; });
        return calls;
    }

    // Arguments of Notify by index: 0 application name, 1 id to replace, 2 icon, 3 title, 4 body,
    // 5 actions, 6 hints, 7 time-out in milliseconds.
    static QVariantMap hints(const Recorded& notify) {
        return qdbus_cast<QVariantMap>(notify.args.value(6).value<QDBusArgument>());
    }

    PrivateBus bus;
};

// Follows one call from Ring to its end: Ring gives a Notify, Connect a CloseNotification, and the
// Disconnect after it must add nothing to the two calls.
TEST_F(CallNotificationsTest, RingShowsOneNotificationThatAnsweringCloses) {
    CallNotifications notifier(bus.bus());
    notifier.callEvent(ring(0, "0301234567", "M\xfcller"));
    auto calls = settle(notifier, 1);
    ASSERT_EQ(calls.size(), 1u) << calls;
    const Recorded& shown = calls[0];
    EXPECT_EQ(shown.method, "Notify");
    EXPECT_EQ(shown.text(0), "Linovex");
    EXPECT_EQ(shown.number(1), 0u) << "a new notification";
    EXPECT_EQ(shown.text(2), "org.linovex.Linovex");
    EXPECT_EQ(shown.text(3), QString::fromUtf8("Anruf von M\xc3\xbcller"));
    // The name has taken the title, so the number moves to a first line of its own in the body.
    // Without a name the body starts with "an".
    EXPECT_EQ(shown.text(4), "0301234567\nan 4711 (Sprache)");
    EXPECT_EQ(shown.args.value(7).toInt(), 180000);
    // Urgency 2 is critical in the notification specification, and 1, expected for a missed call,
    // is normal.
    EXPECT_EQ(hints(shown).value("urgency").toUInt(), 2u);

    notifier.callEvent(event(CallEventKind::Connect, 0));
    notifier.callEvent(event(CallEventKind::Disconnect, 0));  // an answered call is not missed
    calls = settle(notifier, 2);
    ASSERT_EQ(calls.size(), 2u) << calls;
    EXPECT_EQ(calls[1].method, "CloseNotification");
    EXPECT_EQ(calls[1].number(0), 1u) << "the id the daemon gave the first notification";
}

// The place follows the number wherever the number is shown, as markup-safe UTF-8 text.
TEST_F(CallNotificationsTest, TheNumbersPlaceFollowsIt) {
    CallNotifications notifier(bus.bus());
    CallEvent unnamed = ring(0, "0301234567");
    unnamed.place = "Berlin";
    notifier.callEvent(unnamed);
    CallEvent named = ring(1, "02211234567", "Anna");
    named.place = "K\xc3\xb6ln <1>";
    notifier.callEvent(named);
    const auto calls = settle(notifier, 2);
    ASSERT_EQ(calls.size(), 2u) << calls;
    EXPECT_EQ(calls[0].text(3), "Anruf von 0301234567 (Berlin)");
    EXPECT_EQ(calls[0].text(4), "an 4711 (Sprache)");
    EXPECT_EQ(calls[1].text(3), "Anruf von Anna");
    EXPECT_EQ(calls[1].text(4), QString::fromUtf8("02211234567 (K\xc3\xb6ln &lt;1&gt;)\nan 4711 (Sprache)"));
}

// Two calls ring at once and end in reverse order, so a notifier that mixed up their ids or their
// texts would fail.
TEST_F(CallNotificationsTest, EachUnansweredCallBecomesMissedInItsOwnNotification) {
    CallNotifications notifier(bus.bus());
    notifier.callEvent(ring(0, "0301234567"));
    // Waiting after each Ring fixes the ids before any call ends: call 0 gets notification 1, call
    // 1 gets notification 2.
    settle(notifier, 1);
    notifier.callEvent(ring(1, ""));  // number withheld
    settle(notifier, 2);
    notifier.callEvent(event(CallEventKind::Disconnect, 1));
    notifier.callEvent(event(CallEventKind::Disconnect, 0));
    const auto calls = settle(notifier, 4);
    ASSERT_EQ(calls.size(), 4u) << calls;
    EXPECT_EQ(calls[1].text(3), "Anruf von Unbekannt");
    // In the order the calls end: call 1 first, which replaces notification 2, then call 0, which
    // replaces notification 1.
    const struct {
        uint replaces;
        const char* summary;
    } expected[] = {{2, "Anruf verpasst: Unbekannt"}, {1, "Anruf verpasst: 0301234567"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const Recorded& missed = calls[2 + i];
        EXPECT_EQ(missed.method, "Notify");
        EXPECT_EQ(missed.number(1), expected[i].replaces) << "the ringing call's notification is replaced";
        EXPECT_EQ(missed.text(3), expected[i].summary);
        EXPECT_EQ(missed.text(4), "an 4711 (Sprache)\num 14:05 Uhr");
        EXPECT_EQ(missed.args.value(7).toInt(), -1) << "the server's own time";
        EXPECT_EQ(hints(missed).value("urgency").toUInt(), 1u);
    }
}

// Closing or replacing needs the id from the daemon's answer. While the daemon is frozen that id
// is not known, so the notifier has to remember each call's end and act on it when the answer
// arrives.
TEST_F(CallNotificationsTest, AnEndThatComesBeforeTheServerAnswersIsAppliedOnItsAnswer) {
    // A time-out of 5 s leaves room for the frozen stretch, so the two open calls are still
    // waiting when the daemon is thawed.
    CallNotifications notifier(bus.bus(), Options{5s});
    bus.freezeNotificationDaemon();
    notifier.callEvent(ring(0, "0301234567"));
    notifier.callEvent(event(CallEventKind::Connect, 0));
    notifier.callEvent(ring(1, "0409876543"));
    notifier.callEvent(event(CallEventKind::Disconnect, 1));
    EXPECT_EQ(notifier.pendingCalls(), 2) << "both notifications asked for, neither waited for";
    bus.thawNotificationDaemon();
    const auto calls = settle(notifier, 4);
    ASSERT_EQ(calls.size(), 4u) << calls;
    // Calls 0 and 1 are the two ringing notices. Their answers bring ids 1 and 2: the answered
    // call closes 1, the unanswered one replaces 2.
    EXPECT_EQ(calls[2].method, "CloseNotification");
    EXPECT_EQ(calls[2].number(0), 1u);
    EXPECT_EQ(calls[3].method, "Notify");
    EXPECT_EQ(calls[3].number(1), 2u);
    EXPECT_EQ(calls[3].text(3), "Anruf verpasst: 0409876543");
}

// Checks the escaping twice: through the title and body of a real notification, then on
// notificationMarkupText directly.
TEST_F(CallNotificationsTest, TextsFromTheLineAreNeverMarkup) {
    CallNotifications notifier(bus.bus());
    CallEvent e = ring(0, "0301234567", "<b>&");
    e.own = "47\"11'";
    notifier.callEvent(e);
    const auto calls = settle(notifier, 1);
    ASSERT_EQ(calls.size(), 1u) << calls;
    EXPECT_EQ(calls[0].text(3), "Anruf von &lt;b&gt;&amp;");
    EXPECT_EQ(calls[0].text(4), "0301234567\nan 47&quot;11&apos; (Sprache)");

    // Text that already looks like an entity is escaped again, so it shows as it was received.
    // Each control character becomes one space: in the last row the line feed gives the space
    // between a and b, and the other three give the spaces at the end.
    const struct {
        const char* cp1252;
        const char* expected;
    } cases[] = {{"<i>x</i>", "&lt;i&gt;x&lt;/i&gt;"},
                 {"&amp;", "&amp;amp;"},
                 {"M\xfcller \x80", "M\xc3\xbcller \xe2\x82\xac"},  // Windows-1252 u umlaut and euro sign
                 {"a\nb\r\x01\x7f", "a b   "}};
    for (const auto& c : cases) EXPECT_EQ(notificationMarkupText(c.cp1252), QString::fromUtf8(c.expected)) << c.cp1252;
}

TEST_F(CallNotificationsTest, AServerThatDoesNotAnswerInTimeIsLeftAlone) {
    CallNotifications notifier(bus.bus(), Options{300ms});
    bus.freezeNotificationDaemon();
    notifier.callEvent(ring(0, "0301234567"));
    EXPECT_EQ(notifier.pendingCalls(), 1) << "the call is under way, not waited for";
    EXPECT_TRUE(waitUntil([&] { return notifier.pendingCalls() == 0; })) << "the time-out ends it";
    // The Notify ended without an id, so Connect has nothing to close and must not open another
    // call.
    notifier.callEvent(event(CallEventKind::Connect, 0));
    EXPECT_EQ(notifier.pendingCalls(), 0) << "nothing to close: no id came";
    bus.thawNotificationDaemon();
    // The bus kept the Notify for the frozen daemon, which handles it once thawed. It is therefore
    // recorded although the notifier has given up on its answer, and it must stay the only call.
    const auto calls = settle(notifier, 1);
    ASSERT_EQ(calls.size(), 1u) << calls;
    EXPECT_EQ(calls[0].method, "Notify");
}

// Without a notification service on the bus nothing is sent after the first try fails, and
// a service that starts later is used for the next call.
TEST(CallNotificationsWithoutService, NothingIsSentUntilAServiceAppears) {
    // Uses a bus of its own instead of the fixture, whose SetUp would already start the daemon.
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    CallNotifications notifier(bus.bus());
    notifier.callEvent(ring(0, "0301234567"));
    EXPECT_TRUE(waitUntil([&] { return notifier.pendingCalls() == 0; }));
    notifier.callEvent(event(CallEventKind::Disconnect, 0));
    EXPECT_EQ(notifier.pendingCalls(), 0) << "no missed-call notice for a notification never shown";

    ASSERT_TRUE(bus.startNotificationDaemon());
    notifier.callEvent(ring(1, "0409876543"));
    EXPECT_TRUE(waitUntil([&] { return notifier.pendingCalls() == 0; }));
    // The daemon was not there for the first call, so its record holds just the second one.
    const auto calls = recordedCalls(bus.bus());
    ASSERT_EQ(calls.size(), 1u) << calls;
    EXPECT_EQ(calls[0].text(3), "Anruf von 0409876543");
}

// A server with actions: the missed-call notice offers the call list, and choosing it (or the
// notice itself) asks for the list at the call once the call has reached the history file.
class MissedCallActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.ready());
        ASSERT_TRUE(bus.startNotificationDaemon(QStringLiteral("body actions")));
        QObject::connect(&notifier, &CallNotifications::callListAsked, [this](qint64 id) { asked.push_back(id); });
    }

    // missed: a ringing call that ends unanswered; the server's id of its notice.
    uint missed(int callId, const std::string& remote) {
        const std::size_t before = recordedCalls(bus.bus()).size();
        notifier.callEvent(ring(callId, remote));
        waitUntil([&] { return notifier.pendingCalls() == 0 && recordedCalls(bus.bus()).size() == before + 1; });
        notifier.callEvent(event(CallEventKind::Disconnect, callId));
        std::vector<Recorded> calls;
        waitUntil([&] { return notifier.pendingCalls() == 0 && (calls = recordedCalls(bus.bus())).size() == before + 2; });
        EXPECT_EQ(calls.size(), before + 2) << calls;
        return calls.empty() ? 0 : calls.back().number(1);
    }

    // stored: the history file's row of that call (as the recorder makes it from the RING).
    static history::HistoryCall stored(std::int64_t id, const std::string& remote) {
        history::HistoryCall c;
        c.id = id;
        c.start = "2004-03-05T14:05:00";
        c.controller = 1;
        c.incoming = true;
        c.own = "4711";
        c.remote = remote;
        return c;
    }

    // invoke: the user picks action on the notification, as its server tells it.
    void invoke(uint notification, const char* action) {
        EXPECT_TRUE(bus.emitNotificationSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                               {QVariant::fromValue(notification), QString::fromLatin1(action)}));
    }
    // choose: invoke, then the list asked for a count-th time (a server's signals come in order,
    // so whatever was invoked before has been handled by then).
    bool choose(uint notification, const char* action, std::size_t count) {
        invoke(notification, action);
        return waitUntil([&] { return asked.size() >= count; }) && asked.size() == count;
    }

    PrivateBus bus;
    CallNotifications notifier{bus.bus()};
    std::vector<qint64> asked;
};

TEST_F(MissedCallActionsTest, TheNoticeOffersTheCallListAndOpensItAtItsCall) {
    const uint first = missed(0, "0301234567");
    const auto calls = recordedCalls(bus.bus(), true);
    ASSERT_GE(calls.size(), 3u) << calls;
    EXPECT_EQ(calls[calls.size() - 2].method, "GetCapabilities") << "asked at the notice, not once for ever";
    EXPECT_EQ(calls.back().args.value(5).toStringList(),
              (QStringList{"default", "Anrufliste", "call-list", "Anrufliste"}));
    EXPECT_EQ(calls.back().text(3), "Anruf verpasst: 0301234567") << "the ringing notice turned into it";

    // Chosen before its call is stored: the list without a call.
    ASSERT_TRUE(choose(first, "call-list", 1));
    EXPECT_EQ(asked.back(), 0);
    // Another call, and one of the same time from another number, do not stand for it.
    notifier.callStored(stored(7, "0409999999"));
    history::HistoryCall outgoing = stored(8, "0301234567");
    outgoing.incoming = false;
    notifier.callStored(outgoing);
    ASSERT_TRUE(choose(first, "default", 2));
    EXPECT_EQ(asked.back(), 0);
    notifier.callStored(stored(9, "0301234567"));
    ASSERT_TRUE(choose(first, "default", 3));
    EXPECT_EQ(asked.back(), 9);
    ASSERT_TRUE(choose(first, "call-list", 4));
    EXPECT_EQ(asked.back(), 9);

    // Each notice stands for its own call; another key, another notification or a closed notice ask for nothing.
    const uint second = missed(1, "0409999999");
    notifier.callStored(stored(10, "0409999999"));
    ASSERT_TRUE(choose(second, "call-list", 5));
    EXPECT_EQ(asked.back(), 10);
    invoke(first, "settings");
    invoke(second + 100, "default");
    ASSERT_TRUE(bus.emitNotificationSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
                                           {QVariant::fromValue(first), QVariant::fromValue(2u)}));
    invoke(first, "default");
    ASSERT_TRUE(choose(second, "default", 6));
    EXPECT_EQ(asked, (std::vector<qint64>{0, 0, 9, 9, 10, 10}));
}

TEST_F(CallNotificationsTest, AServerWithoutActionsGetsANoticeWithout) {
    CallNotifications notifier(bus.bus());
    notifier.callEvent(ring(0, "0301234567"));
    settle(notifier, 1);
    notifier.callEvent(event(CallEventKind::Disconnect, 0));
    const auto calls = settle(notifier, 2);
    ASSERT_EQ(calls.size(), 2u) << calls;
    EXPECT_EQ(calls[1].text(3), "Anruf verpasst: 0301234567");
    EXPECT_TRUE(calls[1].args.value(5).toStringList().isEmpty());
}

// The desktop's wiring: the engine's calls reach the notifications unless the profile says 0.
class DesktopWiringTest : public CallNotificationsTest {
protected:
    DesktopWiringTest() : engine(clock), events(engine) {
        engine.events().subscribe(events);
        events.addSink([this](const CallEvent& e) {
            if (output) output->callEvent(e);
        });
    }
    ~DesktopWiringTest() override {
        engine.events().unsubscribe(events);
    }

    // The direction is engine state that applies to the frame decoded next, so it has to be set
    // first.
    void feed(std::uint8_t direction, const std::string& hex) {
        auto octets = hexOctets(hex);
        engine.SetTraceDirection(direction);
        engine.DecodeDChannelFrame(1, octets.data(), static_cast<int>(octets.size()));
    }

    TempProfile profile;
    ManualClock clock{LocalTime{2004, 3, 5, 14, 5, 0, 0, 5}, 100000};
    DChannelEngine engine;
    CallEventModel events;
    std::unique_ptr<NotificationsOutput> output;  // as the session hands its call events on
};

TEST_F(DesktopWiringTest, TheEnginesRingingCallIsShownAndItsEndMakesItMissed) {
    profile.write("[Linovex]\nNotifications=0\n");
    EXPECT_EQ(callNotificationsOutput(bus.bus()), nullptr);
    profile.write("[Orbalink]\nZelLog=0\n");
    output = callNotificationsOutput(bus.bus());
    ASSERT_NE(output, nullptr) << "on by default";
    NotificationsOutput* const wired = output.get();

    // SETUP to all terminals: speech, B1, calling 0301234567, called 4711; then a terminal rejects it.
    feed(4, "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 6C 0B 21 83 33 30 31 32 33 34 35 36 37 70 05 C1 34 37 31 "
            "31 7D 02 91 81");
    settle(wired->notifications(), 1);
    feed(8, "00 81 00 00 08 01 85 5A 08 02 80 95");
    const auto calls = settle(wired->notifications(), 2);
    ASSERT_EQ(calls.size(), 2u) << calls;
    EXPECT_EQ(calls[0].text(3), "Anruf von 0301234567");
    EXPECT_EQ(calls[0].text(4), "an 4711 (Sprache)");
    EXPECT_EQ(calls[1].text(3), "Anruf verpasst: 0301234567");
    EXPECT_EQ(calls[1].number(1), 1u);
}

}  // namespace
}  // namespace linovex::testing
