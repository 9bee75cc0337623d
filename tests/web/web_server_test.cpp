// The web view's server on a loopback port, asked by a plain HTTP client: the page's files with
// their headers, the channels and the history as JSON (literal bytes written from the contract),
// the live events in order, the token, the bounds on what a client may take, and /metrics as
// Prometheus text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "http_client.h"
#include "temp_dir.h"
#include "web/web_auth.h"
#include "web/web_hub.h"
#include "web/web_metrics.h"
#include "web/web_server.h"

namespace linovex::web {
namespace {

using namespace std::chrono_literals;
using testing::EventReader;
using testing::HttpReply;
using testing::TempDir;

constexpr const char* kPage = "<!doctype html><title>Linovex</title><script src=\"app.js\"></script>\n";
constexpr const char* kToken = "s3cret-token-of-the-test";

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.file("web"));
        dir_.write("web/index.html", kPage);
        dir_.write("web/app.js", "document.title = 'x';\n");
        dir_.write("web/style.css", "body{}\n");
        settings_.address.host = "127.0.0.1";
        settings_.address.port = 0;
        settings_.filesFolder = dir_.file("web/");
        settings_.limits.idleTimeout = 1s;
    }
    void start() {
        hub_ = std::make_unique<WebHub>(settings_.limits.sseClients, settings_.limits.sseQueueBytes);
        server_ = std::make_unique<WebServer>(*hub_);
        std::string error;
        ASSERT_TRUE(server_->start(settings_, error)) << error;
        port_ = server_->port();
    }
    // makeHistory: a history file of three calls (one with markup in its name) for the server.
    void makeHistory() {
        history::HistoryStore store;
        ASSERT_TRUE(store.open(dir_.file("LINOVEX.sqlite"), history::HistoryStore::Access::Write)) << store.error();
        history::HistoryCall answered;
        answered.start = "2027-01-04T18:05:00";
        answered.utcOffsetMinutes = 60;
        answered.connect = "2027-01-04T18:05:07";
        answered.end = "2027-01-04T18:06:10";
        answered.seconds = 63;
        answered.incoming = true;
        answered.own = "4711";
        answered.remote = "0301234567";
        answered.remoteE164 = "+49301234567";
        answered.name = "<script>alert(1)</script>";
        answered.place = "Berlin";
        answered.service = "Sprache";
        answered.monitor = "m";
        history::HistoryCall missed;
        missed.start = "2027-01-03T09:00:00";
        missed.utcOffsetMinutes = 60;
        missed.end = "2027-01-03T09:00:20";
        missed.incoming = true;
        missed.own = "4711";
        missed.remote = "0891111";
        missed.name = "<img src=x onerror=alert(1)>";
        missed.cause = "3490 aufgelegt";
        missed.monitor = "m";
        history::HistoryCall busy;
        busy.start = "2027-01-04T08:00:00";
        busy.utcOffsetMinutes = 60;
        busy.own = "5550";
        busy.remote = "0401111";
        busy.causeValue = 17;
        busy.cause = "3491 besetzt";
        busy.monitor = "m";
        for (const auto& c : {answered, missed, busy}) ASSERT_EQ(store.insert(c), history::InsertResult::Added);
        settings_.historyFile = dir_.file("LINOVEX.sqlite");
    }

    TempDir dir_;
    WebSettings settings_;
    std::unique_ptr<WebHub> hub_;
    std::unique_ptr<WebServer> server_;
    std::uint16_t port_ = 0;
};

// --- the page's files and the headers of every answer ---------------------------------------

