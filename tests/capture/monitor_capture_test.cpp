// The headless monitor's capture (profile key CaptureFile=1) during a simulator run: Debian's
// tshark reads it while the monitor is still writing it and afterwards, and its decoding of
// every Q.931 message agrees with the monitor's own TRACE.TXT.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "capture_support.h"
#include "monitor_process.h"
#include "sim_process.h"

namespace linovex::testing {
namespace {

using namespace std::chrono_literals;

// One Q.931 message as both sides name it: type, call reference, calling and called digits,
// cause value.
struct Message {
    std::string type, callRef, calling, called;
    int cause = -1;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << m.type << " ref " << m.callRef << " calling " << m.calling << " called " << m.called << " cause "
               << m.cause;
}

// The message names of the trace for the message types of Q.931.
std::string nameOfType(const std::string& hex) {
    static const std::vector<std::pair<std::string, std::string>> kNames = {
        {"0x01", "ALERTING"},   {"0x02", "CALL_PROCEEDING"}, {"0x05", "SETUP"},
        {"0x07", "CONNECT"},    {"0x0f", "CONNECT_ACK"},     {"0x45", "DISCONNECT"},
        {"0x4d", "RELEASE"},    {"0x5a", "RELEASE_COMPLETE"}, {"0x62", "FACILITY"},
    };
    for (const auto& [code, name] : kNames) {
        if (code == hex) return name;
    }
    return hex;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// tsharkMessages: the Q.931 messages of a capture as tshark decodes them.
std::vector<Message> tsharkMessages(const std::string& capture, const TempDir& dir, std::string& errors) {
    const ProgramResult r = runProgram({"tshark", "-r", capture, "-Y", "q931", "-T", "fields", "-E", "separator=|",
                                        "-E", "occurrence=f", "-e", "q931.message_type", "-e", "q931.call_ref", "-e",
                                        "q931.calling_party_number.digits", "-e", "q931.called_party_number.digits",
                                        "-e", "q931.cause_value"},
                                       dir);
    errors = r.status == 0 ? "" : "tshark exit " + std::to_string(r.status) + ": " + r.err;
    if (r.err.find("cut short") != std::string::npos) errors += r.err;
    std::vector<Message> messages;
    for (const std::string& line : split(r.out, '\n')) {
        if (line.empty()) continue;
        const std::vector<std::string> f = split(line, '|');
        if (f.size() < 5) continue;
        messages.push_back({nameOfType(f[0]), f[1], f[2], f[3], f[4].empty() ? -1 : std::stoi(f[4])});
    }
    return messages;
}

// traceMessages: the same from TRACE.TXT. The trace shows a national number with its trunk
// prefix, which tshark leaves out; the digits tshark shows end the trace's number.
std::vector<Message> traceMessages(const std::string& trace, const std::vector<Message>& fromTshark) {
    std::vector<Message> messages;
    const std::regex head(R"(^    ([A-Z_]+) +TEI=[0-9A-F]{2} CallRef=([0-9A-F]+)\r?$)");
    const std::regex number(R"(^       (Calling|Called) Party +(\d+)\r?$)");
    const std::regex cause(R"(^       CAUSE +34([0-9A-F]{2}) [\s\S]*$)");
    std::smatch m;
    for (const std::string& line : split(trace, '\n')) {
        if (std::regex_match(line, m, head)) {
            std::string ref = m[2];
            for (char& c : ref) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            messages.push_back({m[1], ref, "", "", -1});
        } else if (!messages.empty() && std::regex_match(line, m, number)) {
            Message& last = messages.back();
            std::string digits = m[2];
            const std::size_t i = messages.size() - 1;
            const std::string& shown = i < fromTshark.size() ? (m[1] == "Calling" ? fromTshark[i].calling
                                                                                 : fromTshark[i].called)
                                                             : digits;
            if (digits.size() >= shown.size() && digits.size() <= shown.size() + 2 &&
                digits.compare(digits.size() - shown.size(), shown.size(), shown) == 0) {
                digits = shown;
            }
            (m[1] == "Calling" ? last.calling : last.called) = digits;
        } else if (!messages.empty() && std::regex_match(line, m, cause)) {
            messages.back().cause = std::stoi(m[1].str(), nullptr, 16) & 0x7F;
        }
    }
    return messages;
}

class MonitorCapture : public SimulatorTest {};

TEST_F(MonitorCapture, TsharkReadsTheCaptureWhileItIsWrittenAndAfter) {
    dir_.write("profile.ini",
               "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=1\nZelSound=0\n[Linovex]\nCaptureFile=1\n");
    const std::string scenario = std::string(LINOVEX_TEST_DATA) + "/headless/incoming_call.frames";
    startSimulator({"--scenario", scenario});
    MonitorProcess monitor(dir_);
    const std::string capture = dir_.file("prog/TRACE.PCAP");

    // During the call: the capture is open for writing; what tshark sees so far is what the
    // trace shows so far.
    ASSERT_TRUE(monitor.waitFor([&] { return dir_.read("prog/TRACE.TXT").find("CONNECT_ACK") != std::string::npos; },
                                20s))
        << monitor.err();
    std::string errors;
    const std::vector<Message> during = tsharkMessages(capture, dir_, errors);
    EXPECT_EQ(errors, "");
    const std::vector<Message> traceDuring = traceMessages(dir_.read("prog/TRACE.TXT"), during);
    ASSERT_GE(during.size(), 4u);
    ASSERT_GE(traceDuring.size(), during.size());
    EXPECT_EQ(during, std::vector<Message>(traceDuring.begin(), traceDuring.begin() + static_cast<long>(during.size())));

    ASSERT_TRUE(monitor.waitFor(
        [&] { return dir_.read("prog/TRACE.TXT").find("RELEASE_COMPLETE") != std::string::npos; }, 20s))
        << monitor.err();
    EXPECT_EQ(monitor.stop(10s), 0);
    EXPECT_EQ(monitor.err(), "");
    const std::vector<Message> after = tsharkMessages(capture, dir_, errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(after, traceMessages(dir_.read("prog/TRACE.TXT"), after));
    ASSERT_EQ(after.size(), 7u);
    EXPECT_EQ(after[0], (Message{"SETUP", "05", "301234567", "4711", -1}));
    EXPECT_EQ(after[4].cause, 16);

    const ProgramResult info = runProgram({"capinfos", "-c", "-E", capture}, dir_);
    EXPECT_NE(info.out.find("LAPD with Linux pseudo-header"), std::string::npos) << info.out << info.err;
    EXPECT_NE(info.out.find("Number of packets:   " + std::to_string(framesOf(scenario).size())), std::string::npos)
        << info.out;
    finish();
}

}  // namespace
}  // namespace linovex::testing
