#pragma once
// HostileServer: a remote-CAPI server on 127.0.0.1 for the tests, in either protocol of
// libcapi20 (rcapi, fritzbox). It answers the management questions and the trace-on
// request like the simulator, then misbehaves as its script says: it stays silent, drops a
// connection, sends frames too long for the library, splits frames across segments, stalls
// inside a frame, or stops reading while it floods indications. It runs on its own thread;
// every wait in it has a time-out.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "byte_buffer.h"
#include "rcapi_framing.h"

namespace linovex::testing {

// The management questions a script can refuse to answer.
enum class Question { Version, Manufacturer, Profile, Register };

// How a script answers a question to harm the client.
enum class Hostility {
    Oversize,   // the answer, then filler up to `octets`, the frame's length saying so
    Garbage,    // `octets` octets of 0xFF instead of a frame
    DieMidway,  // half of the answer's frame, then the connection closed
};

struct Chunk {
    std::chrono::milliseconds delay{0};  // after the previous chunk (or the trace-on)
    linesim::Bytes bytes;                 // sent with one send
};

struct HostileScript {
    linesim::Protocol protocol = linesim::Protocol::Rcapi;
    // Read what comes, never answer anything.
    bool acceptOnly = false;
    // Leave the n-th question of this kind unanswered (and everything after it on that
    // connection), or close the connection instead of answering it.
    std::optional<Question> silentOn;
    std::optional<Question> closeOn;
    int onCount = 1;
    // Answer the n-th question of this kind (onCount) the hostile way.
    std::optional<Question> hostileOn;
    Hostility hostility = Hostility::Oversize;
    std::size_t octets = 0;
    // Sent on the application's connection after the trace-on confirmation.
    std::vector<Chunk> afterTraceOn;
    // After the trace-on: stop reading that connection and push this many CONNECT_IND
    // (each asks for a CONNECT_RESP).
    bool stopReading = false;
    int flood = 0;
};

class HostileServer {
public:
    explicit HostileServer(HostileScript script);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int port() const { return port_; }
    // rcLine: the configuration line that points libcapi20 here.
    std::string rcText() const;
    // notes: what happened, e.g. "REGISTER", "trace on", "silent on REGISTER".
    std::vector<std::string> notes() const;

    // Framing helpers for the scripts.
    // frame: the message framed for the protocol (any length).
    static linesim::Bytes frame(linesim::Protocol protocol, const linesim::Bytes& message);
    // avmIndication: a MANUFACTURER_IND of the AVM form carrying one D-channel frame.
    static linesim::Bytes avmIndication(const linesim::Bytes& dFrame, std::uint16_t number);

private:
    struct Connection;
    void run();
    void serve(Connection& c);
    void handle(Connection& c, const linesim::Bytes& message);
    bool answerQuestion(Connection& c, Question q);
    // answer: the framed answer to q queued as the script wants it.
    void answer(Connection& c, Question q, linesim::Bytes framed);
    void note(const std::string& text);

    HostileScript script_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
    std::uint16_t nextApplId_ = 0;
    int asked_[4] = {0, 0, 0, 0};
    mutable std::mutex mutex_;
    std::vector<std::string> notes_;
    std::thread thread_;
};

}  // namespace linovex::testing