TEST_F(WebServerTest, ThePagesFilesComeWithTheirTypeAndAPolicyThatAllowsNoInlineScript) {
    start();
    const HttpReply index = testing::get(port_, "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, kPage);
    EXPECT_EQ(index.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(index.header("content-security-policy"), kContentSecurityPolicy);
    EXPECT_EQ(index.header("content-security-policy").find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(index.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(index.header("referrer-policy"), "no-referrer");
    EXPECT_EQ(testing::get(port_, "/app.js").header("content-type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(testing::get(port_, "/style.css").header("content-type"), "text/css; charset=utf-8");
    const HttpReply api = testing::get(port_, "/api/channels");
    EXPECT_EQ(api.header("cache-control"), "no-store");
    EXPECT_EQ(api.header("content-security-policy"), kContentSecurityPolicy);
}

TEST_F(WebServerTest, OnlyFlatNamesOfThePagesFolderAreServed) {
    dir_.write("secret.txt", "not for the web\n");
    dir_.write("web/notes.md", "no served type\n");
    start();
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/web/../secret.txt", "/.hidden", "/notes.md",
                             "/missing.js", "/App.js", "/sub/app.js"}) {
        SCOPED_TRACE(path);
        const HttpReply reply = testing::get(port_, path);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body.find("not for the web"), std::string::npos);
    }
}

TEST_F(WebServerTest, NothingButReadingIsAllowed) {
    start();
    for (const char* method : {"PUT", "DELETE", "PATCH", "POST"}) {
        SCOPED_TRACE(method);
        const HttpReply reply = testing::request(port_, method, "/api/channels");
        EXPECT_EQ(reply.status, 405);
        EXPECT_EQ(reply.header("allow"), "GET, HEAD");
    }
    EXPECT_EQ(testing::request(port_, "GET", "/api/login").status, 405);
    // A body is never read: the answer comes at once and the connection closes.
    EXPECT_EQ(testing::request(port_, "POST", "/api/login", "Content-Length: 5\r\n").status, 413);
}

// --- the channels -----------------------------------------------------------------------

TEST_F(WebServerTest, TheChannelsAreOneObjectWithTheStatusTheAlarmAndTheRowsInTheWindowsOrder) {
    start();
    hub_->showControllers(2);
    ChannelRow row;
    row.controller = 1;
    row.bChannel = 2;
    row.state = "connected";
    row.direction = "in";
    row.own = "4711";
    row.remote = "0301234567";
    row.name = "<img src=x onerror=alert(1)>";
    row.place = "";
    row.service = "Sprache";
    row.seconds = 12;
    hub_->setRow(row);
    hub_->setStatus("4711<0301234567 & \"Müller\"");
    hub_->setAlarm(Alarm{"5550", "09001234", "2027-01-04T18:05:00+01:00"});
    const HttpReply reply = testing::get(port_, "/api/channels");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.body,
              "{\"status\":\"4711\\u003c0301234567 \\u0026 \\\"M\xC3\xBCller\\\"\","
              "\"alarm\":{\"own\":\"5550\",\"remote\":\"09001234\",\"time\":\"2027-01-04T18:05:00+01:00\"},\"rows\":["
              "{\"controller\":1,\"bChannel\":1,\"state\":\"free\",\"direction\":\"\",\"own\":\"\",\"remote\":\"\","
              "\"name\":\"\",\"place\":\"\",\"service\":\"\",\"seconds\":0},"
              "{\"controller\":1,\"bChannel\":2,\"state\":\"connected\",\"direction\":\"in\",\"own\":\"4711\","
              "\"remote\":\"0301234567\",\"name\":\"\\u003cimg src=x onerror=alert(1)\\u003e\",\"place\":\"\","
              "\"service\":\"Sprache\",\"seconds\":12},"
              "{\"controller\":2,\"bChannel\":1,\"state\":\"free\",\"direction\":\"\",\"own\":\"\",\"remote\":\"\","
              "\"name\":\"\",\"place\":\"\",\"service\":\"\",\"seconds\":0},"
              "{\"controller\":2,\"bChannel\":2,\"state\":\"free\",\"direction\":\"\",\"own\":\"\",\"remote\":\"\","
              "\"name\":\"\",\"place\":\"\",\"service\":\"\",\"seconds\":0}]}");
}

// --- the live events ----------------------------------------------------------------------

TEST_F(WebServerTest, AStreamGetsTheChannelsFirstThenEveryChangeInOrder) {
    start();
    hub_->setStatus("before");
    EventReader reader(port_);
    const std::string first = reader.next();
    EXPECT_EQ(first.substr(0, first.find('\n')), "channels");
    EXPECT_NE(first.find("\"status\":\"before\""), std::string::npos) << first;
    EXPECT_NE(reader.head().find("text/event-stream"), std::string::npos) << reader.head();

    ChannelRow row;
    row.state = "ringing";
    row.direction = "in";
    row.remote = "0301234567";
    hub_->setRow(row);
    hub_->setStatus("4711<0301234567");
    hub_->publish("call", "{\"event\":\"RING\",\"id\":0}");
    hub_->setStatus("4711<0301234567");  // unchanged: no event
    hub_->setAlarm(Alarm{"5550", "0900", "t"});
    hub_->setAlarm(std::nullopt);
    hub_->publish("stored", "{\"id\":17}");
    const std::vector<std::string> expected = {
        "row\n{\"controller\":1,\"bChannel\":1,\"state\":\"ringing\",\"direction\":\"in\",\"own\":\"\","
        "\"remote\":\"0301234567\",\"name\":\"\",\"place\":\"\",\"service\":\"\",\"seconds\":0}",
        "status\n{\"status\":\"4711\\u003c0301234567\"}",
        "call\n{\"event\":\"RING\",\"id\":0}",
        "alarm\n{\"alarm\":{\"own\":\"5550\",\"remote\":\"0900\",\"time\":\"t\"}}",
        "alarm\n{\"alarm\":null}",
        "stored\n{\"id\":17}",
    };
    for (const std::string& event : expected) EXPECT_EQ(reader.next(), event);
    // A keep-alive comment line is no event; the stream goes on after it.
    hub_->keepAlive();
    hub_->publish("stored", "{\"id\":18}");
    EXPECT_EQ(reader.next(), "stored\n{\"id\":18}");
}

TEST_F(WebServerTest, AClientThatDoesNotReadIsCutOffWhileTheOthersGoOn) {
    settings_.limits.sseQueueBytes = 16 * 1024;
    start();
    EventReader idle(port_, "", 4096);  // never reads, with a small window
    EventReader reading(port_);
    ASSERT_EQ(reading.next().substr(0, 8), "channels");
    const std::string padding(1000, 'x');
    int sent = 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (hub_->counts().streamsCutOff == 0 && std::chrono::steady_clock::now() < end) {
        const std::string data = "{\"n\":" + std::to_string(sent) + ",\"pad\":\"" + padding + "\"}";
        hub_->publish("call", data);
        ++sent;
        ASSERT_EQ(reading.next(), "call\n" + data);  // the reader keeps up, and is never cut off
    }
    ASSERT_EQ(hub_->counts().streamsCutOff, 1u) << sent << " events sent";
    hub_->publish("stored", "{\"id\":1}");
    EXPECT_EQ(reading.next(), "stored\n{\"id\":1}");
    // The idle client, reading at last, finds its stream ended before the events it missed.
    int got = 0;
    while (!idle.next(5s).empty()) ++got;
    EXPECT_TRUE(idle.ended());
    EXPECT_LT(got, sent);
    EXPECT_EQ(hub_->counts().streams, 1u);
}

// --- the history ------------------------------------------------------------------------

TEST_F(WebServerTest, TheCallsAreAPageOfTheSelectionNewestFirst) {
    makeHistory();
    start();
    const HttpReply reply = testing::get(port_, "/api/calls?limit=2");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body,
              "{\"total\":3,\"offset\":0,\"limit\":2,\"calls\":["
              "{\"id\":1,\"start\":\"2027-01-04T18:05:00+01:00\",\"connect\":\"2027-01-04T18:05:07+01:00\","
              "\"end\":\"2027-01-04T18:06:10+01:00\",\"seconds\":63,\"direction\":\"in\",\"own\":\"4711\","
              "\"remote\":\"0301234567\",\"remoteE164\":\"+49301234567\","
              "\"name\":\"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\",\"place\":\"Berlin\","
              "\"service\":\"Sprache\",\"result\":\"answered\",\"cause\":\"\",\"premium\":false,\"monitor\":\"m\"},"
              "{\"id\":3,\"start\":\"2027-01-04T08:00:00+01:00\",\"connect\":null,\"end\":null,\"seconds\":0,"
              "\"direction\":\"out\",\"own\":\"5550\",\"remote\":\"0401111\",\"remoteE164\":\"\",\"name\":\"\","
              "\"place\":\"\",\"service\":\"\",\"result\":\"busy\",\"cause\":\"3491 besetzt\",\"premium\":false,"
              "\"monitor\":\"m\"}]}");
}

TEST_F(WebServerTest, TheFiltersOfTheReportSelectTheCalls) {
    makeHistory();
    start();
    struct Case {
        const char* query;
        const char* total;
        const char* firstId;
    };
    const Case cases[] = {
        {"missed=1", "\"total\":1", "\"id\":2"},
        {"out=1", "\"total\":1", "\"id\":3"},
        {"in=1&out=1", "\"total\":3", "\"id\":1"},
        {"from=2027-01-03&to=2027-01-03", "\"total\":1", "\"id\":2"},
        {"msn=5550", "\"total\":1", "\"id\":3"},
        {"number=030*", "\"total\":1", "\"id\":1"},
        {"text=script", "\"total\":1", "\"id\":1"},
        {"period=2027-01-04", "\"total\":2", "\"id\":1"},
        {"offset=2&limit=1", "\"total\":3", "\"id\":2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const HttpReply reply = testing::get(port_, std::string("/api/calls?") + c.query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find(c.total), std::string::npos) << reply.body;
        EXPECT_NE(reply.body.find(std::string("\"calls\":[{") + c.firstId), std::string::npos) << reply.body;
    }
    for (const char* bad : {"limit=0", "limit=501", "offset=-1", "limit=x", "from=2027-13-01", "period=fortnight"}) {
        SCOPED_TRACE(bad);
        const HttpReply reply = testing::get(port_, std::string("/api/calls?") + bad);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body.rfind("{\"error\":\"", 0), 0u) << reply.body;
    }
}

TEST_F(WebServerTest, TheSummaryCountsPerDayAndTheReportPageShowsNamesAsText) {
    makeHistory();
    start();
    EXPECT_EQ(testing::get(port_, "/api/summary?by=day").body,
              "{\"by\":\"day\",\"rows\":["
              "{\"key\":\"2027-01-03\",\"calls\":1,\"incoming\":1,\"outgoing\":0,\"missed\":1,\"seconds\":0},"
              "{\"key\":\"2027-01-04\",\"calls\":2,\"incoming\":1,\"outgoing\":1,\"missed\":0,\"seconds\":63}]}");
    EXPECT_EQ(testing::get(port_, "/api/summary?by=weekday").status, 400);

    const HttpReply page = testing::get(port_, "/report.html?period=2027-01-04", "Accept-Language: de-DE,de;q=0.9\r\n");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("content-security-policy"), kReportPolicy);
    EXPECT_EQ(page.header("content-security-policy").find("script-src"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    EXPECT_NE(page.body.find("04.01.2027"), std::string::npos);  // German dates for a German browser
    EXPECT_EQ(page.body.find("0891111"), std::string::npos);     // the other day's call is not selected
}

TEST_F(WebServerTest, WithoutAHistoryItsPathsSaySo) {
    start();
    const HttpReply reply = testing::get(port_, "/api/calls");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "{\"error\":\"the history is off\"}");
}

// --- the token --------------------------------------------------------------------------

TEST(WebAuth, TheTokenIsComparedInFull) {
    struct Case {
        const char* name;
        std::string_view given;
        bool equal;
    };
    const Case cases[] = {
        {"the same", "abcdef", true},
        {"the last byte differs", "abcdeg", false},
        {"the first byte differs", "bbcdef", false},
        {"a prefix", "abcde", false},
        {"longer", "abcdefg", false},
        {"empty", "", false},
        {"a NUL inside", std::string_view("abc\0ef", 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equalInConstantTime("abcdef", c.given), c.equal);
    }
    EXPECT_FALSE(equalInConstantTime("", ""));  // no token never matches
    EXPECT_EQ(bearerToken("Bearer abc"), "abc");
    EXPECT_EQ(bearerToken("bearer  abc "), "abc");
    EXPECT_FALSE(bearerToken("Basic abc"));
    EXPECT_EQ(cookieValue("a=1; linovex_session=xyz; b=2", kSessionCookie), "xyz");
    EXPECT_FALSE(cookieValue("linovex_sessionx=1", kSessionCookie));
}

TEST_F(WebServerTest, WithATokenTheApiAsksForItAsBearerOrSessionCookie) {
    settings_.token = kToken;
    start();
    const std::string bearer = std::string("Authorization: Bearer ") + kToken + "\r\n";
    for (const char* path : {"/api/channels", "/api/calls", "/api/events", "/metrics", "/report.html"}) {
        SCOPED_TRACE(path);
        const HttpReply refused = testing::get(port_, path);
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.body, "{\"error\":\"unauthorized\"}");
        EXPECT_EQ(testing::get(port_, path, "Authorization: Bearer s3cret-token-of-the-tesT\r\n").status, 401);
        EXPECT_EQ(testing::get(port_, path, "Cookie: linovex_session=guess\r\n").status, 401);
    }
    EXPECT_EQ(testing::get(port_, "/api/channels", bearer).status, 200);
    EXPECT_EQ(testing::get(port_, "/").status, 200);  // the page itself asks for the token

    EXPECT_EQ(testing::request(port_, "POST", "/api/login", "Authorization: Bearer wrong\r\n").status, 401);
    const HttpReply login = testing::request(port_, "POST", "/api/login", bearer);
    EXPECT_EQ(login.status, 204);
    const std::string cookie = login.header("set-cookie");
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << cookie;  // no TLS here
    EXPECT_EQ(cookie.find(kToken), std::string::npos) << cookie;
    const std::string session = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(testing::get(port_, "/api/channels", "Cookie: " + session + "\r\n").status, 200);
}

TEST_F(WebServerTest, WithoutATokenOnlyLocalHostNamesAreAnswered) {
    start();
    for (const char* host : {"localhost", "127.0.0.1:8080", "[::1]:8080", "LOCALHOST:1"}) {
        SCOPED_TRACE(host);
        const int fd = testing::connectTo(port_);
        testing::sendAll(fd, std::string("GET /api/channels HTTP/1.1\r\nHost: ") + host + "\r\nConnection: close\r\n\r\n");
        std::string raw;
        while (testing::receiveSome(fd, raw, 1s)) {
        }
        ::close(fd);
        EXPECT_EQ(testing::parseReply(raw).status, 200);
    }
    const int fd = testing::connectTo(port_);
    testing::sendAll(fd, "GET /api/channels HTTP/1.1\r\nHost: rebound.example:8080\r\nConnection: close\r\n\r\n");
    std::string raw;
    while (testing::receiveSome(fd, raw, 1s)) {
    }
    ::close(fd);
    EXPECT_EQ(testing::parseReply(raw).status, 421);
}

// --- what a client may take -------------------------------------------------------------

TEST_F(WebServerTest, OversizedRequestsAreRefused) {
    start();
    EXPECT_EQ(testing::get(port_, "/api/channels?x=" + std::string(3000, 'a')).status, 414);
    const HttpReply big = testing::get(port_, "/api/channels", "X-Filler: " + std::string(20000, 'b') + "\r\n");
    EXPECT_TRUE(big.status == 431 || big.status == 413 || big.status == 0) << big.status;
    EXPECT_NE(big.status, 200);
    EXPECT_EQ(testing::get(port_, "/api/channels").status, 200);  // and the server goes on
}

TEST_F(WebServerTest, IdleAndSlowConnectionsAreClosed) {
    settings_.limits.requestTime = 2s;
    start();
    const int idle = testing::connectTo(port_);
    const int stalled = testing::connectTo(port_);
    testing::sendAll(stalled, "GET /api/chan");
    EXPECT_TRUE(testing::closedWithin(idle, 5s));
    EXPECT_TRUE(testing::closedWithin(stalled, 5s));
    ::close(idle);
    ::close(stalled);

    // A byte every 200 ms is never idle for the idle time, but the request must come whole in time;
    // a live stream opened before it is no slow request and outlives it.
    EventReader stream(port_);
    ASSERT_EQ(stream.next().substr(0, 8), "channels");
    const int trickle = testing::connectTo(port_);
    const std::string request = "GET /api/channels HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'z');
    const auto started = std::chrono::steady_clock::now();
    bool closed = false;
    for (const char c : request) {
        if (!testing::sendAll(trickle, std::string(1, c))) {
            closed = true;
            break;
        }
        std::string ignored;
        if (!testing::receiveSome(trickle, ignored, 200ms)) {
            closed = true;
            break;
        }
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(closed);
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 10s);
    ::close(trickle);
    hub_->publish("stored", "{\"id\":1}");
    EXPECT_EQ(stream.next(), "stored\n{\"id\":1}");
}

TEST_F(WebServerTest, ConnectionsAndStreamsAreBounded) {
    settings_.limits.connectionsPerIp = 3;
    settings_.limits.sseClients = 2;
    settings_.limits.idleTimeout = 30s;
    start();
    {
        EventReader one(port_);
        EventReader two(port_);
        ASSERT_EQ(one.next().substr(0, 8), "channels");
        ASSERT_EQ(two.next().substr(0, 8), "channels");
        const HttpReply third = testing::get(port_, "/api/events");
        EXPECT_EQ(third.status, 503);
        EXPECT_EQ(third.body, "{\"error\":\"too many event streams\"}");
        // Three connections from this address are open now: a fourth is closed at once.
        const int open = testing::connectTo(port_);
        const int fourth = testing::connectTo(port_);
        EXPECT_TRUE(testing::closedWithin(fourth, 5s));
        ::close(fourth);
        ::close(open);
    }
    // Streams whose clients left make room again.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (hub_->counts().streams > 0 && std::chrono::steady_clock::now() < end) {
        hub_->keepAlive();  // a parked stream finds its client gone when it writes
        std::this_thread::sleep_for(20ms);
    }
    EventReader again(port_);
    EXPECT_EQ(again.next().substr(0, 8), "channels");
}

