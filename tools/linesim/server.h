#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capi_message.h"
#include "options.h"
#include "rcapi_framing.h"
#include "scenario.h"

namespace linovex::linesim {

using SteadyClock = std::chrono::steady_clock;

// Server: the rcapi server with its connections, played on one thread around poll().
class Server {
public:
    Server(const Options& options, Scenario scenario);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // listen: binds 127.0.0.1 and writes the rc file; false with a message on stderr.
    bool listen();
    std::uint16_t port() const { return port_; }
    // run: serves until stopFd becomes readable (one byte per signal); returns the exit code.
    int run(int stopFd);

private:
    struct Trace {
        bool on = false;
        TraceForm form = TraceForm::Avm;
        SteadyClock::time_point origin;
        std::size_t next = 0;
        SteadyClock::time_point silentUntil;
    };
    struct PendingAnswer {
        std::uint8_t command = 0;
        std::uint16_t number = 0;
        std::uint16_t dataHandle = 0;
    };
    // How an answer is put on the wire: a CAPI message framed for the protocol, a fritzbox
    // management reply, or a frame made whole already (the hostile answer).
    enum class Framing { Message, FritzboxManagement, Framed };
    // Held: an answer kept back until due (--stall-ms).
    struct Held {
        SteadyClock::time_point due;
        Bytes bytes;
        Framing framing = Framing::Message;
    };
    struct Connection {
        int fd = -1;
        unsigned id = 0;
        explicit Connection(Protocol protocol) : input(protocol) {}
        FrameAssembler input;
        std::deque<Bytes> output;
        std::size_t outputOffset = 0;  // of the front frame, after a short send
        bool registered = false;
        bool closeWhenFlushed = false;
        bool closed = false;
        bool overflowNoted = false;
        std::uint16_t nextNumber = 1;
        std::map<std::uint32_t, Trace> traces;
        std::vector<PendingAnswer> pending;
        std::deque<Held> held;
    };

    void acceptConnections();
    void readFrom(Connection& c);
    void handleMessage(Connection& c, const Bytes& message);
    void handleManagement(Connection& c, ManagementRequest request, const Bytes& message);
    void handleFritzboxManagement(Connection& c, FritzboxFunction function, const Bytes& message);
    // registerApplication: REGISTER of either protocol: refused as a directive asks (the
    // Info returned), else the connection now belongs to an application (0).
    std::uint16_t registerApplication(Connection& c);
    std::uint16_t nextFritzboxApplId();
    void queueManagementReply(Connection& c, const Bytes& body);
    void handleManufacturerRequest(Connection& c, const MessageHeader& header, const Bytes& message);
    void handleResponse(Connection& c, const MessageHeader& header, const Bytes& message);
    void playDueEvents(Connection& c, SteadyClock::time_point now);
    void runDirective(Connection& c, std::uint32_t controller, const ScenarioEvent& event,
                      SteadyClock::time_point due);
    void queue(Connection& c, const Bytes& message);
    // answer / answerManagement / answerHostile: an answer to the client, held first with
    // --stall-ms; answerHostile frames the message padded to --hostile-answer's length.
    void answer(Connection& c, const Bytes& message);
    void answerManagement(Connection& c, const Bytes& body);
    void answerHostile(Connection& c, const Bytes& message);
    void answerAs(Connection& c, Bytes bytes, Framing framing);
    void deliver(Connection& c, const Bytes& bytes, Framing framing);
    void releaseHeld(Connection& c, SteadyClock::time_point now);
    void flush(Connection& c);
    void closeConnection(Connection& c, const char* why);
    SteadyClock::time_point dueTime(const Trace& t, const ScenarioEvent& e) const;
    int pollTimeoutMs(SteadyClock::time_point now) const;
    std::uint16_t nextNumber(Connection& c);
    // expectAnswer: notes an indication whose response is to be recorded.
    void expectAnswer(Connection& c, const PendingAnswer& answer);
    void logFrame(std::uint32_t controller, const Bytes& octets);
    void record(const Bytes& message);
    void note(const Connection& c, const std::string& text);
    std::string stamp() const;
    void applyStartupDirectives();

    Options options_;
    Scenario scenario_;
    std::map<std::uint32_t, std::vector<const ScenarioEvent*>> eventsByController_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;
    unsigned nextConnectionId_ = 1;
    std::uint16_t lastApplId_ = 0;
    std::deque<std::uint16_t> registerRefusals_;
    std::map<std::uint32_t, unsigned> traceRefusals_;
    unsigned versionQuestions_ = 0;  // over all connections, for --hostile-answer
    SteadyClock::time_point started_;
    std::ofstream recordFile_;
    std::ofstream frameLog_;
};

}  // namespace linovex::linesim