// --- /metrics -----------------------------------------------------------------------------

TEST_F(WebServerTest, MetricsAreValidPrometheusTextWithTheMonitorsCounters) {
    start();
    MonitorFigures f;
    f.frames[0] = 7;
    f.frames[1] = 3;
    f.controllers = 2;
    f.registered = true;
    f.registrationRestarts = 2;
    f.lineServerClients = 1;
    f.historyOn = true;
    f.historyFailures = 4;
    hub_->setFigures(f);
    hub_->showControllers(2);
    hub_->countCall("in", "missed");
    hub_->countCall("in", "missed");
    hub_->countCall("out", "busy");
    EventReader stream(port_);
    ASSERT_FALSE(stream.next().empty());
    const HttpReply reply = testing::get(port_, "/metrics");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");

    // The text format: HELP and TYPE once for each family, before its samples; samples are
    // name{label="value",...} number.
    const std::regex help("# HELP (linovex_[a-z_]+) .+");
    const std::regex type("# TYPE (linovex_[a-z_]+) (counter|gauge)");
    const std::regex sample("(linovex_[a-z_]+)(\\{[a-z_]+=\"[^\"\\\\]*\"(,[a-z_]+=\"[^\"\\\\]*\")*\\})? [0-9]+");
    std::set<std::string> helped;
    std::set<std::string> typed;
    std::smatch m;
    std::size_t at = 0;
    ASSERT_EQ(reply.body.back(), '\n');
    while (at < reply.body.size()) {
        const std::size_t end = reply.body.find('\n', at);
        const std::string line = reply.body.substr(at, end - at);
        at = end + 1;
        SCOPED_TRACE(line);
        if (std::regex_match(line, m, help)) {
            EXPECT_TRUE(helped.insert(m[1]).second);
        } else if (std::regex_match(line, m, type)) {
            EXPECT_TRUE(helped.count(m[1]));
            EXPECT_TRUE(typed.insert(m[1]).second);
        } else {
            ASSERT_TRUE(std::regex_match(line, m, sample));
            EXPECT_TRUE(typed.count(m[1]));
        }
    }
    for (const char* line : {"linovex_frames_received_total{controller=\"1\"} 7",
                             "linovex_frames_received_total{controller=\"2\"} 3",
                             "linovex_calls_total{direction=\"in\",result=\"missed\"} 2",
                             "linovex_calls_total{direction=\"out\",result=\"busy\"} 1",
                             "linovex_calls_total{direction=\"in\",result=\"answered\"} 0",
                             "linovex_channels{state=\"free\"} 4",
                             "linovex_channel_state{controller=\"2\",channel=\"1\",state=\"free\"} 1",
                             "linovex_capi_registered 1", "linovex_capi_restarts_total 2",
                             "linovex_event_clients{output=\"line_server\"} 1",
                             "linovex_event_clients{output=\"web_events\"} 1",
                             "linovex_history_write_failures_total 4"}) {
        EXPECT_NE(reply.body.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
}

// --- TLS --------------------------------------------------------------------------------

TEST_F(WebServerTest, TlsWhenACertificateAndKeyAreNamed) {
    if (!tlsAvailable()) {
        settings_.certFile = dir_.file("none.pem");
        settings_.keyFile = dir_.file("none.key");
        hub_ = std::make_unique<WebHub>();
        WebServer server(*hub_);
        std::string error;
        EXPECT_FALSE(server.start(settings_, error));
        EXPECT_NE(error.find("without it"), std::string::npos) << error;
        GTEST_SKIP() << "this libmicrohttpd has no TLS";
    }
    const std::string cert = dir_.file("cert.pem");
    const std::string key = dir_.file("key.pem");
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                                " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    settings_.certFile = cert;
    settings_.keyFile = key;
    settings_.token = kToken;
    start();
    EXPECT_TRUE(server_->tls());
    EXPECT_EQ(server_->url().rfind("https://127.0.0.1:", 0), 0u) << server_->url();
    // curl as any client: the login's cookie is Secure under TLS.
    const std::string out = dir_.file("curl.txt");
    const std::string curl = "curl -s -k -D - -X POST -H 'Authorization: Bearer " + std::string(kToken) + "' " +
                             server_->url() + "api/login > " + out;
    ASSERT_EQ(std::system(curl.c_str()), 0);
    const std::string headers = dir_.read("curl.txt");
    EXPECT_NE(headers.find("HTTP/1.1 204"), std::string::npos) << headers;
    EXPECT_NE(headers.find("; Secure"), std::string::npos) << headers;
    // Plain HTTP on the TLS port gets no answer.
    EXPECT_EQ(testing::get(port_, "/").status, 0);

    std::string error;
    settings_.keyFile = dir_.file("missing.pem");
    WebServer other(*hub_);
    EXPECT_FALSE(other.start(settings_, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

}  // namespace
}  // namespace linovex::web
